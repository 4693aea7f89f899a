/*
 * Tests the sign-in screen and the sign-up sheet against a local test server. The tests cover the
 * buttons' enabled, dimmed and busy states, refusals shown as captions, what goes out on the wire,
 * how sheets close on success or cancel, translation, layout at minimum size, the dark
 * background's dithering, and keyboard order with focus rings. Each test builds its own
 * AccountSession, whose server knows one account, and scripts a route's status, body and delay
 * when the server's own answer will not do. init() empties the settings, the home and the stored
 * token, so no test starts signed in or sees another's input. Form finds a screen's parts by
 * object name.
 */
#include "AccountSession.h"
#include "AwaitTask.h"
#include "LanguageAndLook.h"
#include "QueuedCalls.h"
#include "TabChain.h"
#include "TestEnvironment.h"

#include "app/ContentView.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "ui/account/FormField.h"
#include "ui/account/LoginView.h"
#include "ui/account/RegisterView.h"
#include "ui/kit/FieldEdit.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/PrimaryButton.h"
#include "ui/kit/TextButton.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::await;
using vantrell::test::kEmail;
using vantrell::test::kPassword;
using vantrell::test::TabChain;
using vantrell::test::TestEnvironment;

// Lets Appearance travel as a data column in keyboardReadsTheSignInScreenAndTheSignUpSheet_data.
Q_DECLARE_METATYPE(Appearance)

namespace {

// Long enough to look at a form while its request is under way.
constexpr int kSlowMs = 1000;

using Session = vantrell::test::AccountSession;

// The parts of a form, found by the names the screens give them.
template<typename View>
struct Form
{
    // The sign-in screen names its button signIn and the sheet names it signUp. Trying both lets
    // one Form serve either view.
    explicit Form(View &view)
        : view(view),
          error(view.template findChild<PlainLabel *>(u"error"_s)),
          button(view.template findChild<PrimaryButton *>(u"signIn"_s))
    {
        if (!button)
            button = view.template findChild<PrimaryButton *>(u"signUp"_s);
        Q_ASSERT(error && button);
    }

    // Looks the FormField up by object name on every call. Its FieldEdit, reached through field(),
    // is the widget that takes keys and focus.
    FormField *field(const QString &name) const
    {
        auto *field = view.template findChild<FormField *>(name);
        Q_ASSERT(field);
        return field;
    }
    // Sets the text directly, without key events, unlike the QTest::keyClicks calls in the tests
    // that type for real.
    void set(const QString &name, const QString &text) const { field(name)->setText(text); }
    QString text(const QString &name) const { return field(name)->text(); }
    // Reads the caption's own hidden flag, so the answer does not depend on whether the view
    // itself is shown yet.
    bool captionShown() const { return !error->isHidden(); }
    // A real mouse click, so a disabled button takes it as no press at all.
    void press() const { QTest::mouseClick(button, Qt::LeftButton); }

    View &view;
    PlainLabel *error;
    PrimaryButton *button;
};

void fillRegister(const Form<RegisterView> &form, const QString &name, const QString &email, const QString &password,
                  const QString &confirmation)
{
    form.set(u"name"_s, name);
    form.set(u"email"_s, email);
    form.set(u"password"_s, password);
    form.set(u"confirmPassword"_s, confirmation);
}

// The form's fields whose ring does not stand out: each rings while it has the focus, from a
// click as from a key.
template<typename View>
QStringList fieldRingFaults(const Form<View> &form, const QStringList &names)
{
    QStringList faults;
    for (Qt::FocusReason reason : {Qt::TabFocusReason, Qt::MouseFocusReason}) {
        for (const QString &name : names)
            faults << TabChain::ringFault(&form.view, form.field(name)->field(),
                                          {.controlUnchanged = false, .reason = reason});
    }
    // ringFault gives an empty string for a field that passes, so removing those leaves only the
    // faults.
    faults.removeAll(QString());
    return faults;
}

// Takes the list by value, so a braced list can be sorted inline to match the sorted texts read
// from a screen.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QString repeated(const QString &text, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

}

class TestAccountScreens : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function. Settings and home are emptied first, then the stored token
    // is removed and awaited, so a test never starts signed in.
    void init()
    {
        TestEnvironment::reset();
        await(m_tokens.remove());
    }
    void cleanupTestCase() { await(m_tokens.remove()); }

    void signInButton_data();
    void signInButton();
    void signUpButton_data();
    void signUpButton();
    void signInRefused_data();
    void signInRefused();
    void signUpRefused_data();
    void signUpRefused();
    void captionClearsOnNextPressNotWhileTyping();
    void signInSendsWhatWasTyped();
    void returnSubmitsNothing();
    void signUpClosesTheSheetAndSignsIn();
    void signUpFinishingAfterTheSheetClosedStillSignsIn();
    void signInAndSignOutForgetWhatWasTyped();
    void textsFollowTheLanguage();
    void columnStaysCentredAtMinimumSize();
    void glowShowsNoRingsAndDotsMatchThePlaceholder();
    void windowTurnsToItsContentOnSignInAndSignUp();
    void keyboardReadsTheSignInScreenAndTheSignUpSheet_data();
    void keyboardReadsTheSignInScreenAndTheSignUpSheet();

