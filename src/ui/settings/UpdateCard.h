#pragma once

#include "backend/AppVersion.h"
#include "ui/kit/SettingsCard.h"

#include <QCoroTask>

#include <optional>

class APIService;
class PlainLabel;
class Spinner;
class SymbolLabel;
class TextButton;
class QAbstractButton;
class QWidget;

// The settings sheet's update card: the installed version and what the backend's latest version
// says about it. A failed check says so and offers to try again; "Up to date" shows only after an
// answer that offers no newer build. An offered download link shows only for a web address.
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

    // Asks the backend; a second check while one runs is not refused.
    QCoro::Task<> checkUpdate();

    // The application's version, or "1.0.0" when it has none.
    static QString installedVersion();

    void retranslate();

private:
    void showStatus();
    void openDownload();

    APIService &m_api;
    std::optional<AppVersion> m_updateAvailable;
    bool m_isChecking = false;
    bool m_updateChecked = false;
    bool m_checkFailed = false;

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
};
