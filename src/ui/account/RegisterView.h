#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

class AuthService;
class FormField;
class PlainLabel;
class PrimaryButton;

// The sign-up sheet: name, e-mail address, password and the password again. A successful
// sign-up signs the new user in and closes the sheet; a refusal shows as a red caption until the
// next press. Closing the sheet does not stop a sign-up under way: when it succeeds later, the
// user is signed in all the same.
class RegisterView : public QDialog
{
    Q_OBJECT

public:
    static constexpr int minimumPasswordLength = 6;

    // On the process's session.
    explicit RegisterView(QWidget *parent = nullptr);
    explicit RegisterView(AuthService &auth, QWidget *parent = nullptr);
    ~RegisterView() override;

    void retranslate();

    // A name and an e-mail address (blanks count), a password of at least six characters as
    // users count them, and a confirmation equal to it. Nothing is trimmed.
    static bool isFormValid(const QString &name, const QString &email, const QString &password,
                            const QString &confirmPassword);
    bool isFormValid() const;

private:
    QCoro::Task<> doRegister();
    void setErrorMessage(const QString &message);
    void updateSignUpButton();

    AuthService &m_auth;
    PlainLabel *m_title;
    FormField *m_name;
    FormField *m_email;
    FormField *m_password;
    FormField *m_confirmPassword;
    PlainLabel *m_error;
    PrimaryButton *m_signUp;
};