private:
    // One token store for every test function; each AccountSession borrows it by reference.
    TokenStore m_tokens;
};

// Rows give the fields as they stand when the button is looked at; "busy" rows first fill the
// form with the account and press, so a slow sign-in is under way while they are looked at.
void TestAccountScreens::signInButton_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("dimmed");

    QTest::newRow("both empty") << QString() << QString() << false << false << true;
    QTest::newRow("only e-mail") << kEmail << QString() << false << false << true;
    QTest::newRow("only password") << QString() << kPassword << false << false << true;
    QTest::newRow("both filled") << kEmail << kPassword << false << true << false;
    // Whitespace alone makes a field count as filled: the row expects the button enabled, so
    // nothing is trimmed before the check.
    QTest::newRow("blanks count as filled") << u"   "_s << u" "_s << false << true << false;
    // While a request with a full form is under way, the button is disabled but not dimmed.
    // Clearing the password during it dims the button as well.
    QTest::newRow("busy, both filled") << kEmail << kPassword << true << false << false;
    QTest::newRow("busy, password cleared") << kEmail << QString() << true << false << true;
}

void TestAccountScreens::signInButton()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, busy);
    QFETCH(bool, enabled);
    QFETCH(bool, dimmed);

    Session session(m_tokens);
    // Status 0 leaves the server's own answer, only delayed. This keeps a busy row's sign-in
    // loading while the button is looked at.
    session.server.script("POST", u"/api/auth/login"_s, {.status = 0, .delayMs = kSlowMs});
    LoginView view(session.auth);
    view.show();
    const Form form(view);
    if (busy) {
        form.set(u"email"_s, kEmail);
        form.set(u"password"_s, kPassword);
        form.press();
        QVERIFY(session.auth.isLoading());
    }
    // The row's values replace what the busy press sent; that request carries on regardless.
    form.set(u"email"_s, email);
    form.set(u"password"_s, password);

    QCOMPARE(form.button->isEnabled(), enabled);
    QCOMPARE(form.button->isDimmed(), dimmed);
    QCOMPARE(form.button->isBusy(), busy);
    QCOMPARE(form.button->isSpinning(), busy);

    // A press on a button that takes none sends nothing more: a sign-in it started, also from a
    // call it queued, would be loading behind the test's own queued call.
    form.press();
    QVERIFY(vantrell::test::runQueuedCalls());
    QTRY_VERIFY_WITH_TIMEOUT(!session.auth.isLoading(), 10000);
    // Exactly one request whenever the form was sendable or already sent. For "busy, both filled":
    // busy is true, so 1, and the second press on the disabled button adds none. For "only
    // e-mail": 0.
    QCOMPARE(session.requestsTo(u"/api/auth/login"_s), (busy || enabled) ? 1 : 0);
    QVERIFY(!form.button->isBusy());
}

void TestAccountScreens::signUpButton_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("dimmed");

    const QString grin = u"😀"_s;
    // Three people joined by zero-width joiners into one shown character: five of them far exceed
    // ten units yet are five characters to a user.
    const QString family = u"👩‍👩‍👧"_s;
    // "e" followed by a combining acute accent: two units drawn as one letter, so five give ten
    // units but five letters.
    const QString accented = u"e\u0301"_s;
    QTest::newRow("all empty") << QString() << QString() << QString() << QString() << false << false << true;
    QTest::newRow("no name") << QString() << kEmail << u"secret"_s << u"secret"_s << false << false << true;
    QTest::newRow("no e-mail") << u"Ada"_s << QString() << u"secret"_s << u"secret"_s << false << false << true;
    QTest::newRow("five characters") << u"Ada"_s << kEmail << u"secre"_s << u"secre"_s << false << false << true;
    QTest::newRow("six characters") << u"Ada"_s << kEmail << u"secret"_s << u"secret"_s << false << true << false;
    // Ten and twelve UTF-16 units: counted as users see them, five stay too few.
    QTest::newRow("five emoji") << u"Ada"_s << kEmail << repeated(grin, 5) << repeated(grin, 5) << false << false
                                << true;
    QTest::newRow("six emoji") << u"Ada"_s << kEmail << repeated(grin, 6) << repeated(grin, 6) << false << true
                               << false;
    QTest::newRow("five joined emoji") << u"Ada"_s << kEmail << repeated(family, 5) << repeated(family, 5) << false
                                       << false << true;
    QTest::newRow("five accented letters")
        << u"Ada"_s << kEmail << repeated(accented, 5) << repeated(accented, 5) << false << false << true;
    QTest::newRow("confirmation differs by a blank")
        << u"Ada"_s << kEmail << u"secret"_s << u"secret "_s << false << false << true;
    QTest::newRow("confirmation differs in case")
        << u"Ada"_s << kEmail << u"secret"_s << u"Secret"_s << false << false << true;
    // A blank name and an address without an at sign still enable the button, so the form asks no
    // more of these than that they are not empty.
    QTest::newRow("a blank counts as a name")
        << u" "_s << u"no-at-sign"_s << u"secret"_s << u"secret"_s << false << true << false;
    QTest::newRow("busy, valid") << u"Ada"_s << kEmail << u"secret"_s << u"secret"_s << true << false << false;
    QTest::newRow("busy, confirmation cleared")
        << u"Ada"_s << kEmail << u"secret"_s << QString() << true << false << true;
}

