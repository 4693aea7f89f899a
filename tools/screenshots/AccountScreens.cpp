#include "AccountScreens.h"

#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "ui/account/FormField.h"
#include "ui/account/LoginView.h"
#include "ui/account/RegisterView.h"

#include <QAbstractButton>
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

template<typename View>
void fill(View *view, std::initializer_list<std::pair<const char *, QString>> values)
{
    for (const auto &[name, text] : values)
        view->template findChild<FormField *>(QLatin1String(name))->setText(text);
}

}

std::vector<Screen> accountScreens()
{
    return {
        {u"login"_s, QSize(LoginView::minimumWidth, LoginView::minimumHeight),
         [] { return new LoginView(session()); }},
        {u"login-refused"_s, QSize(700, 640),
         [] {
             auto *view = new LoginView(session());
             fill(view, {{"email", u"demo@vantrell.local"_s}, {"password", u"secret"_s}});
             auto *signIn = view->findChild<QAbstractButton *>(u"signIn"_s);
             QTimer::singleShot(0, signIn, &QAbstractButton::click);
             return view;
         }},
        {u"register"_s, QSize(420, 520), [] { return new RegisterView(session()); }},
        {u"register-filled"_s, QSize(420, 520),
         [] {
             auto *view = new RegisterView(session());
             fill(view, {{"name", u"Alex Morgan"_s},
                         {"email", u"alex@example.com"_s},
                         {"password", u"secret"_s},
                         {"confirmPassword", u"secret"_s}});
             return view;
         }},
        {u"register-refused"_s, QSize(420, 520),
         [] {
             auto *view = new RegisterView(session());
             fill(view, {{"name", u"Alex Morgan"_s},
                         {"email", u"alex@example.com"_s},
                         {"password", u"secret"_s},
                         {"confirmPassword", u"secret"_s}});
             auto *signUp = view->findChild<QAbstractButton *>(u"signUp"_s);
             QTimer::singleShot(0, signUp, &QAbstractButton::click);
             return view;
         }},
    };
}
