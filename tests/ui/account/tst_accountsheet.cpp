/*
 * Drives the account sheet, its nested sheets (profile, password and legal), and the
 * switch-account alert from the outside, the way a user would. Each test builds an AccountSession
 * over the one TokenStore the class holds and usually signs in. It then finds widgets by object
 * name, clicks them or types into them, and checks what is shown, the requests the session's
 * server recorded, and whether a token is still stored. init resets the test environment and
 * deletes the stored token before each test, so every test starts signed out. Asynchronous results
 * are either waited on with await or polled with the QTRY_ macros, some of which have a 10-second
 * timeout. Data-driven tests pair a _data method, which declares columns and rows, with a test
 * that reads them through QFETCH.
 */
#include "AccountSession.h"
#include "AwaitTask.h"
#include "LanguageAndLook.h"
#include "TabChain.h"
#include "TestEnvironment.h"

#include "app/ContentView.h"
#include "model/AppSettings.h"
#include "ui/account/AccountView.h"
#include "ui/account/ChangePasswordView.h"
#include "ui/account/EditProfileView.h"
#include "ui/account/LegalDocument.h"
#include "ui/account/LegalView.h"
#include "ui/account/LoginView.h"
#include "ui/kit/FieldEdit.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/PrimaryButton.h"
#include "ui/kit/SheetHeader.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/TextButton.h"
#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::AccountSession;
using vantrell::test::await;
using vantrell::test::kEmail;
using vantrell::test::kPassword;
using vantrell::test::TabChain;
using vantrell::test::TestEnvironment;

// Registers Appearance with the meta-type system so that it can be a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(Appearance)

namespace {

// Request paths that requestsTo counts, to tell whether a profile save or a password change
// actually reached the backend.
const QString kProfilePath = u"/api/auth/profile"_s;
const QString kPasswordPath = u"/api/auth/password"_s;

// Searches the whole subtree, not just direct children, for the first object of type T with this
// object name. An empty name matches any object of the type, which title relies on. A miss calls
// qFatal and ends the whole run with the name printed, rather than failing one test and carrying
// on with a null pointer.
template<typename T>
T *child(const QObject &parent, const QString &name)
{
    auto *found = parent.findChild<T *>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

// QTest clicks at the widget's centre, so the widget must be visible and large enough for its
// centre to land on it.
void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Defaults to the fixture's own credentials. Tests that need a second account pass that account's
// address and password instead.
void signIn(AccountSession &session, const QString &email = kEmail, const QString &password = kPassword)
{
    await(session.auth.login(email, password));
    QVERIFY(session.auth.isLoggedIn());
}

// A signed-in session and its account sheet, shown.
struct ShownAccount
{
    // The order of the members below matters: session is built first, and signedIn logs it in
    // inside the initializer list, so account is constructed over an auth that is already signed
    // in. If account were declared before session, it would be built from an unconstructed
    // session.
    explicit ShownAccount(TokenStore &tokens) : session(tokens), account(signedIn(session).auth, session.api)
    {
        account.show();
    }
    // Returns the same session it was given, so that signing in can happen inside the member
    // initializer of account.
    static AccountSession &signedIn(AccountSession &session)
    {
        signIn(session);
        return session;
    }

    AccountSession session;
    AccountView account;
};

// Passes an empty name, so this returns the first SheetHeader anywhere under the sheet.
QString title(const QWidget &sheet)
{
    return child<SheetHeader>(sheet, {})->title();
}

// The nested sheet that the account sheet's control of that name opened.
QDialog *nestedSheet(const AccountView &account, const QString &control)
{
    // Every control other than the two named here falls through to the legal sheet, so an
    // unexpected name still returns a pointer, and it may be null if that sheet is not open.
    if (control == u"editProfile"_s)
        return account.profileSheet();
    if (control == u"changePassword"_s)
        return account.passwordSheet();
    return account.legalSheet();
}

// Joins the block texts with newlines so that a regular expression or contains check sees the
// whole document as one string. An empty list gives an empty string.
QString joined(const QList<LegalDocument::Block> &blocks)
{
    QStringList texts;
    for (const LegalDocument::Block &block : blocks)
        texts << block.text;
    return texts.join(u'\n');
}

}

// The single TokenStore member is shared by every AccountSession the tests create, and by the
// direct checks of whether a token is stored.
class TestAccountSheet : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test. The environment is reset first, then any token left by the previous
    // test is deleted and awaited, so no test inherits a signed-in state.
    void init()
    {
        TestEnvironment::reset();
        await(m_tokens.remove());
    }
    // Deletes the token again after the last test, so the run leaves nothing stored behind it.
    void cleanupTestCase() { await(m_tokens.remove()); }

    void avatarShowsTheFirstCharacterUpperCased_data();
    void avatarShowsTheFirstCharacterUpperCased();
    void cardFollowsTheSession();
    void longNameAndAddressWrapInsideTheSheet();
    void signOutAndConfirmedSwitchTurnTheWindowToSignIn_data();
    void signOutAndConfirmedSwitchTurnTheWindowToSignIn();
    void cancelInTheSwitchAlertChangesNothing();
    void nestedSheetsStandOverTheAccountSheet_data();
    void nestedSheetsStandOverTheAccountSheet();

    void profileSaveRule_data();
    void profileSaveRule();
    void profileSaveStoresTheReturnedProfile();
    void profileRefusalShowsTheServersText();
    void lateProfileAnswerStaysWithItsSession_data();
    void lateProfileAnswerStaysWithItsSession();

    void passwordChecksComeInOrder_data();
    void passwordChecksComeInOrder();
    void passwordChangeSucceedsAndKeepsTheSession();
    void wrongCurrentPasswordShowsTheServersMessage();
    void passwordFieldsShowDotsAndGiveNothingAway();
    void returnSubmitsNothing();

    void legalTabsChooseTheDocumentFromItsTop();
    void legalDocumentSourceParses();
    void legalTextsSayWhereDataGoes();

    void textsFollowTheLanguage();

    void keyboardReadsEverySheet_data();
    void keyboardReadsEverySheet();
    void alertButtonsShowTheirFocus_data();
    void alertButtonsShowTheirFocus();

private:
    // Constructed once for the whole test object. The checks of whether a token exists read it
    // directly, independent of any session.
    TokenStore m_tokens;
};

// The rows show that the initial is the whole first user-perceived character, upper-cased. For
// example, ß becomes SS (two letters), e followed by a combining accent keeps its accent, and a
// family emoji joined by zero-width joiners stays whole. An empty name gives an empty initial, and
// a leading space is itself the first character.
void TestAccountSheet::avatarShowsTheFirstCharacterUpperCased_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    QTest::newRow("lower-case") << u"ada"_s << u"A"_s;
    QTest::newRow("sharp s grows to two letters") << u"ßora"_s << u"SS"_s;
    QTest::newRow("accented, precomposed") << u"élodie"_s << u"É"_s;
    QTest::newRow("accented, combining mark kept") << u"e\u0301lodie"_s << u"E\u0301"_s;
    QTest::newRow("emoji outside the BMP") << u"😀 Ada"_s << u"😀"_s;
    QTest::newRow("joined family emoji whole") << u"👩‍👩‍👧 Team"_s << u"👩‍👩‍👧"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("leading blank is not trimmed") << u" Ada"_s << u" "_s;
}