void TestAccountScreens::signUpButton()
{
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(bool, busy);
    QFETCH(bool, enabled);
    QFETCH(bool, dimmed);

    Session session(m_tokens);
    // Slow and refused, so the sheet stays up whatever the row does.
    session.server.script("POST", u"/api/auth/register"_s,
                          {.status = 400, .body = R"({"error":"closed"})", .delayMs = kSlowMs});
    RegisterView sheet(session.auth);
    sheet.show();
    const Form form(sheet);
    if (busy) {
        fillRegister(form, u"Bo"_s, u"bo@example.com"_s, u"secret"_s, u"secret"_s);
        form.press();
        QVERIFY(session.auth.isLoading());
    }
    fillRegister(form, name, email, password, confirmation);

    // The static validity check must agree with what the button shows: a valid form is never
    // dimmed, busy or not.
    QCOMPARE(RegisterView::isFormValid(name, email, password, confirmation), !dimmed);
    QCOMPARE(form.button->isEnabled(), enabled);
    QCOMPARE(form.button->isDimmed(), dimmed);
    QCOMPARE(form.button->isBusy(), busy);

    form.press();
    QVERIFY(vantrell::test::runQueuedCalls());
    QTRY_VERIFY_WITH_TIMEOUT(!session.auth.isLoading(), 10000);
    QCOMPARE(session.requestsTo(u"/api/auth/register"_s), (busy || enabled) ? 1 : 0);
}

void TestAccountScreens::signInRefused_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("german");
    QTest::addColumn<QString>("caption");

    // Status 0: no script, the stand-in's own answer to a wrong password.
    QTest::newRow("wrong password") << 0 << QByteArray() << false << u"Invalid email or password"_s;
    QTest::newRow("400 with text") << 400 << QByteArray(R"({"error":"Account locked"})") << false
                                   << u"Account locked"_s;
    // Markup and a %1 placeholder must reach the caption literally, neither rendered nor
    // substituted. The plain text format is checked in the test itself.
    QTest::newRow("400 markup shown as it stands")
        << 400 << QByteArray(R"({"error":"<b>Nope</b> &amp; %1"})") << false << u"<b>Nope</b> &amp; %1"_s;
    QTest::newRow("400 without text") << 400 << QByteArray("{}") << false << u"Unknown error"_s;
    // A body that is not JSON falls back to the unknown-error text, here in German.
    QTest::newRow("400, not JSON") << 400 << QByteArray("Bad Request") << true << u"Unbekannter Fehler"_s;
    // For 401 the body's text is ignored and the session message is shown instead.
    QTest::newRow("401") << 401 << QByteArray(R"({"error":"ignored"})") << false
                         << u"Session expired. Please log in again."_s;
    QTest::newRow("401 German") << 401 << QByteArray(R"({"error":"ignored"})") << true
                                << u"Sitzung abgelaufen. Bitte erneut anmelden."_s;
    QTest::newRow("500 with text") << 500 << QByteArray(R"({"error":"Database down"})") << false << u"Database down"_s;
    // Two lines at the column's width.
    const QString late = u"Der Server hat nicht rechtzeitig geantwortet. Bitte versuche es später erneut."_s;
    // The JSON is built by hand. The German text holds no quote or backslash, so it needs no
    // escaping.
    QTest::newRow("long German text") << 503 << (R"({"error":")" + late.toUtf8() + R"("})") << true << late;
}

