#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

class APIService;
class ErrorCaption;
class FieldEdit;
class PrimaryButton;
class SheetHeader;
class SymbolLabel;

// The sheet in which the signed-in user replaces the account's password: the current password,
// the new one and its confirmation, in fields that show dots and let nothing be copied out. The
// new entries must match and hold at least six characters as users count them before anything
// is sent; whether the current password is right is the backend's to say. A success empties the
// fields and shows a green line; the sheet stays open and the session is not touched.
class ChangePasswordView : public QDialog
{
    Q_OBJECT

public:
    static constexpr QSize sheetSize{380, 380};
    static constexpr int minimumPasswordLength = 6;

    // On the process's client.
    explicit ChangePasswordView(QWidget *parent = nullptr);
    explicit ChangePasswordView(APIService &api, QWidget *parent = nullptr);
    ~ChangePasswordView() override;

    void retranslate();

    // What keeps the new entries from being sent, in the interface language: a mismatch before a
    // short password. None when they may be sent.
    static std::optional<QString> checkNewPassword(const QString &newPassword, const QString &confirmation);

private:
    QCoro::Task<> changePassword();
    void setSaving(bool saving);
    void updateButton();

    APIService &m_api;
    SheetHeader *m_header;
    FieldEdit *m_current;
    FieldEdit *m_new;
    FieldEdit *m_confirm;
    ErrorCaption *m_error;
    SymbolLabel *m_success;
    PrimaryButton *m_change;
    bool m_isSaving = false;
};