// The same rows are checked twice: once through the static helper, and once on a sheet built over
// a profile that was set directly, without signing in.
void TestAccountSheet::avatarShowsTheFirstCharacterUpperCased()
{
    QFETCH(QString, name);
    QFETCH(QString, initial);
    QCOMPARE(AccountView::initial(name), initial);

    // And on the sheet, from the session's profile.
    AccountSession session(m_tokens);
    // Sets a profile on the auth object directly; no login request is involved.
    session.auth.setCurrentUser(UserProfile{.id = 1, .email = kEmail, .name = name, .role = u"user"_s});
    AccountView sheet(session.auth, session.api);
    QCOMPARE(child<PlainLabel>(sheet, u"avatar"_s)->text(), initial);
    QCOMPARE(child<PlainLabel>(sheet, u"name"_s)->text(), name);
}

// Signs in, opens the sheet, then removes and restores the current user while the sheet stays
// open, and checks that the card and its rows follow each change.
void TestAccountSheet::cardFollowsTheSession()
{
    AccountSession session(m_tokens);
    signIn(session);
    // The login requests are cleared here so that the empty-request check at the end covers only
    // what happens while the sheet is open.
    session.server.clearRequests();
    AccountView sheet(session.auth, session.api);
    sheet.show();
    // The same card widget is kept and rechecked below, which proves it is hidden and shown again
    // rather than rebuilt.
    QWidget *card = child<QWidget>(sheet, u"profileCard"_s);
    QVERIFY(card->isVisible());
    QCOMPARE(child<PlainLabel>(sheet, u"name"_s)->text(), u"Ada"_s);
    QCOMPARE(child<PlainLabel>(sheet, u"email"_s)->text(), kEmail);
    QCOMPARE(child<PlainLabel>(sheet, u"avatar"_s)->text(), u"A"_s);

    // A restored session before its profile arrives: no card, and so no way to the profile
    // sheet; the rows work as ever.
    session.auth.setCurrentUser(std::nullopt);
    QVERIFY(card->isHidden());
    QVERIFY(!child<TextButton>(sheet, u"editProfile"_s)->isVisible());
    for (const QString &row : {u"changePassword"_s, u"switchAccount"_s, u"legal"_s, u"signOut"_s})
        QVERIFY2(child<QAbstractButton>(sheet, row)->isVisible(), qPrintable(row));
    click(child<QAbstractButton>(sheet, u"legal"_s));
    // A QPointer becomes null once the legal sheet is deleted. That is how the QTRY below learns
    // that reject led to its deletion.
    QPointer<LegalView> legal = sheet.legalSheet();
    QVERIFY(legal && legal->isVisible());
    legal->reject();
    QTRY_VERIFY(!legal);

    // The profile arrives while the sheet is open: the card shows by itself.
    session.auth.setCurrentUser(UserProfile{.id = 1, .email = u"e@x.org"_s, .name = u"élodie"_s, .role = u"user"_s});
    QVERIFY(card->isVisible());
    QCOMPARE(child<PlainLabel>(sheet, u"avatar"_s)->text(), u"É"_s);
    QCOMPARE(child<PlainLabel>(sheet, u"email"_s)->text(), u"e@x.org"_s);
    // The sheet asks the backend for nothing itself.
    QVERIFY(session.server.requests().isEmpty());
}

// A name of 40 long words and an address of more than 200 characters must wrap inside the
// fixed-size sheet, and its column must scroll instead of widening.
void TestAccountSheet::longNameAndAddressWrapInsideTheSheet()
{
    AccountSession session(m_tokens);
    // Forty copies of one long word joined by single spaces. It can only break between words.
    const QString name = QStringList(40, u"Wolfeschlegelsteinhausen"_s).join(u' ');
    // There are no spaces at all here, so the address can only fit by breaking inside itself.
    const QString email = QString(200, u'x') + u"@example.com"_s;
    session.auth.setCurrentUser(UserProfile{.id = 1, .email = email, .name = name, .role = u"user"_s});
    AccountView sheet(session.auth, session.api);
    sheet.show();
    // Waits for the window to be exposed so that layout has produced real geometry before any
    // widths are compared.
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QCOMPARE(sheet.size(), AccountView::sheetSize);

    auto *scroll = child<QScrollArea>(sheet, u"scroll"_s);
    QWidget *card = child<QWidget>(sheet, u"profileCard"_s);
    // Polls until layout has given the card a width. Before that, every geometry check below would
    // pass trivially.
    QTRY_VERIFY(card->width() > 0);
    // Nothing runs past the column: the address breaks inside itself, the name between words.
    QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
    for (const QString &label : {u"name"_s, u"email"_s}) {
        const PlainLabel *text = child<PlainLabel>(sheet, label);
        // A wrapped label is at least three text lines tall. That is the evidence that it wrapped
        // instead of being cut off.
        QVERIFY2(text->height() >= 3 * text->fontMetrics().height(), qPrintable(label));
        QVERIFY2(text->geometry().right() <= card->width(), qPrintable(label));
    }
    // The column scrolls where it is taller than the room below the header.
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
}

// Two ways to sign out: the Sign Out row directly, or Switch Account followed by confirming the
// alert.
void TestAccountSheet::signOutAndConfirmedSwitchTurnTheWindowToSignIn_data()
{
    QTest::addColumn<bool>("viaSwitch");
    QTest::newRow("Sign Out") << false;
    QTest::newRow("Switch Account, confirmed") << true;
}

// Runs inside the main window. After sign-out the window must show the login view, the account
// sheet must be gone, and the token must be deleted, while no server call is made and the app
// settings are left as they were.
void TestAccountSheet::signOutAndConfirmedSwitchTurnTheWindowToSignIn()
{
    QFETCH(bool, viaSwitch);

    // These two settings are put into a known state first, so the end of the test can show that
    // sign-out leaves them exactly as set.
    AppSettings::shared().setHasCompletedSetup(true);
    AppSettings::shared().setAutoSummarize(false);
    AccountSession session(m_tokens);
    signIn(session);
    // Waits until the auth object has finished loading, so the clearRequests further down does not
    // race its requests.
    QTRY_VERIFY(!session.auth.isLoading());
    // The token must exist before sign-out; otherwise its absence at the end would prove nothing.
    QVERIFY(await(m_tokens.read()).has_value());
    ContentView window(session.auth);
    window.show();
    window.presentAccount();
    // Held through a QPointer because the window deletes the sheet on sign-out, and the later QTRY
    // waits for exactly that.
    QPointer<AccountView> sheet = qobject_cast<AccountView *>(window.accountSheet());
    QVERIFY(sheet);
    QCOMPARE(sheet->size(), AccountView::sheetSize);
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    session.server.clearRequests();

    if (viaSwitch) {
        click(child<QAbstractButton>(*sheet, u"switchAccount"_s));
        QMessageBox *alert = sheet->switchAlert();
        QVERIFY(alert && alert->isVisible());
        // While the alert is up the user is still signed in. Only the confirm button signs out.
        QVERIFY(session.auth.isLoggedIn());
        auto *confirm = child<QPushButton>(*alert, u"confirm"_s);
        // The confirm button carries the destructive role, which sets it apart from Cancel in the
        // alert.
        QCOMPARE(alert->buttonRole(confirm), QMessageBox::DestructiveRole);
        click(confirm);
    } else {
        // No question asked.
        click(child<QAbstractButton>(*sheet, u"signOut"_s));
    }

    // Once the keyring has deleted the token.
    QTRY_VERIFY(!session.auth.isLoggedIn());
    QVERIFY(!session.auth.currentUser());
    QVERIFY(!window.isShowingMainView());
    QVERIFY(qobject_cast<LoginView *>(window.centralWidget()));
    QTRY_VERIFY(!sheet);
    QVERIFY(!window.accountSheet());
    // The stored token itself is gone, not just the in-memory login state.
    QVERIFY(!await(m_tokens.read()).has_value());
    // Nothing is revoked on the server, and nothing else is cleared.
    QVERIFY(session.server.requests().isEmpty());
    QVERIFY(AppSettings::shared().hasCompletedSetup());
    QVERIFY(!AppSettings::shared().autoSummarize());
}