void TestAccountScreens::signInRefused()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, german);
    QFETCH(QString, caption);

    // Set before the session and view are built, so the screen is created in German.
    if (german)
        AppSettings::shared().setAppLanguage(AppLanguage::german);
    Session session(m_tokens);
    if (status)
        session.server.script("POST", u"/api/auth/login"_s, {.status = status, .body = body});
    LoginView view(session.auth);
    view.show();
    // Waited for so that the field heights taken next are the laid-out ones, not the ones before
    // the first show.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const Form form(view);
    form.set(u"email"_s, kEmail);
    form.set(u"password"_s, u"wrong"_s);
    QVERIFY(!form.captionShown());
    const auto fieldHeights = [&] {
        return QList<int>{form.field(u"email"_s)->field()->height(), form.field(u"password"_s)->field()->height()};
    };
    const QList<int> heights = fieldHeights();

    form.press();
    QTRY_VERIFY_WITH_TIMEOUT(form.captionShown(), 10000);
    QCOMPARE(form.error->text(), caption);
    QCOMPARE(form.error->textFormat(), Qt::PlainText);
    // The caption takes the room its lines need; the fields keep theirs.
    for (int level = 0; level < 4; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The layout requests are flushed several times because settling one widget may post another
    // request for its parent.
    QCOMPARE(fieldHeights(), heights);
    // heightForWidth at the caption's own width is the height its wrapped lines need. Anything
    // less would cut off the second line of the long German text.
    QVERIFY(form.error->height() >= form.error->heightForWidth(form.error->width()));
    // The caption lies wholly inside the view, not pushed below its bottom edge.
    QVERIFY(view.rect().contains(QRect(form.error->mapTo(&view, QPoint()), form.error->size())));
    QVERIFY(!session.auth.isLoggedIn());
    QVERIFY(!session.auth.isLoading());
    // The fields keep what was typed and the next attempt can start at once.
    QCOMPARE(form.text(u"email"_s), kEmail);
    QCOMPARE(form.text(u"password"_s), u"wrong"_s);
    // No loading state is left over, so a second attempt needs no wait.
    QVERIFY(form.button->isEnabled());
    QVERIFY(!form.button->isBusy());
}

void TestAccountScreens::signUpRefused_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("german");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("caption");

    // Status 0: no script, the stand-in's own answers.
    QTest::newRow("address taken") << 0 << QByteArray() << false << kEmail << u"Email already registered"_s;
    QTest::newRow("no at sign, sent as typed")
        << 0 << QByteArray() << false << u"bo.example.com"_s << u"Invalid email address"_s;
    QTest::newRow("400 without text") << 400 << QByteArray(R"({"message":"x"})") << false << u"bo@example.com"_s
                                      << u"Unknown error"_s;
    QTest::newRow("401 German") << 401 << QByteArray() << true << u"bo@example.com"_s
                                << u"Sitzung abgelaufen. Bitte erneut anmelden."_s;
}

void TestAccountScreens::signUpRefused()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, german);
    QFETCH(QString, email);
    QFETCH(QString, caption);

    if (german)
        AppSettings::shared().setAppLanguage(AppLanguage::german);
    Session session(m_tokens);
    if (status)
        session.server.script("POST", u"/api/auth/register"_s, {.status = status, .body = body});
    RegisterView sheet(session.auth);
    sheet.open();
    const Form form(sheet);
    fillRegister(form, u"Bo"_s, email, u"secret"_s, u"secret"_s);

    form.press();
    QTRY_VERIFY_WITH_TIMEOUT(form.captionShown(), 10000);
    QCOMPARE(form.error->text(), caption);
    QVERIFY(sheet.isVisible());
    QVERIFY(!session.auth.isLoggedIn());
    QCOMPARE(form.text(u"name"_s), u"Bo"_s);
    QCOMPARE(form.text(u"email"_s), email);
    QCOMPARE(form.text(u"password"_s), u"secret"_s);
    QCOMPARE(form.text(u"confirmPassword"_s), u"secret"_s);
    QVERIFY(form.button->isEnabled());
    // The last request is the sign-up itself, the only one this session sends.
    const QJsonObject sent = session.server.requests().constLast().jsonBody();
    // The address goes out exactly as typed, even without an at sign, and the name is sent with
    // it.
    QCOMPARE(sent, (QJsonObject{{u"email"_s, email}, {u"password"_s, u"secret"_s}, {u"name"_s, u"Bo"_s}}));
}

