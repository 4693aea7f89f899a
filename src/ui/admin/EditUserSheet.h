#pragma once

#include "backend/AdminUser.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <functional>

class APIService;
class PlainLabel;
class ProminentButton;
class SegmentedControl;
class TextButton;

// The sheet in which an administrator changes one user's role or deletes the user: name and
// e-mail address, the User/Admin choice, an error line, and Delete · Cancel · Save. A successful
// save or deletion calls onSave and closes the sheet. Closing the sheet stops no request: one that
// succeeds later still calls onSave.
//
// Save always sends the chosen role, also when it is unchanged, and is the only control disabled
// while its request runs. Delete asks no confirmation and is disabled for administrators.
class EditUserSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int fixedWidth = 380;
    // The backend's role texts, in the order of the picker's segments.
    static inline const QStringList roles{QStringLiteral("user"), QStringLiteral("admin")};

    // On the process's client.
    EditUserSheet(const AdminUser &user, std::function<void()> onSave, QWidget *parent = nullptr);
    EditUserSheet(APIService &api, const AdminUser &user, std::function<void()> onSave, QWidget *parent = nullptr);
    ~EditUserSheet() override;

    void retranslate();

    const AdminUser &user() const { return m_user; }
    // The account's role until a segment is picked; a role of neither kind selects no segment.
    QString selectedRole() const { return m_selectedRole; }
    bool isSaving() const { return m_isSaving; }
    QString errorMessage() const { return m_errorMessage; }

private:
    QCoro::Task<> saveChanges();
    QCoro::Task<> deleteUser();
    void setSaving(bool saving);
    void setErrorMessage(const QString &message);
    void fitHeight();

    APIService &m_api;
    const AdminUser m_user;
    const std::function<void()> m_onSave;
    QString m_selectedRole;
    bool m_isSaving = false;
    QString m_errorMessage;

    PlainLabel *m_title;
    SegmentedControl *m_role;
    PlainLabel *m_error;
    TextButton *m_delete;
    TextButton *m_cancel;
    ProminentButton *m_save;
};