// Dismisses the switch alert twice, once with Return and once with Esc. After each dismissal the
// alert must be deleted and the session, the sheet and the stored token must be unchanged.
void TestAccountSheet::cancelInTheSwitchAlertChangesNothing()
{
    AccountSession session(m_tokens);
    signIn(session);
    AccountView sheet(session.auth, session.api);
    sheet.show();

    // Return chooses Cancel as the default button, and Esc does too.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // The alert is reopened in each round, because dismissing it deletes it.
        click(child<QAbstractButton>(sheet, u"switchAccount"_s));
        // A QPointer, so the QTRY below can see the alert being deleted after the key press.
        QPointer<QMessageBox> alert = sheet.switchAlert();
        QVERIFY(alert && alert->isVisible());
        QCOMPARE(alert->windowModality(), Qt::WindowModal);
        QCOMPARE(alert->text(), u"Switch Account?"_s);
        QCOMPARE(alert->informativeText(), u"You will be signed out and can log in with a different account."_s);
        // Cancel is the default button, which is why Return dismisses the alert rather than
        // signing out.
        QCOMPARE(alert->defaultButton(), child<QPushButton>(*alert, u"cancel"_s));
        // "&&" draws one ampersand and marks no mnemonic.
        QCOMPARE(child<QPushButton>(*alert, u"confirm"_s)->text(), u"Sign Out && Switch"_s);
        // The key goes to the alert itself, as it would when the alert holds focus.
        QTest::keyClick(alert, key);
        QTRY_VERIFY(!alert);

        QVERIFY(session.auth.isLoggedIn());
        QVERIFY(sheet.isVisible());
        QCOMPARE(child<PlainLabel>(sheet, u"name"_s)->text(), u"Ada"_s);
        QVERIFY(await(m_tokens.read()).has_value());
    }
}

// One row per nested sheet: the account sheet's control that opens it, and the fixed size that
// sheet must have.
void TestAccountSheet::nestedSheetsStandOverTheAccountSheet_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QSize>("size");
    QTest::newRow("profile") << u"editProfile"_s << EditProfileView::sheetSize;
    QTest::newRow("password") << u"changePassword"_s << ChangePasswordView::sheetSize;
    QTest::newRow("legal") << u"legal"_s << LegalView::sheetSize;
}

// Opens each nested sheet twice, typing into its fields and closing it in between, to check
// parenting, modality and size, and that every presentation starts fresh.
void TestAccountSheet::nestedSheetsStandOverTheAccountSheet()
{
    QFETCH(QString, control);
    QFETCH(QSize, size);

    ShownAccount shown(m_tokens);
    // Binds the ShownAccount members by reference, so session and account name the members
    // themselves and not copies.
    auto &[session, account] = shown;

    // Two rounds, because only the second can show that text typed in the first did not survive
    // the close.
    for (int round = 0; round < 2; ++round) {
        click(child<QAbstractButton>(account, control));
        QPointer<QDialog> sheet = nestedSheet(account, control);
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->parentWidget(), &account);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->size(), size);
        // Each presentation starts afresh: nothing typed in the last one is left.
        for (FieldEdit *field : sheet->findChildren<FieldEdit *>()) {
            // The name field comes pre-filled with the signed-in user's name; every other field
            // starts empty. Each field is then dirtied for the next round.
            QCOMPARE(field->text(), field->objectName() == u"name"_s ? u"Ada"_s : QString());
            field->setText(u"typed"_s);
        }
        // The legal sheet opens on the imprint. Choosing terms here means the next round's imprint
        // check proves the selection was reset.
        if (auto *legal = qobject_cast<LegalView *>(sheet.data())) {
            QCOMPARE(legal->selectedSection(), LegalView::LegalSection::imprint);
            click(child<QAbstractButton>(*legal, u"terms"_s));
        }

        click(child<QAbstractButton>(*sheet, u"close"_s));
        QTRY_VERIFY(!sheet);
        // Once the sheet is deleted, the account's accessor for it returns null.
        QVERIFY(!nestedSheet(account, control));
        QVERIFY(account.isVisible());
        QCOMPARE(child<PlainLabel>(account, u"name"_s)->text(), u"Ada"_s);
    }
    // Opening, typing into and closing sheets must never send a profile or password request.
    QCOMPARE(session.requestsTo(kProfilePath) + session.requestsTo(kPasswordPath), 0);
}

// The rows show which blanks count as empty. Spaces, tabs, a no-break space and an em space are
// all blank, but a lone line break counts as content and enables Save.
void TestAccountSheet::profileSaveRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blanks only") << u"   "_s << false;
    QTest::newRow("tabs and no-break spaces") << u"\t\u00a0\u2003"_s << false;
    QTest::newRow("a letter between blanks") << u"  a  "_s << true;
    // Only spaces and tabs are trimmed.
    QTest::newRow("a line break") << u"\n"_s << true;
}

// Checks the rule twice: through the static canSave, and through the Save button of a sheet that
// has no current user.
void TestAccountSheet::profileSaveRule()
{
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    QCOMPARE(EditProfileView::canSave(name), enabled);

    AccountSession session(m_tokens);
    // No sign-in happens here, so the sheet has no profile to pre-fill.
    EditProfileView sheet(session.auth, session.api);
    sheet.show();
    // No current user: both start empty and Save is off.
    QCOMPARE(child<FieldEdit>(sheet, u"name"_s)->text(), QString());
    QCOMPARE(child<PlainLabel>(sheet, u"email"_s)->text(), QString());
    auto *save = child<PrimaryButton>(sheet, u"save"_s);
    QVERIFY(!save->isEnabled());
    // Setting the text has to update Save's enabled state on its own, with no other event
    // involved.
    child<FieldEdit>(sheet, u"name"_s)->setText(name);
    QCOMPARE(save->isEnabled(), enabled);
    // A disabled Save looks like an enabled one.
    QVERIFY(!save->isDimmed());
}

