#pragma once

#include "backend/AppVersion.h"
#include "ui/kit/SettingsCard.h"

#include <QCoroTask>

#include <optional>

class APIService;
class FieldEdit;
class PlainLabel;
class Spinner;
class SymbolLabel;
class TextButton;
class QAbstractButton;
class QWidget;

// The settings sheet's update card: the installed version and what the backend's latest version
// says about it. A failed check says so and offers to try again; "Up to date" shows only after an
// answer that offers no newer build. An offered download link shows only for a web address; when
// the desktop starts no browser for it, the card says so below and offers the address to copy.
class UpdateCard : public SettingsCard
{
    Q_OBJECT

public:
    // In order of precedence: a check under way, an offer, a failed check, up to date, never checked.
    enum class Status { checking, offer, failed, upToDate, idle };

    explicit UpdateCard(APIService &api, QWidget *parent = nullptr);

    Status status() const;
    const std::optional<AppVersion> &updateAvailable() const { return m_updateAvailable; }
    // The link of the offer, when there is one and it may be opened.
    QAbstractButton *downloadLink() const;
    // The offer's address, to copy, while the link could not be opened in a browser; else null.
    QWidget *unopenedAddress() const;

    // Asks the backend; a second check while one runs is not refused.
    QCoro::Task<> checkUpdate();

    // The application's version, or "1.0.0" when it has none.
    static QString installedVersion();

    void retranslate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showStatus();
    void openDownload();
    // Scrolls the sheet to the note of a link that opened no browser, until all of it shows.
    void revealOpenFailure();

    APIService &m_api;
    std::optional<AppVersion> m_updateAvailable;
    bool m_isChecking = false;
    bool m_updateChecked = false;
    bool m_checkFailed = false;
    // The desktop started no browser for the link the last time it was pressed.
    bool m_openFailed = false;
    // The note has come and the sheet is still making room for it.
    bool m_revealOpenFailure = false;

    SymbolLabel *m_title;
    PlainLabel *m_versionCaption;
    PlainLabel *m_version;
    Spinner *m_spinner;
    QWidget *m_offer;
    PlainLabel *m_offerLine;
    QAbstractButton *m_download;
    SymbolLabel *m_failureLine;
    SymbolLabel *m_upToDate;
    TextButton *m_check;
    QWidget *m_openFailure;
    PlainLabel *m_openFailureLine;
    FieldEdit *m_address;
};
