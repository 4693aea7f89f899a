#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

class APIService;
class ErrorCaption;
class AuthService;
class FieldEdit;
class PlainLabel;
class PrimaryButton;
class SheetHeader;
class SymbolLabel;

// The sheet in which the signed-in user changes the account's display name. It shows the
// e-mail address read-only and the name in a field, filled from the session each time the sheet
// comes on screen. Save sends the name without its outer blanks and stores the returned profile
// in the session; the sheet stays open and reports the outcome in a green or a red line.
//
// A save that ends after its sheet closed still stores the profile, but only while the session
// that sent it is signed in: after a sign-out, or a sign-in as somebody else, the answer belongs
// to nobody shown here.
class EditProfileView : public QDialog
{
    Q_OBJECT

public:
    static constexpr QSize sheetSize{380, 340};

    // On the process's session and client.
    explicit EditProfileView(QWidget *parent = nullptr);
    EditProfileView(AuthService &auth, APIService &api, QWidget *parent = nullptr);
    ~EditProfileView() override;

    void retranslate();

    // Save takes a name that is not empty once spaces and tabs are trimmed from both ends.
    static bool canSave(const QString &name);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> saveProfile();
    void updateEmail();
    void setSaving(bool saving);
    void updateSaveButton();

    AuthService &m_auth;
    APIService &m_api;
    SheetHeader *m_header;
    PlainLabel *m_emailLabel;
    PlainLabel *m_email;
    PlainLabel *m_nameLabel;
    FieldEdit *m_name;
    ErrorCaption *m_error;
    SymbolLabel *m_success;
    PrimaryButton *m_save;
    bool m_isSaving = false;
};