// Saves a padded name through the profile sheet opened from the account sheet. Checks the busy
// state, the success line, the trimmed request body, the stored profile and the account card
// beneath, then saves the same name a second time.
void TestAccountSheet::profileSaveStoresTheReturnedProfile()
{
    ShownAccount shown(m_tokens);
    auto &[session, account] = shown;
    click(child<TextButton>(account, u"editProfile"_s));
    EditProfileView *sheet = account.profileSheet();
    QVERIFY(sheet);
    auto *field = child<FieldEdit>(*sheet, u"name"_s);
    auto *save = child<PrimaryButton>(*sheet, u"save"_s);
    auto *error = child<PlainLabel>(*sheet, u"error"_s);
    auto *success = child<SymbolLabel>(*sheet, u"success"_s);
    QCOMPARE(field->text(), u"Ada"_s);
    QCOMPARE(child<PlainLabel>(*sheet, u"email"_s)->text(), kEmail);

    // Delays the scripted answer to the profile PUT by 300 ms, so the busy state can be checked
    // before the answer arrives.
    session.server.script("PUT", kProfilePath, {.status = 0, .delayMs = 300});
    // Selects everything first, so the typed characters replace the pre-filled name instead of
    // being appended to it.
    field->selectAll();
    QTest::keyClicks(field, u"  grace hopper  "_s);
    click(save);
    // The busy and spinning state starts synchronously inside the click handler, before any
    // answer.
    QVERIFY(save->isBusy());
    QVERIFY(save->isSpinning());
    QVERIFY(!save->isEnabled());
    QVERIFY(error->isHidden() && success->isHidden());

    QTRY_VERIFY_WITH_TIMEOUT(success->isVisible(), 10000);
    QCOMPARE(success->text(), u"Profile updated"_s);
    QVERIFY(error->isHidden());
    QVERIFY(!save->isBusy());
    QVERIFY(save->isEnabled());
    // The body holds the name with its surrounding spaces trimmed, even though the field kept
    // them. For example, two leading and two trailing spaces around the name are not sent.
    QCOMPARE(session.server.requests().constLast().jsonBody(), (QJsonObject{{u"name"_s, u"grace hopper"_s}}));
    // The session holds what the backend returned; the field keeps what was typed.
    QCOMPARE(session.auth.currentUser()->name, u"grace hopper"_s);
    QCOMPARE(field->text(), u"  grace hopper  "_s);
    // The account sheet beneath follows at once, and the sheet stays open.
    QCOMPARE(child<PlainLabel>(account, u"name"_s)->text(), u"grace hopper"_s);
    QCOMPARE(child<PlainLabel>(account, u"avatar"_s)->text(), u"G"_s);
    QVERIFY(sheet->isVisible());

    // The unchanged name can be saved again.
    session.server.script("PUT", kProfilePath, {.status = 0, .delayMs = 300});
    click(save);
    // Clicking Save again hides the previous success line at once, before the new answer arrives.
    QVERIFY(success->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(success->isVisible(), 10000);
    // Both saves reached the backend, even though the name did not change between them.
    QCOMPARE(session.requestsTo(kProfilePath), 2);
}

// A 400 answer must show the server's error text as plain text, keep the field and Save usable,
// and leave the stored profile untouched.
void TestAccountSheet::profileRefusalShowsTheServersText()
{
    AccountSession session(m_tokens);
    signIn(session);
    EditProfileView sheet(session.auth, session.api);
    sheet.show();
    auto *field = child<FieldEdit>(sheet, u"name"_s);
    auto *save = child<PrimaryButton>(sheet, u"save"_s);
    auto *error = child<PlainLabel>(sheet, u"error"_s);
    auto *success = child<SymbolLabel>(sheet, u"success"_s);

    // The error text contains markup tags. The label must show them literally rather than render
    // them.
    session.server.script("PUT", kProfilePath, {.status = 400, .body = R"({"error":"<b>Name</b> too long"})"});
    field->setText(u"Grace"_s);
    click(save);
    QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 10000);
    QCOMPARE(error->text(), u"<b>Name</b> too long"_s);
    QCOMPARE(error->textFormat(), Qt::PlainText);
    QVERIFY(success->isHidden());
    QCOMPARE(field->text(), u"Grace"_s);
    QVERIFY(save->isEnabled());
    // A refused save leaves the session's profile as it was before.
    QCOMPARE(session.auth.currentUser()->name, u"Ada"_s);

    // Editing keeps the caption; the next save clears it and succeeds.
    QTest::keyClicks(field, u"!"_s);
    QVERIFY(error->isVisible());
    // With the script removed, the next PUT is answered normally and succeeds.
    session.server.clearScripts();
    click(save);
    // Clicking Save hides the error caption immediately, not only when the next answer comes.
    QVERIFY(error->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(success->isVisible(), 10000);
    QVERIFY(error->isHidden());
    QCOMPARE(session.auth.currentUser()->name, u"Grace!"_s);
}

// Three things that can happen while a delayed profile answer is still in flight, each with the
// name expected on the session once it lands. An empty expected name means no user at all.
void TestAccountSheet::lateProfileAnswerStaysWithItsSession_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("expectedName");
    QTest::newRow("still signed in, sheet closed") << u"close"_s << u"Grace"_s;
    QTest::newRow("signed out") << u"signOut"_s << QString();
    QTest::newRow("signed in as somebody else") << u"other"_s << u"Bo"_s;
}

// Starts a save whose answer is delayed by 500 ms, then closes the sheet, signs out, or signs in
// as another user before that answer arrives.
void TestAccountSheet::lateProfileAnswerStaysWithItsSession()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, expectedName);

    AccountSession session(m_tokens);
    // Adds a second user to the server, so the "other" row can sign in as someone else.
    session.server.addUser(u"bo@example.com"_s, u"bo-secret"_s, u"Bo"_s);
    signIn(session);
    // Created on the heap and deleted on close, with a QPointer so the close branch can see the
    // deletion.
    QPointer<EditProfileView> sheet = new EditProfileView(session.auth, session.api);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    // The 500 ms delay gives the test time to close the sheet or change the session before the
    // answer arrives.
    session.server.script("PUT", kProfilePath, {.status = 0, .delayMs = 500});
    child<FieldEdit>(*sheet, u"name"_s)->setText(u"Grace"_s);
    auto *save = child<PrimaryButton>(*sheet, u"save"_s);
    click(save);
    QVERIFY(save->isBusy());

    // Closing the sheet does not drop the answer. It is still applied to the session that sent the
    // request, after the sheet has been deleted.
    if (meanwhile == u"close"_s) {
        sheet->reject();
        QTRY_VERIFY(!sheet);
        QTRY_COMPARE_WITH_TIMEOUT(session.auth.currentUser()->name, u"Grace"_s, 10000);
        return;
    }
    // The sign-out is awaited in full before the answer can arrive.
    await(session.auth.logout());
    if (meanwhile == u"other"_s)
        signIn(session, u"bo@example.com"_s, u"bo-secret"_s);
    // The sheet stays up here only to tell when the answer has come.
    QTRY_VERIFY_WITH_TIMEOUT(!save->isBusy(), 10000);
    // Exactly one request was sent, whatever happened to the session in the meantime.
    QCOMPARE(session.requestsTo(kProfilePath), 1);
    // Signed out: the late answer does not bring a user back. Signed in as the other user: that
    // user keeps their own name.
    if (expectedName.isEmpty())
        QVERIFY(!session.auth.currentUser());
    else
        QCOMPARE(session.auth.currentUser()->name, expectedName);
    // The sheet was never closed in these branches, so it is deleted here through the QPointer's
    // raw pointer.
    delete sheet;
}