void TestAccountScreens::captionClearsOnNextPressNotWhileTyping()
{
    Session session(m_tokens);
    LoginView view(session.auth);
    view.show();
    const Form login(view);
    login.set(u"email"_s, kEmail);
    login.set(u"password"_s, u"wrong"_s);
    login.press();
    QTRY_VERIFY_WITH_TIMEOUT(login.captionShown(), 10000);

    // Typing leaves an old caption in place; only the next press clears it.
    QTest::keyClicks(login.field(u"password"_s)->field(), u"er"_s);
    QVERIFY(login.captionShown());

    // The new attempt hides the caption as it starts; its own failure brings the new text.
    session.server.script("POST", u"/api/auth/login"_s,
                          {.status = 400, .body = R"({"error":"Try later"})", .delayMs = 300});
    login.press();
    // Checked right after the press, before the 300 ms delay lets the scripted refusal arrive.
    QVERIFY(!login.captionShown());
    QVERIFY(login.error->text().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(login.captionShown(), 10000);
    QCOMPARE(login.error->text(), u"Try later"_s);

    // The same on the sign-up sheet.
    RegisterView sheet(session.auth);
    sheet.open();
    const Form signUp(sheet);
    // The server already knows this address, so the first sign-up is refused with its own message.
    fillRegister(signUp, u"Ada"_s, kEmail, u"secret"_s, u"secret"_s);
    signUp.press();
    QTRY_VERIFY_WITH_TIMEOUT(signUp.captionShown(), 10000);
    QCOMPARE(signUp.error->text(), u"Email already registered"_s);
    QTest::keyClicks(signUp.field(u"email"_s)->field(), u"x"_s);
    QVERIFY(signUp.captionShown());
    session.server.script("POST", u"/api/auth/register"_s,
                          {.status = 400, .body = R"({"error":"Try later"})", .delayMs = 300});
    signUp.press();
    QVERIFY(!signUp.captionShown());
    QTRY_VERIFY_WITH_TIMEOUT(signUp.captionShown(), 10000);
    QCOMPARE(signUp.error->text(), u"Try later"_s);
}

void TestAccountScreens::signInSendsWhatWasTyped()
{
    Session session(m_tokens);
    LoginView view(session.auth);
    view.show();
    const Form form(view);
    // Typed for real; blanks and capitals go out unchanged (and the stand-in does not know them).
    QTest::keyClicks(form.field(u"email"_s)->field(), u" Ada@Example.com "_s);
    QTest::keyClicks(form.field(u"password"_s)->field(), u" pw "_s);
    form.press();
    QTRY_VERIFY_WITH_TIMEOUT(form.captionShown(), 10000);
    // The last request is this sign-in; its body is compared whole, so no field may be added or
    // trimmed.
    const QJsonObject sent = session.server.requests().constLast().jsonBody();
    QCOMPARE(sent, (QJsonObject{{u"email"_s, u" Ada@Example.com "_s}, {u"password"_s, u" pw "_s}}));
}

void TestAccountScreens::returnSubmitsNothing()
{
    Session session(m_tokens);
    LoginView view(session.auth);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const Form login(view);
    login.set(u"email"_s, kEmail);
    login.set(u"password"_s, kPassword);
    QVERIFY(login.button->isEnabled());

    // Parented to the sign-in screen so it opens over it; the unique_ptr deletes it when the test
    // ends.
    auto sheet = std::make_unique<RegisterView>(session.auth, &view);
    sheet->open();
    const Form signUp(*sheet);
    fillRegister(signUp, u"Bo"_s, u"bo@example.com"_s, u"secret"_s, u"secret"_s);
    QVERIFY(signUp.button->isEnabled());
    // A dialog makes push buttons default buttons; the sheet must have none.
    QVERIFY(sheet->findChildren<QPushButton *>().isEmpty());

    // Return and Enter both go to every field of both forms; a submit from any of them would show
    // up as a request or a loading state.
    for (const auto &[form, names] : {std::pair<QWidget *, QStringList>{&view, {u"email"_s, u"password"_s}},
                                      std::pair<QWidget *, QStringList>{
                                          sheet.get(), {u"name"_s, u"email"_s, u"password"_s, u"confirmPassword"_s}}}) {
        for (const QString &name : names) {
            FieldEdit *field = form->findChild<FormField *>(name)->field();
            QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClick(field, Qt::Key_Enter);
        }
    }
    // A sign-in or sign-up that a key started, also from a call it queued, would be loading
    // behind the test's own queued call.
    QVERIFY(vantrell::test::runQueuedCalls());
    QVERIFY(!session.auth.isLoading());
    // No request of any kind reached the server.
    QVERIFY(session.server.requests().isEmpty());
    QVERIFY(sheet->isVisible());
}

void TestAccountScreens::signUpClosesTheSheetAndSignsIn()
{
    Session session(m_tokens);
    LoginView view(session.auth);
    view.show();
    QTest::mouseClick(view.findChild<TextButton *>(u"signUp"_s), Qt::LeftButton);
    // A QPointer turns null once the sheet is deleted, which QTRY_VERIFY(!sheet) below waits for.
    QPointer<RegisterView> sheet = view.registerSheet();
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->size(), QSize(420, 520));

    const Form form(*sheet);
    QTest::keyClicks(form.field(u"name"_s)->field(), u"Bo"_s);
    QTest::keyClicks(form.field(u"email"_s)->field(), u"bo@example.com"_s);
    QTest::keyClicks(form.field(u"password"_s)->field(), u"secret"_s);
    QTest::keyClicks(form.field(u"confirmPassword"_s)->field(), u"secret"_s);
    form.press();

    // The sheet closes only after the sign-up has signed in, so this is awaited first.
    QTRY_VERIFY_WITH_TIMEOUT(session.auth.isLoggedIn(), 10000);
    QTRY_VERIFY(!sheet);
    QVERIFY(!view.registerSheet());
    QTRY_VERIFY(!session.auth.isLoading());
    QCOMPARE(session.auth.currentUser()->name, u"Bo"_s);
    QCOMPARE(session.auth.currentUser()->email, u"bo@example.com"_s);
    // The sign-up left a token in the store, not just a signed-in state in memory.
    QVERIFY(await(m_tokens.read()).has_value());
}

