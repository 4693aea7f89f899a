#include "AccountScreens.h"

#include "BackendStandin.h"
#include "MainWindowScreens.h"

#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/L10n.h"
#include "ui/account/AccountView.h"
#include "ui/account/ChangePasswordView.h"
#include "ui/account/EditProfileView.h"
#include "ui/account/FormField.h"
#include "ui/account/LegalView.h"
#include "ui/account/LoginView.h"
#include "ui/account/RegisterView.h"
#include "ui/kit/FieldEdit.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// A session of the screenshots' own: signed out (its keyring item is never written) and bound to
// a loopback port where nothing listens, so an attempt fails at once and shows its caption.
AuthService &session()
{
    static TokenStore tokens(u"app.vantrell.screenshots"_s);
    static APIService api(u"http://127.0.0.1:9/api"_s, tokens);
    static AuthService auth(api);
    return auth;
}

// Signed out, on the stand-in of the signed-in session, whose sign-in is scripted per shot.
AuthService &standinSession()
{
    static TokenStore tokens(u"app.vantrell.screenshots"_s);
    static APIService api(signedInStandin().baseURL(), tokens);
    static AuthService auth(api);
    return auth;
}

template<typename View>
void fill(View *view, std::initializer_list<std::pair<const char *, QString>> values)
{
    for (const auto &[name, text] : values)
        view->template findChild<FormField *>(QLatin1String(name))->setText(text);
}

void fillFields(QWidget *view, std::initializer_list<std::pair<const char *, QString>> values)
{
    for (const auto &[name, text] : values)
        view->findChild<FieldEdit *>(QLatin1String(name))->setText(text);
}

// Presses the named button once the shot's window is up.
void pressSoon(QWidget *view, const char *button)
{
    auto *target = view->findChild<QAbstractButton *>(QLatin1String(button));
    QTimer::singleShot(0, target, &QAbstractButton::click);
}

// The profile sheet on the signed-in session; a refusal, when given, is the stand-in's answer.
QWidget *profileSheet(bool save, const QByteArray &refusal = {})
{
    standin::BackendStandin &standin = signedInStandin();
    standin.clearScripts();
    if (!refusal.isEmpty())
        standin.script("PUT", u"/api/auth/profile"_s, {.status = 400, .body = refusal});
    AuthService &auth = signedInSession();
    auto *view = new EditProfileView(auth, auth.api());
    if (save)
        pressSoon(view, "save");
    return view;
}

// The password sheet with the three fields filled, and its button pressed.
QWidget *passwordSheet(const QString &current, const QString &next, const QString &confirmation)
{
    signedInStandin().clearScripts();
    auto *view = new ChangePasswordView(signedInSession().api());
    fillFields(view, {{"currentPassword", current}, {"newPassword", next}, {"confirmPassword", confirmation}});
    pressSoon(view, "change");
    return view;
}

QWidget *legalSheet(const char *tab)
{
    auto *view = new LegalView;
    pressSoon(view, tab);
    return view;
}

}

std::vector<Screen> accountScreens()
{
    return {
        {u"login"_s, QSize(LoginView::minimumWidth, LoginView::minimumHeight), [] { return new LoginView(session()); }},
        {u"login-refused"_s, QSize(700, 640),
         [] {
             auto *view = new LoginView(session());
             fill(view, {{"email", u"demo@vantrell.local"_s}, {"password", u"secret"_s}});
             auto *signIn = view->findChild<QAbstractButton *>(u"signIn"_s);
             QTimer::singleShot(0, signIn, &QAbstractButton::click);
             return view;
         }},
        // At the smallest size, refused with the time-out's text: a caption of two lines.
        {u"login-refused-long"_s, QSize(LoginView::minimumWidth, LoginView::minimumHeight),
         [] {
             standin::BackendStandin &standin = signedInStandin();
             standin.clearScripts();
             standin.script(
                 "POST", u"/api/auth/login"_s,
                 {.status = 503, .body = QJsonDocument(QJsonObject{{u"error"_s, L10n::requestTimedOut()}}).toJson()});
             auto *view = new LoginView(standinSession());
             fill(view, {{"email", u"demo@vantrell.local"_s}, {"password", u"secret"_s}});
             pressSoon(view, "signIn");
             return view;
         }},
        {u"register"_s, QSize(420, 520), [] { return new RegisterView(session()); }},
        {u"register-filled"_s, QSize(420, 520),
         [] {
             auto *view = new RegisterView(session());
             fill(view,
                  {{"name", u"Alex Morgan"_s},
                   {"email", u"alex@example.com"_s},
                   {"password", u"secret"_s},
                   {"confirmPassword", u"secret"_s}});
             return view;
         }},
        {u"register-refused"_s, QSize(420, 520),
         [] {
             auto *view = new RegisterView(session());
             fill(view,
                  {{"name", u"Alex Morgan"_s},
                   {"email", u"alex@example.com"_s},
                   {"password", u"secret"_s},
                   {"confirmPassword", u"secret"_s}});
             auto *signUp = view->findChild<QAbstractButton *>(u"signUp"_s);
             QTimer::singleShot(0, signUp, &QAbstractButton::click);
             return view;
         }},
        {u"account"_s, AccountView::sheetSize,
         [] {
             AuthService &auth = signedInSession();
             return new AccountView(auth, auth.api());
         }},
        {u"account-no-profile"_s, AccountView::sheetSize,
         [] {
             // A restored session whose profile has not arrived yet.
             AuthService &auth = session();
             return new AccountView(auth, auth.api());
         }},
        {u"profile"_s, EditProfileView::sheetSize, [] { return profileSheet(false); }},
        // Saved unchanged, so the shots after it show the same name.
        {u"profile-saved"_s, EditProfileView::sheetSize, [] { return profileSheet(true); }},
        {u"profile-refused"_s, EditProfileView::sheetSize,
         [] { return profileSheet(true, R"({"error":"Name must be at most 100 characters"})"); }},
        {u"password"_s, ChangePasswordView::sheetSize, [] { return new ChangePasswordView(signedInSession().api()); }},
        // Changed to the same password, so the session's password stays what it was.
        {u"password-changed"_s, ChangePasswordView::sheetSize,
         [] { return passwordSheet(u"screens-only"_s, u"screens-only"_s, u"screens-only"_s); }},
        {u"password-mismatch"_s, ChangePasswordView::sheetSize,
         [] { return passwordSheet(u"screens-only"_s, u"new-secret"_s, u"new-secert"_s); }},
        {u"password-refused"_s, ChangePasswordView::sheetSize,
         [] { return passwordSheet(u"wrong-password"_s, u"new-secret"_s, u"new-secret"_s); }},
        {u"legal-imprint"_s, LegalView::sheetSize, [] { return legalSheet("imprint"); }},
        {u"legal-privacy"_s, LegalView::sheetSize, [] { return legalSheet("privacy"); }},
        {u"legal-terms"_s, LegalView::sheetSize, [] { return legalSheet("terms"); }},
    };
}