// The rows fix the order and the units of the checks. A mismatch is reported before a short
// length, and comparison is case-sensitive. Length is counted in user-perceived characters: five
// emoji are ten UTF-16 units and are still too short, while six blanks pass. The last two rows use
// the German messages.
void TestAccountSheet::passwordChecksComeInOrder_data()
{
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("german");
    QTest::addColumn<QString>("message");

    const QString mismatch = u"Passwords do not match."_s;
    const QString tooShort = u"At least 6 characters."_s;
    QTest::newRow("differ, both short: mismatch first") << u"abc"_s << u"abd"_s << false << mismatch;
    QTest::newRow("differ in case") << u"secret"_s << u"Secret"_s << false << mismatch;
    QTest::newRow("five characters") << u"secre"_s << u"secre"_s << false << tooShort;
    // Ten UTF-16 units each, five characters as users see them.
    QTest::newRow("five emoji") << u"😀😀😀😀😀"_s << u"😀😀😀😀😀"_s << false << tooShort;
    QTest::newRow("five accented letters")
        << u"e\u0301e\u0301e\u0301e\u0301e\u0301"_s << u"e\u0301e\u0301e\u0301e\u0301e\u0301"_s << false << tooShort;
    QTest::newRow("six characters are sent") << u"secret"_s << u"secret"_s << false << QString();
    QTest::newRow("six emoji are sent") << u"😀😀😀😀😀😀"_s << u"😀😀😀😀😀😀"_s << false << QString();
    QTest::newRow("six blanks are sent") << u"      "_s << u"      "_s << false << QString();
    QTest::newRow("German mismatch") << u"abc"_s << u"abd"_s << true << u"Passwörter stimmen nicht überein."_s;
    QTest::newRow("German too short") << u"abc"_s << u"abc"_s << true << u"Mindestens 6 Zeichen."_s;
}

// A refused row must show its message without sending anything. An accepted row is sent and then
// refused by the server because the current password is wrong.
void TestAccountSheet::passwordChecksComeInOrder()
{
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(bool, german);
    QFETCH(QString, message);

    // The language is switched before the sheet is built, so its texts are German from the start.
    if (german)
        AppSettings::shared().setAppLanguage(AppLanguage::german);
    AccountSession session(m_tokens);
    signIn(session);
    ChangePasswordView sheet(session.api);
    sheet.show();
    auto *error = child<PlainLabel>(sheet, u"error"_s);
    // The current password is deliberately wrong, so any request that does go out is refused, and
    // the account's password never changes across the rows.
    child<FieldEdit>(sheet, u"currentPassword"_s)->setText(u"not the password"_s);
    child<FieldEdit>(sheet, u"newPassword"_s)->setText(newPassword);
    child<FieldEdit>(sheet, u"confirmPassword"_s)->setText(confirmation);
    click(child<PrimaryButton>(sheet, u"change"_s));

    if (!message.isEmpty()) {
        // Refused on the spot: nothing is sent, the fields keep their texts.
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), message);
        QVERIFY(!child<PrimaryButton>(sheet, u"change"_s)->isBusy());
        QCOMPARE(child<FieldEdit>(sheet, u"newPassword"_s)->text(), newPassword);
        QCOMPARE(session.requestsTo(kPasswordPath), 0);
        return;
    }
    // Sent exactly as typed; the stand-in refuses the current password.
    QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 10000);
    QCOMPARE(error->text(), u"Current password is incorrect"_s);
    QCOMPARE(session.requestsTo(kPasswordPath), 1);
    QCOMPARE(session.server.requests().constLast().jsonBody(),
             (QJsonObject{{u"current_password"_s, u"not the password"_s}, {u"new_password"_s, newPassword}}));
}

// A successful change clears all three fields and their undo history, shows the success line,
// updates the server-side password, and leaves the session and its token as they were.
void TestAccountSheet::passwordChangeSucceedsAndKeepsTheSession()
{
    AccountSession session(m_tokens);
    signIn(session);
    ChangePasswordView sheet(session.api);
    sheet.show();
    auto *current = child<FieldEdit>(sheet, u"currentPassword"_s);
    auto *next = child<FieldEdit>(sheet, u"newPassword"_s);
    auto *confirm = child<FieldEdit>(sheet, u"confirmPassword"_s);
    auto *button = child<PrimaryButton>(sheet, u"change"_s);
    auto *error = child<PlainLabel>(sheet, u"error"_s);
    auto *success = child<SymbolLabel>(sheet, u"success"_s);
    // With every field empty, the change button starts disabled.
    QVERIFY(!button->isEnabled());

    // The answer to the password PUT is delayed by 300 ms, so the busy state and typing during the
    // request can both be observed.
    session.server.script("PUT", kPasswordPath, {.status = 0, .delayMs = 300});
    QTest::keyClicks(current, kPassword);
    QTest::keyClicks(next, u"n3w secret"_s);
    QTest::keyClicks(confirm, u"n3w secret"_s);
    QVERIFY(button->isEnabled());
    click(button);
    QVERIFY(button->isBusy());
    QVERIFY(!button->isEnabled());
    QVERIFY(error->isHidden() && success->isHidden());
    // Typed while the request runs: not what was sent, and emptied all the same.
    QTest::keyClicks(next, u"x"_s);

    QTRY_VERIFY_WITH_TIMEOUT(success->isVisible(), 10000);
    QCOMPARE(success->text(), u"Password changed"_s);
    QVERIFY(error->isHidden());
    // Clearing the fields must also drop their undo history. An undo step would bring the typed
    // password back.
    for (FieldEdit *field : {current, next, confirm}) {
        QCOMPARE(field->text(), QString());
        // Nothing to bring the password back with.
        QVERIFY(!field->isUndoAvailable());
    }
    QVERIFY(!button->isEnabled());
    QVERIFY(!button->isBusy());
    // The server now accepts the new password for the signed-in user.
    QVERIFY(session.server.checkPassword(session.adaId, u"n3w secret"_s));
    // The session stays as it was: signed in, its token kept.
    QVERIFY(session.auth.isLoggedIn());
    QVERIFY(await(m_tokens.read()).has_value());
    QVERIFY(sheet.isVisible());

    // A failed check later leaves the success line beside its caption.
    next->setText(u"abcdef"_s);
    confirm->setText(u"abcdeg"_s);
    current->setText(u"n3w secret"_s);
    click(button);
    QVERIFY(error->isVisible());
    QVERIFY(success->isVisible());
}

// A wrong current password shows the server's message, keeps every field's text and the button
// enabled, and leaves both the password and the session unchanged.
void TestAccountSheet::wrongCurrentPasswordShowsTheServersMessage()
{
    AccountSession session(m_tokens);
    signIn(session);
    ChangePasswordView sheet(session.api);
    sheet.show();
    const QStringList typed{u"wrong"_s, u"n3w secret"_s, u"n3w secret"_s};
    const QStringList names{u"currentPassword"_s, u"newPassword"_s, u"confirmPassword"_s};
    // The two lists pair each field name with its text by index.
    for (qsizetype i = 0; i < names.size(); ++i)
        child<FieldEdit>(sheet, names[i])->setText(typed[i]);
    click(child<PrimaryButton>(sheet, u"change"_s));

    auto *error = child<PlainLabel>(sheet, u"error"_s);
    QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 10000);
    QCOMPARE(error->text(), u"Current password is incorrect"_s);
    QVERIFY(child<SymbolLabel>(sheet, u"success"_s)->isHidden());
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(child<FieldEdit>(sheet, names[i])->text(), typed[i]);
    QVERIFY(child<PrimaryButton>(sheet, u"change"_s)->isEnabled());
    QVERIFY(session.server.checkPassword(session.adaId, kPassword));
    QVERIFY(session.auth.isLoggedIn());
}