void TestAccountScreens::signUpFinishingAfterTheSheetClosedStillSignsIn()
{
    Session session(m_tokens);
    // Delayed so the sheet can be closed while the registration is still under way.
    session.server.script("POST", u"/api/auth/register"_s, {.status = 0, .delayMs = 500});
    LoginView view(session.auth);
    view.show();
    QTest::mouseClick(view.findChild<TextButton *>(u"signUp"_s), Qt::LeftButton);
    QPointer<RegisterView> sheet = view.registerSheet();
    const Form form(*sheet);
    fillRegister(form, u"Bo"_s, u"bo@example.com"_s, u"secret"_s, u"secret"_s);
    form.press();
    QVERIFY(session.auth.isLoading());

    QTest::mouseClick(sheet->findChild<QAbstractButton *>(u"close"_s), Qt::LeftButton);
    QTRY_VERIFY(!sheet);
    // The registration still completes and signs in, with no sheet left to report to.
    QTRY_VERIFY_WITH_TIMEOUT(session.auth.isLoggedIn(), 10000);
    QTRY_VERIFY(!session.auth.isLoading());
    QCOMPARE(session.auth.currentUser()->name, u"Bo"_s);

    // A refusal that arrives after its sheet is gone changes nothing either.
    await(session.auth.logout());
    // A refusal with the same delay, to arrive after Escape has closed the sheet below.
    session.server.script("POST", u"/api/auth/register"_s,
                          {.status = 409, .body = R"({"error":"Email already registered"})", .delayMs = 300});
    QTest::mouseClick(view.findChild<TextButton *>(u"signUp"_s), Qt::LeftButton);
    sheet = view.registerSheet();
    const Form again(*sheet);
    fillRegister(again, u"Bo"_s, u"bo@example.com"_s, u"secret"_s, u"secret"_s);
    again.press();
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY(!sheet);
    QTRY_VERIFY_WITH_TIMEOUT(!session.auth.isLoading(), 10000);
    // The refusal changed neither the sign-in state nor anything else the test can see, and
    // nothing crashed.
    QVERIFY(!session.auth.isLoggedIn());
}

void TestAccountScreens::signInAndSignOutForgetWhatWasTyped()
{
    Session session(m_tokens);
    LoginView view(session.auth);
    view.show();
    const Form form(view);
    form.set(u"email"_s, kEmail);
    form.set(u"password"_s, u"wrong"_s);
    form.press();
    QTRY_VERIFY_WITH_TIMEOUT(form.captionShown(), 10000);

    // Second attempt with the right password; success must clear both fields and the caption.
    form.set(u"password"_s, kPassword);
    form.press();
    QTRY_VERIFY_WITH_TIMEOUT(session.auth.isLoggedIn(), 10000);
    // Nothing of the attempt stays behind the main view.
    QCOMPARE(form.text(u"email"_s), QString());
    QCOMPARE(form.text(u"password"_s), QString());
    QVERIFY(!form.captionShown());
    QTRY_VERIFY(!session.auth.isLoading());

    // Typed while signed in (another window's sign-in screen, say), then signed out.
    await(session.auth.logout());
    form.set(u"email"_s, kEmail);
    form.set(u"password"_s, kPassword);
    QTest::mouseClick(view.findChild<TextButton *>(u"signUp"_s), Qt::LeftButton);
    QPointer<RegisterView> sheet = view.registerSheet();
    // A temporary Form is enough to type into the sheet; it holds the sheet only for this one
    // statement.
    Form(*sheet).set(u"password"_s, u"half-typed"_s);
    // A sign-in made elsewhere closes the sheet with the screen.
    await(session.auth.login(kEmail, kPassword));
    QTRY_VERIFY(!sheet);
    // The sign-in made elsewhere cleared the password typed on this screen.
    QCOMPARE(form.text(u"password"_s), QString());
    await(session.auth.logout());
    // Signing out clears the fields again, so nothing typed while signed in survives.
    QCOMPARE(form.text(u"email"_s), QString());
    QCOMPARE(form.text(u"password"_s), QString());
}

