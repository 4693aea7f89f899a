#pragma once

#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class AuthService;
class FormField;
class PlainLabel;
class PrimaryButton;
class RegisterView;
class TextButton;

// The sign-in screen the window shows in place of its content while nobody is signed in: e-mail,
// password, the Sign In button and the way to the sign-up sheet. A refused attempt shows the
// failure as a red caption until the next press.
//
// It forgets what was typed whenever the session signs in or out, so no password stays behind
// for the next person even if the window keeps the screen.
class LoginView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int minimumWidth = 500;
    static constexpr int minimumHeight = 600;

    // On the process's session.
    explicit LoginView(QWidget *parent = nullptr);
    explicit LoginView(AuthService &auth, QWidget *parent = nullptr);
    ~LoginView() override;

    void retranslate();

    // The sign-up sheet while it is up.
    RegisterView *registerSheet() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The faint purple glow behind the form.
    QColor glow() const;
    QCoro::Task<> doLogin();
    void showRegister();
    void setErrorMessage(const QString &message);
    void updateSignInButton();
    void reset();

    AuthService &m_auth;
    PlainLabel *m_title;
    PlainLabel *m_subtitle;
    FormField *m_email;
    FormField *m_password;
    PlainLabel *m_error;
    PrimaryButton *m_signIn;
    PlainLabel *m_prompt;
    TextButton *m_signUp;
    QPointer<RegisterView> m_register;
    // The window colour with its glow, painted once per size and appearance.
    QPixmap m_background;
    QRgb m_backgroundWindow = 0;
};