// Each password field masks its text, leaves the clipboard untouched on copy and cut, disables
// those actions in its context menu, and cannot be dragged from.
void TestAccountSheet::passwordFieldsShowDotsAndGiveNothingAway()
{
    AccountSession session(m_tokens);
    ChangePasswordView sheet(session.api);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QClipboard *clipboard = QApplication::clipboard();
    for (const QString &name : {u"currentPassword"_s, u"newPassword"_s, u"confirmPassword"_s}) {
        auto *field = child<FieldEdit>(sheet, name);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QVERIFY(field->text().isEmpty());
        field->setFocus();
        QTest::keyClicks(field, u"s3cret pass"_s);
        QCOMPARE(field->text(), u"s3cret pass"_s);
        // The clipboard is reset for each field, so a copy that slipped through would show up as
        // changed text.
        clipboard->setText(u"before"_s);
        field->selectAll();
        QTest::keySequence(field, QKeySequence::Copy);
        QCOMPARE(clipboard->text(), u"before"_s);
        QTest::keySequence(field, QKeySequence::Cut);
        QCOMPARE(clipboard->text(), u"before"_s);
        // The standard context menu belongs to the caller, so unique_ptr deletes it at the end of
        // each pass.
        const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
        for (QAction *action : menu->actions()) {
            // Matches the standard line-edit menu's actions by their object names, and checks only
            // the copy and cut entries.
            if (action->objectName() == u"edit-copy"_s || action->objectName() == u"edit-cut"_s)
                QVERIFY2(!action->isEnabled(), qPrintable(name + u' ' + action->objectName()));
        }
        QVERIFY(!field->dragEnabled());
    }
}

// Fills both sheets so their buttons are enabled, then presses Return and Enter in every field.
// Neither sheet may start a request, show an error, or close.
void TestAccountSheet::returnSubmitsNothing()
{
    AccountSession session(m_tokens);
    signIn(session);
    EditProfileView profile(session.auth, session.api);
    profile.show();
    ChangePasswordView password(session.api);
    password.show();
    child<FieldEdit>(profile, u"name"_s)->setText(u"Grace"_s);
    for (const QString &name : {u"currentPassword"_s, u"newPassword"_s, u"confirmPassword"_s})
        child<FieldEdit>(password, name)->setText(u"secret"_s);

    // The same checks run on both sheets through their QDialog base.
    for (QDialog *sheet : {static_cast<QDialog *>(&profile), static_cast<QDialog *>(&password)}) {
        // A dialog makes push buttons default buttons; these sheets must have none.
        QVERIFY(sheet->findChildren<QPushButton *>().isEmpty());
        // Each sheet has exactly one action button, found here by its type.
        auto *button = sheet->findChild<PrimaryButton *>();
        QVERIFY(button->isEnabled());
        for (FieldEdit *field : sheet->findChildren<FieldEdit *>()) {
            // Both the main Return key and the keypad Enter key are tried.
            QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClick(field, Qt::Key_Enter);
        }
        // A save or change would have started at once.
        QVERIFY(!button->isBusy());
        QVERIFY(child<PlainLabel>(*sheet, u"error"_s)->isHidden());
        QVERIFY(sheet->isVisible());
    }
    QCOMPARE(session.requestsTo(kProfilePath) + session.requestsTo(kPasswordPath), 0);
}

// Walks the legal tabs in a fixed sequence and checks the selection, the heading, the checked
// state of each tab, and where the document is scrolled after each switch.
void TestAccountSheet::legalTabsChooseTheDocumentFromItsTop()
{
    LegalView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.size(), LegalView::sheetSize);
    QScrollArea *content = view.contentArea();
    // Looked up again on every call, because the content widget may change when another document
    // is chosen.
    const auto heading = [&] { return child<PlainLabel>(*content->widget(), u"heading"_s)->text(); };
    QCOMPARE(view.selectedSection(), LegalView::LegalSection::imprint);
    QVERIFY(child<QAbstractButton>(view, u"imprint"_s)->isChecked());
    QCOMPARE(heading(), u"Imprint"_s);

    // The sequence switches documents and also re-chooses the current one: privacy twice in a row,
    // then away to terms and back.
    const struct
    {
        QString tab;
        LegalView::LegalSection section;
        QString heading;
    } visits[] = {{u"privacy"_s, LegalView::LegalSection::privacy, u"Privacy Policy"_s},
                  {u"privacy"_s, LegalView::LegalSection::privacy, u"Privacy Policy"_s},
                  {u"terms"_s, LegalView::LegalSection::terms, u"Terms of Service"_s},
                  {u"privacy"_s, LegalView::LegalSection::privacy, u"Privacy Policy"_s},
                  {u"imprint"_s, LegalView::LegalSection::imprint, u"Imprint"_s}};
    QScrollBar *bar = content->verticalScrollBar();
    // Tracks the document on screen before each click, starting from the imprint the view opens
    // on.
    LegalView::LegalSection shown = LegalView::LegalSection::imprint;
    for (const auto &visit : visits) {
        // The privacy policy is longer than the sheet: shown whole, it scrolls; read to its end.
        if (shown == LegalView::LegalSection::privacy)
            QTRY_VERIFY(bar->maximum() > 0);
        // Scrolls to the bottom before each click, so that a jump back to the top can be observed.
        bar->setValue(bar->maximum());
        const int before = bar->value();
        click(child<QAbstractButton>(view, visit.tab));
        QCOMPARE(view.selectedSection(), visit.section);
        QCOMPARE(heading(), visit.heading);
        // Exactly one tab is checked, the one just chosen. Tabs are found by each section's raw
        // value.
        for (LegalView::LegalSection section : LegalView::allSections())
            QCOMPARE(child<QAbstractButton>(view, LegalView::rawValue(section))->isChecked(), section == visit.section);
        // Another document opens at its top; the tab already chosen changes nothing.
        QCOMPARE(bar->value(), visit.section == shown ? before : 0);
        shown = visit.section;
    }
    // The document column never grows wider than the viewport.
    QVERIFY(content->widget()->width() <= content->viewport()->width());
}

// Parses a small source inline. '# ' starts a heading and '## ' a subheading. A known {key} is
// replaced, while an unknown one is left exactly as written. The lines between two headings, inner
// blank line included, form one paragraph; blank lines right after a heading or at the end are
// dropped.
void TestAccountSheet::legalDocumentSourceParses()
{
    const QString source = u"# Title\n"
                           "Line one of {who}\n"
                           "\n"
                           "- after an empty line, {unknown}\n"
                           "\n"
                           "## 1. Part\n"
                           "\n"
                           "Only text\n"
                           "\n"_s;
    using Block = LegalDocument::Block;
    using Style = LegalDocument::Style;
    const QList<Block> expected{{Style::heading, u"Title"_s},
                                {Style::paragraph, u"Line one of ACME GmbH\n\n- after an empty line, {unknown}"_s},
                                {Style::subheading, u"1. Part"_s},
                                {Style::paragraph, u"Only text"_s}};
    QCOMPARE(LegalDocument::parse(source, {{u"who"_s, u"ACME GmbH"_s}}), expected);

    // Lines starting with '#' are skipped, as are lines with no '='. The split happens at the
    // first '=' only, and key and value are both trimmed, so the later '=' stays in the value.
    const QHash<QString, QString> details = LegalDocument::parseDetails(u"# a comment = not a key\n"
                                                                        " name = ACME = GmbH \n"
                                                                        "\n"
                                                                        "no equals sign\n"_s);
    QCOMPARE(details, (QHash<QString, QString>{{u"name"_s, u"ACME = GmbH"_s}}));
    // A document name containing a parent-directory step loads nothing.
    QVERIFY(LegalDocument::load(u"../operator"_s, AppLanguage::english).isEmpty());
}

