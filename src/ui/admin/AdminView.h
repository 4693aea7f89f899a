#pragma once

#include "backend/AdminStats.h"
#include "backend/AdminUser.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <optional>

class APIService;
class EditUserSheet;
class PlainLabel;
class QScrollArea;
class QVBoxLayout;
class StatCard;
class SymbolButton;
class SymbolLabel;

// The administrators' sheet: three counters of the backend's user base as tiles, the table of
// registered users, and the way to each user's edit sheet. It opens loading and loads at once;
// the refresh button loads again. The panel checks no role itself: a refusal by the backend shows
// as its red caption, above the rows and tiles of the last successful load.
//
// Loads may overlap (refresh, a change saved in the edit sheet); none cancels another, and each
// writes what it gets as it arrives.
class AdminView : public QDialog
{
    Q_OBJECT

public:
    static constexpr int fixedWidth = 720;
    static constexpr int fixedHeight = 600;

    // On the process's client.
    explicit AdminView(QWidget *parent = nullptr);
    explicit AdminView(APIService &api, QWidget *parent = nullptr);
    ~AdminView() override;

    void retranslate();

    bool isLoading() const { return m_isLoading; }
    const QList<AdminUser> &users() const { return m_users; }
    const std::optional<AdminStats> &stats() const { return m_stats; }
    QString errorMessage() const { return m_errorMessage; }
    // The user the edit button was last pressed for, and the edit sheet while it is up.
    const std::optional<AdminUser> &selectedUser() const { return m_selectedUser; }
    EditUserSheet *editSheet() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> loadData();
    void startLoad();
    void setLoading(bool loading);
    void setUsers(QList<AdminUser> users);
    void setStats(const AdminStats &stats);
    void setErrorMessage(const QString &message);
    void editUser(const AdminUser &user);
    void returnFocusToEditedRow();

    APIService &m_api;
    QList<AdminUser> m_users;
    std::optional<AdminStats> m_stats;
    bool m_isLoading = true;
    bool m_appeared = false;
    QString m_errorMessage;
    std::optional<AdminUser> m_selectedUser;
    QPointer<EditUserSheet> m_editSheet;
    // The row whose edit sheet saved: the reload that follows gives the focus back to its Edit
    // button, or to the row that took its place after a deletion.
    std::optional<qsizetype> m_focusRow;

    SymbolLabel *m_title;
    QWidget *m_loading;
    QScrollArea *m_content;
    QWidget *m_tiles;
    StatCard *m_usersTile;
    StatCard *m_recordingsTile;
    StatCard *m_newUsersTile;
    PlainLabel *m_error;
    PlainLabel *m_cardTitle;
    PlainLabel *m_recordingsCaption;
    QVBoxLayout *m_rows;
};