void TestAccountScreens::textsFollowTheLanguage()
{
    Session session(m_tokens);
    // Set before both screens are built; switching back to English below checks that built screens
    // follow as well.
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    LoginView view(session.auth);
    RegisterView sheet(session.auth);

    const auto loginTexts = [&] {
        QStringList texts;
        for (const PlainLabel *label : view.findChildren<PlainLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
        texts << view.findChild<PrimaryButton *>()->text() << view.findChild<TextButton *>()->text();
        texts.sort();
        return texts;
    };
    const auto sheetTexts = [&] {
        QStringList texts;
        for (const PlainLabel *label : sheet.findChildren<PlainLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
        texts << sheet.findChild<PrimaryButton *>()->text();
        texts.sort();
        return texts;
    };

    QCOMPARE(loginTexts(),
             sorted({u"Vantrell"_s, u"Melde dich an, um fortzufahren"_s, u"E-Mail"_s, u"Passwort"_s,
                     u"Noch kein Konto?"_s, u"Anmelden"_s, u"Registrieren"_s}));
    QCOMPARE(sheetTexts(),
             sorted({u"Konto erstellen"_s, u"Name"_s, u"E-Mail"_s, u"Passwort"_s, u"Passwort bestätigen"_s,
                     u"Registrieren"_s}));

    // Switched while the screens are up: they follow at once.
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    QCOMPARE(loginTexts(),
             sorted({u"Vantrell"_s, u"Sign in to continue"_s, u"E-Mail"_s, u"Password"_s, u"Don't have an account?"_s,
                     u"Sign In"_s, u"Sign Up"_s}));
    QCOMPARE(sheetTexts(),
             sorted({u"Create Account"_s, u"Name"_s, u"E-Mail"_s, u"Password"_s, u"Confirm Password"_s, u"Sign Up"_s}));
    const Form form(sheet);
    // Both password fields show the same row of dots as their placeholder, whatever the language.
    QCOMPARE(form.field(u"password"_s)->placeholder(), u"••••••••"_s);
    QCOMPARE(form.field(u"confirmPassword"_s)->placeholder(), u"••••••••"_s);
    QCOMPARE(form.field(u"password"_s)->field()->echoMode(), QLineEdit::Password);
    QCOMPARE(Form(view).field(u"password"_s)->field()->echoMode(), QLineEdit::Password);
    QCOMPARE(form.field(u"email"_s)->field()->echoMode(), QLineEdit::Normal);
}

void TestAccountScreens::columnStaysCentredAtMinimumSize()
{
    Session session(m_tokens);
    LoginView view(session.auth);
    // Asked for 100 × 100, the view must be held at its declared minimum size.
    view.resize(100, 100);
    view.show();
    QCOMPARE(view.size(), QSize(LoginView::minimumWidth, LoginView::minimumHeight));
    // Waits until layout has given the button a width, before the column's geometry is read.
    QTRY_VERIFY(view.findChild<PrimaryButton *>()->width() > 0);
    const QWidget *column = view.findChild<FormField *>(u"email"_s)->parentWidget();
    QCOMPARE(column->width(), 340);
    // The column is 340 wide and centred: its left edge is half of what the minimum width leaves
    // over.
    QCOMPARE(column->x(), (LoginView::minimumWidth - 340) / 2);
    QVERIFY(column->y() > 0);
    QVERIFY(column->geometry().bottom() < view.height());
    QCOMPARE(view.findChild<PrimaryButton *>()->width(), 340);
}

void TestAccountScreens::glowShowsNoRingsAndDotsMatchThePlaceholder()
{
    Theme::apply(Appearance::dark);
    // Puts the light appearance back on every exit from this test, failed checks included.
    const auto light = qScopeGuard([] { Theme::apply(Appearance::light); });
    Session session(m_tokens);
    LoginView view(session.auth);
    view.resize(1000, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Left of the column, level with the glow's centre, the blue channel climbs a few 8-bit
    // levels. In bands a 4 × 4 block is one flat level except where a band ends; dithered, most
    // blocks mix two neighbouring levels.
    const QImage shot = view.grab().toImage();
    // Half the height rounded down to a multiple of 4, so rows fall on block boundaries: a height
    // of 802 gives 401, then 400.
    const int top = view.height() / 2 & ~3;
    int blocks = 0;
    int mixed = 0;
    // Steps across x from 100 to 296 in fours: 50 blocks along that band of rows.
    for (int left = 100; left < 300; left += 4, ++blocks) {
        bool flat = true;
        for (int y = top; y < top + 4; ++y)
            for (int x = left; x < left + 4; ++x)
                flat = flat && qBlue(shot.pixel(x, y)) == qBlue(shot.pixel(left, top));
        mixed += !flat;
    }
    // More than half the blocks mixed means dithering: 26 of 50 passes, 25 fails.
    QVERIFY2(mixed > blocks / 2, qPrintable(u"%1 of %2 blocks mixed"_s.arg(mixed).arg(blocks)));

    // Typed dots are the placeholder's dots.
    FieldEdit *password = view.findChild<FormField *>(u"password"_s)->field();
    // The placeholder starts with the same dot character that typed text is masked with.
    QVERIFY(password->placeholderText().startsWith(QChar(0x2022)));
    QTest::keyClicks(password, u"secret"_s);
    // Six typed characters show as six dots.
    QCOMPARE(password->displayText(), QString(6, QChar(0x2022)));
}

void TestAccountScreens::windowTurnsToItsContentOnSignInAndSignUp()
{
    AppSettings::shared().setHasCompletedSetup(true);
    Session session(m_tokens);
    ContentView window(session.auth);
    window.show();
    // A QPointer, so the test can wait for the sign-in screen's deletion once the window turns.
    QPointer<LoginView> login = qobject_cast<LoginView *>(window.centralWidget());
    QVERIFY(login);
    {
        const Form form(*login);
        QTest::keyClicks(form.field(u"email"_s)->field(), kEmail);
        QTest::keyClicks(form.field(u"password"_s)->field(), kPassword);
        form.press();
    }
    // The window turns while the profile is still being fetched.
    QTRY_VERIFY_WITH_TIMEOUT(window.isShowingMainView(), 10000);
    // The old sign-in screen is deleted, not just hidden, after the turn.
    QTRY_VERIFY(!login);
    QTRY_VERIFY(!session.auth.isLoading());
    QCOMPARE(session.auth.currentUser()->email, kEmail);

    // Signed out, a new and empty sign-in screen; a sign-up from its sheet signs in.
    await(session.auth.logout());
    // Signing out puts a newly built sign-in screen in the middle of the window.
    login = qobject_cast<LoginView *>(window.centralWidget());
    QVERIFY(login);
    QVERIFY(!window.isShowingMainView());
    QPointer<RegisterView> sheet;
    {
        const Form form(*login);
        QCOMPARE(form.text(u"email"_s), QString());
        QCOMPARE(form.text(u"password"_s), QString());
        QTest::mouseClick(login->findChild<TextButton *>(u"signUp"_s), Qt::LeftButton);
        sheet = login->registerSheet();
        QVERIFY(sheet);
        // Temporary Forms over the same sheet; each finds the sheet's parts afresh.
        fillRegister(Form(*sheet), u"Bo"_s, u"bo@example.com"_s, u"secret"_s, u"secret"_s);
        Form(*sheet).press();
    }
    QTRY_VERIFY_WITH_TIMEOUT(window.isShowingMainView(), 10000);
    QTRY_VERIFY(!sheet);
    QTRY_VERIFY(!login);
    QTRY_VERIFY(!session.auth.isLoading());
    QCOMPARE(session.auth.currentUser()->name, u"Bo"_s);
}

void TestAccountScreens::keyboardReadsTheSignInScreenAndTheSignUpSheet_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<Appearance>("appearance");
    QTest::newRow("English, light") << AppLanguage::english << Appearance::light;
    QTest::newRow("German, dark") << AppLanguage::german << Appearance::dark;
}

void TestAccountScreens::keyboardReadsTheSignInScreenAndTheSignUpSheet()
{
    QFETCH(AppLanguage, language);
    QFETCH(Appearance, appearance);
    // Sets the row's language and appearance; the returned value is kept for the whole test.
    const auto lightAfter = vantrell::test::languageAndLook(language, appearance);
    // A steady caret: a focused field shows it in every picture.
    QApplication::setCursorFlashTime(0);
    Session session(m_tokens);
    LoginView view(session.auth);
    view.show();
    // TabChain drives real key presses, so the window must be active before any walk.
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));

    // The buttons take part once there is something to send.
    const Form login(view);
    // Both fields filled, so the sign-in button is enabled and takes part in the Tab chain.
    login.set(u"email"_s, kEmail);
    login.set(u"password"_s, kPassword);
    // Expected order: e-mail, password, sign in, then sign up. With no regions, the reading order
    // falls back to screen position alone.
    QStringList faults = TabChain::verify(&view,
                                          {login.field(u"email"_s)->field(), login.field(u"password"_s)->field(),
                                           login.button, view.findChild<TextButton *>(u"signUp"_s)});
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    faults = fieldRingFaults(login, {u"email"_s, u"password"_s});
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

    // Sign Up opens its sheet on Return, as on Space.
    auto *signUp = view.findChild<TextButton *>(u"signUp"_s);
    // Focused as Tab would focus it, then Return is sent straight to the button.
    signUp->setFocus(Qt::TabFocusReason);
    QTest::keyClick(signUp, Qt::Key_Return);
    QPointer<RegisterView> sheet = view.registerSheet();
    QVERIFY(sheet);
    // The sheet must become the active window before its own Tab chain is walked.
    QTRY_COMPARE(QApplication::activeWindow(), sheet.data());
    const Form form(*sheet);
    fillRegister(form, u"Bo"_s, u"bo@example.com"_s, u"secret"_s, u"secret"_s);
    // The sheet's close control comes first in its Tab order, ahead of the fields.
    QList<QWidget *> expected{sheet->findChild<QWidget *>(u"close"_s)};
    for (const QString &name : {u"name"_s, u"email"_s, u"password"_s, u"confirmPassword"_s})
        expected << form.field(name)->field();
    // The button is appended to expected before it is passed, giving the order close, four fields,
    // then sign up.
    faults = TabChain::verify(sheet, expected << form.button);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

    faults = fieldRingFaults(form, {u"name"_s, u"email"_s, u"password"_s, u"confirmPassword"_s});
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // Nothing in this test sent a request: Tab walks, ring checks and Return on the sign-up link
    // all stayed local.
    QVERIFY(session.server.requests().isEmpty());
}

// Builds the temporary home before the QApplication, then runs this test object.
VANTRELL_TEST_MAIN_IMPL(QApplication, TestAccountScreens)
#include "tst_account.moc"