// For every language and document: each placeholder must name an existing operator detail, the
// first block must be a heading, no forbidden phrase may appear, and subheadings must be numbered.
// Required facts are also checked per language. Every detail must be used somewhere.
void TestAccountSheet::legalTextsSayWhereDataGoes()
{
    const QHash<QString, QString> details = LegalDocument::operatorDetails();
    QVERIFY(!details.isEmpty());
    // Starts with every detail key and removes each one a document uses. Whatever is left at the
    // end was never referenced.
    QSet<QString> unusedKeys(details.keyBegin(), details.keyEnd());
    // A key is a run of ASCII letters in braces, captured without the braces.
    static const QRegularExpression key(u"\\{([A-Za-z]+)\\}"_s);
    // Statements about this application that it must never make again.
    static const QRegularExpression untrue(u"\\bTMG\\b|macOS|\\bMac\\b|Apple|encrypt|verschlüssel|ec\\.europa\\.eu|"
                                           "/odr|never leave|verlassen nie"_s,
                                           QRegularExpression::CaseInsensitiveOption);

    for (AppLanguage language : allAppLanguages) {
        QHash<QString, QList<LegalDocument::Block>> documents;
        for (const QString &name : {u"imprint"_s, u"privacy"_s, u"terms"_s}) {
            // The raw source is read so that placeholders are still visible here. The loaded
            // blocks below already have them replaced.
            const QString source = LegalDocument::readResource(LegalDocument::sourcePath(name, language));
            for (const QRegularExpressionMatch &match : key.globalMatch(source)) {
                QVERIFY2(details.contains(match.captured(1)), qPrintable(name + u": "_s + match.captured()));
                unusedKeys.remove(match.captured(1));
            }
            const QList<LegalDocument::Block> blocks = LegalDocument::load(name, language);
            QVERIFY2(!blocks.isEmpty() && blocks.first().style == LegalDocument::Style::heading, qPrintable(name));
            // The forbidden-phrase pattern is matched against the substituted text, so inserted
            // operator details are checked as well.
            const QRegularExpressionMatch wrong = untrue.match(joined(blocks));
            QVERIFY2(!wrong.hasMatch(), qPrintable(name + u": "_s + wrong.captured()));
            // Subheadings of the policy and the terms are numbered from 1.
            if (name != u"imprint"_s) {
                // Subheadings must run 1, 2, 3 and so on, each followed by a dot and a space, and
                // there must be exactly six of them.
                int number = 0;
                for (const LegalDocument::Block &block : blocks)
                    if (block.style == LegalDocument::Style::subheading)
                        QVERIFY2(block.text.startsWith(QString::number(++number) + u". "_s), qPrintable(block.text));
                QCOMPARE(number, 6);
            }
            documents.insert(name, blocks);
        }

        // Where transcripts go, and that summaries are automatic unless switched off.
        const QString privacy = joined(documents.value(u"privacy"_s));
        const bool de = language == AppLanguage::german;
        // Fixed phrases the privacy text must contain in each language, including the settings
        // file path and the fact that summaries are automatic.
        const QStringList facts = de
            ? QStringList{u"sendet Vantrell das Transkript der Aufnahme zusammen mit der Sprache der Oberfläche an "
                          "unsere Server"_s,
                          u"Zusammenfassungen entstehen nach jeder Transkription automatisch"_s,
                          u"~/.config/Vantrell/Vantrell.conf"_s,
                          u"Schlüsselbund"_s,
                          u"pocketsphinx"_s,
                          u"bcrypt-Hash"_s}
            : QStringList{u"Vantrell sends the transcript of the recording together with the interface language to "
                          "our servers"_s,
                          u"Summaries are created automatically after every transcription"_s,
                          u"~/.config/Vantrell/Vantrell.conf"_s,
                          u"keyring"_s,
                          u"pocketsphinx"_s,
                          u"bcrypt hashes"_s};
        for (const QString &fact : facts)
            QVERIFY2(privacy.contains(fact), qPrintable(fact));
        QVERIFY(joined(documents.value(u"imprint"_s)).contains(u"§ 5 DDG"_s));
    }
    QVERIFY2(unusedKeys.isEmpty(), qPrintable(QStringList(unusedKeys.begin(), unusedKeys.end()).join(u", ")));

    // The operator's own lines read the same in both languages.
    const auto paragraphs = [](const QString &name, AppLanguage language, std::initializer_list<int> indexes) {
        const QList<LegalDocument::Block> blocks = LegalDocument::load(name, language);
        QStringList out;
        for (int i : indexes)
            out << blocks.value(i).text;
        return out;
    };
    // The compared block indexes are the same in both languages, so the two documents must keep
    // those blocks in the same positions.
    QCOMPARE(paragraphs(u"imprint"_s, AppLanguage::german, {3, 5, 9}),
             paragraphs(u"imprint"_s, AppLanguage::english, {3, 5, 9}));
    QCOMPARE(paragraphs(u"privacy"_s, AppLanguage::german, {2}), paragraphs(u"privacy"_s, AppLanguage::english, {2}));
}

// Builds every sheet and the alert in German, reads each visible text, then switches to English
// with everything still open and reads them again.
void TestAccountSheet::textsFollowTheLanguage()
{
    // German is set before anything is built, so construction itself must produce German texts.
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    ShownAccount shown(m_tokens);
    auto &[session, account] = shown;
    click(child<QAbstractButton>(account, u"switchAccount"_s));
    QMessageBox *alert = account.switchAlert();
    EditProfileView profile(session.auth, session.api);
    ChangePasswordView password(session.api);
    LegalView legal;

    // Reads every text afresh on each call, so the second call shows what changed after the
    // switch.
    const auto texts = [&] {
        QStringList out{title(account),
                        child<TextButton>(account, u"editProfile"_s)->text(),
                        child<QAbstractButton>(account, u"changePassword"_s)->text(),
                        child<QAbstractButton>(account, u"switchAccount"_s)->text(),
                        child<QAbstractButton>(account, u"legal"_s)->text(),
                        child<QAbstractButton>(account, u"signOut"_s)->text(),
                        child<PlainLabel>(account, u"version"_s)->text(),
                        alert->text(),
                        alert->informativeText(),
                        child<QPushButton>(*alert, u"cancel"_s)->text(),
                        child<QPushButton>(*alert, u"confirm"_s)->text(),
                        title(profile),
                        child<FieldEdit>(profile, u"name"_s)->placeholderText(),
                        child<SymbolLabel>(profile, u"success"_s)->text(),
                        child<PrimaryButton>(profile, u"save"_s)->text(),
                        title(password),
                        child<FieldEdit>(password, u"currentPassword"_s)->placeholderText(),
                        child<FieldEdit>(password, u"newPassword"_s)->placeholderText(),
                        child<FieldEdit>(password, u"confirmPassword"_s)->placeholderText(),
                        child<SymbolLabel>(password, u"success"_s)->text(),
                        child<PrimaryButton>(password, u"change"_s)->text(),
                        title(legal)};
        // One text per legal tab, in the order allSections gives, then the heading of the document
        // that is shown.
        for (LegalView::LegalSection section : LegalView::allSections())
            out << child<QAbstractButton>(legal, LegalView::rawValue(section))->text();
        out << child<PlainLabel>(*legal.contentArea()->widget(), u"heading"_s)->text();
        return out;
    };

    QCOMPARE(texts(),
             (QStringList{u"Mein Konto"_s,
                          u"Profil bearbeiten"_s,
                          u"Passwort ändern"_s,
                          u"Konto wechseln"_s,
                          u"Rechtliches"_s,
                          u"Abmelden"_s,
                          u"Vantrell v1.0.0"_s,
                          u"Konto wechseln?"_s,
                          u"Du wirst abgemeldet und kannst dich mit einem anderen Konto anmelden."_s,
                          u"Abbrechen"_s,
                          u"Abmelden && wechseln"_s,
                          u"Profil bearbeiten"_s,
                          u"Dein Name"_s,
                          u"Profil aktualisiert"_s,
                          u"Speichern"_s,
                          u"Passwort ändern"_s,
                          u"Aktuelles Passwort"_s,
                          u"Neues Passwort"_s,
                          u"Passwort bestätigen"_s,
                          u"Passwort geändert"_s,
                          u"Passwort ändern"_s,
                          u"Rechtliches"_s,
                          u"Impressum"_s,
                          u"Datenschutz"_s,
                          u"AGB"_s,
                          u"Impressum"_s}));

    // Switched while everything is up: every text follows at once.
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    QCOMPARE(texts(),
             (QStringList{u"My Account"_s,
                          u"Edit Profile"_s,
                          u"Change Password"_s,
                          u"Switch Account"_s,
                          u"Legal"_s,
                          u"Sign Out"_s,
                          u"Vantrell v1.0.0"_s,
                          u"Switch Account?"_s,
                          u"You will be signed out and can log in with a different account."_s,
                          u"Cancel"_s,
                          u"Sign Out && Switch"_s,
                          u"Edit Profile"_s,
                          u"Your name"_s,
                          u"Profile updated"_s,
                          u"Save"_s,
                          u"Change Password"_s,
                          u"Current password"_s,
                          u"New password"_s,
                          u"Confirm password"_s,
                          u"Password changed"_s,
                          u"Change Password"_s,
                          u"Legal"_s,
                          u"Imprint"_s,
                          u"Privacy Policy"_s,
                          u"Terms of Service"_s,
                          u"Imprint"_s}));
}

// One row per sheet, each in English with the light look and in German with the dark look. An
// empty control means the account sheet itself. The list gives the expected Tab order by object
// name.
void TestAccountSheet::keyboardReadsEverySheet_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<Appearance>("appearance");
    const QList<std::tuple<const char *, QString, QStringList>> sheets{
        {"account",
         QString(),
         {u"close"_s, u"editProfile"_s, u"changePassword"_s, u"switchAccount"_s, u"legal"_s, u"signOut"_s}},
        {"profile", u"editProfile"_s, {u"close"_s, u"name"_s, u"save"_s}},
        {"password",
         u"changePassword"_s,
         {u"close"_s, u"currentPassword"_s, u"newPassword"_s, u"confirmPassword"_s, u"change"_s}},
        {"legal", u"legal"_s, {u"close"_s, u"imprint"_s, u"privacy"_s, u"terms"_s, u"content"_s}},
    };
    for (const auto &[name, control, order] : sheets) {
        QTest::addRow("%s, English, light", name) << control << order << AppLanguage::english << Appearance::light;
        QTest::addRow("%s, German, dark", name) << control << order << AppLanguage::german << Appearance::dark;
    }
}

void TestAccountSheet::keyboardReadsEverySheet()
{
    QFETCH(QString, control);
    QFETCH(QStringList, order);
    QFETCH(AppLanguage, language);
    QFETCH(Appearance, appearance);
    // Keeps the returned object alive in a local until the end of the test.
    const auto lightAfter = vantrell::test::languageAndLook(language, appearance);
    // A steady caret: a focused field shows it in every picture.
    QApplication::setCursorFlashTime(0);
    ShownAccount shown(m_tokens);
    auto &[session, account] = shown;
    // The account window must be active before any key press can move focus.
    account.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&account));

    QDialog *sheet = &account;
    if (!control.isEmpty()) {
        // Opened from the keyboard: Tab to the row, then Return, as Space would.
        auto *row = child<QAbstractButton>(account, control);
        // Presses Tab from whatever has focus, at most ten times, until the row is focused. Return
        // is then pressed on the row.
        for (int i = 0; i < 10 && QApplication::focusWidget() != row; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(row, Qt::Key_Return);
        sheet = nestedSheet(account, control);
        QVERIFY(sheet);
        // The nested sheet must become the active window, so the Tab-chain check runs inside it.
        QTRY_COMPARE(QApplication::activeWindow(), sheet);
        // The password's button takes part once there is something to change.
        for (FieldEdit *field : sheet->findChildren<FieldEdit *>())
            if (field->echoMode() == QLineEdit::Password)
                field->setText(u"secret"_s);
    }
    // The expected chain is resolved to widgets inside the sheet under test, so a missing name
    // stops the run.
    QList<QWidget *> expected;
    for (const QString &name : order)
        expected << child<QWidget>(*sheet, name);
    // Returns one line per fault it finds; an empty list means the chain matched.
    const QStringList faults = TabChain::verify(sheet, expected);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

    // Return on the close button closes the sheet, as Space does.
    QWidget *close = child<QWidget>(*sheet, u"close"_s);
    // Focus is given with the Tab reason, as if reached by keyboard, before Return is pressed.
    close->setFocus(Qt::TabFocusReason);
    QTest::keyClick(close, Qt::Key_Return);
    QTRY_VERIFY(!sheet->isVisible());
    // Walking the chain and closing the sheet sent no profile or password request.
    QCOMPARE(session.requestsTo(kProfilePath) + session.requestsTo(kPasswordPath), 0);
}

// All four combinations of the two languages and the two looks.
void TestAccountSheet::alertButtonsShowTheirFocus_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<Appearance>("appearance");
    for (AppLanguage language : {AppLanguage::english, AppLanguage::german}) {
        for (Appearance appearance : {Appearance::light, Appearance::dark})
            QTest::addRow("%s, %s", language == AppLanguage::english ? "English" : "German",
                          appearance == Appearance::light ? "light" : "dark")
                << language << appearance;
    }
}

// The alert's buttons are the style's: each shows a ring of its own outside its border, on the
// alert's window, where a tint of the border would barely differ from the border itself.
void TestAccountSheet::alertButtonsShowTheirFocus()
{
    QFETCH(AppLanguage, language);
    QFETCH(Appearance, appearance);
    // Keeps the returned object alive in a local until the end of the test.
    const auto lightAfter = vantrell::test::languageAndLook(language, appearance);
    ShownAccount shown(m_tokens);
    auto &[session, account] = shown;
    click(child<QAbstractButton>(account, u"switchAccount"_s));
    QMessageBox *alert = account.switchAlert();
    QVERIFY(alert);
    alert->activateWindow();
    // The alert must be the active window for its buttons to take keyboard focus.
    QVERIFY(QTest::qWaitForWindowActive(alert));
    // The focused button also becomes the alert's default, which Fusion tints.
    QStringList weak;
    // Each button's check returns an empty string when it passes. controlUnchanged is false here
    // because focus also changes the button itself.
    for (const QString &name : {u"cancel"_s, u"confirm"_s})
        weak << TabChain::ringFault(alert, child<QPushButton>(*alert, name), {.controlUnchanged = false});
    // Drops the empty results, so only real faults remain to be reported.
    weak.removeAll(QString());
    QVERIFY2(weak.isEmpty(), qPrintable(weak.join(u'\n')));
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestAccountSheet)
#include "tst_accountsheet.moc"
