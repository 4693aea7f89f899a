// The window on a screen smaller than it would like: run once on a 1280 x 720 screen and once on a
// 1600 x 1000 screen at twice the scale (800 x 500 in the window's own units). The session is kept
// in the test keyring.
#include "AwaitTask.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

#include "app/ContentView.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "ui/account/AccountView.h"
#include "ui/account/LoginView.h"
#include "ui/account/RegisterView.h"
#include "ui/admin/AdminView.h"
#include "ui/kit/ScreenRoom.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::await;
using vantrell::test::StandinServer;
using vantrell::test::TestEnvironment;

namespace {
const QString kAdmin = u"root@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;

// api is declared before auth, so it is built first and is already constructed when auth receives
// it; swapping the two declarations would hand auth an unbuilt APIService.
struct Session
{
    Session(const QString &baseURL, TokenStore &tokens) : api(baseURL, tokens), auth(api) {}
    APIService api;
    AuthService auth;
};

// Formats a rectangle for failure messages, e.g. QRect(0, 32, 1280, 688) gives "0,32 1280x688".
QString describe(const QRect &r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
}

class TestWindowSize : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fittedSize_data();
    void fittedSize();
    void windowFitsTheScreenItOpensOn();
    void sheetsFitTheScreen();

private:
    std::unique_ptr<StandinServer> m_server;
    // Every Session writes its login into this store; cleanupTestCase removes that entry again.
    TokenStore m_tokens;
};

void TestWindowSize::initTestCase()
{
    // Fails instead of skipping when the test services are not set up, so a bare run cannot pass
    // by testing nothing.
    QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
    m_server = std::make_unique<StandinServer>();
    // The user gets the admin role; both window cases sign in as this user and then wait for the
    // admin action to show.
    QVERIFY(m_server->addUser(kAdmin, kPassword, u"Root"_s, u"admin"_s) > 0);
}

void TestWindowSize::cleanupTestCase()
{
    // Awaited so the removal finishes before the test process ends.
    await(m_tokens.remove());
}

void TestWindowSize::fittedSize_data()
{
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QSize>("fitted");
    // The frame takes 8 horizontally and 34 vertically, e.g. 1280 x 720 leaves 1272 x 686, so a
    // wanted 1100 x 720 becomes 1100 x 686; a 4 x 4 area leaves negative room, which must come out
    // as 1 x 1.
    const QMargins frame(4, 30, 4, 4);
    QTest::newRow("room enough") << QSize(1100, 720) << QRect(0, 0, 1600, 1000) << frame << QSize(1100, 720);
    QTest::newRow("too tall") << QSize(1100, 720) << QRect(0, 0, 1280, 720) << frame << QSize(1100, 686);
    QTest::newRow("a panel takes room") << QSize(1100, 720) << QRect(0, 32, 1280, 688) << frame << QSize(1100, 654);
    QTest::newRow("scale 2 on 1600 x 1000") << QSize(960, 640) << QRect(0, 0, 800, 500) << frame << QSize(792, 466);
    QTest::newRow("no room at all") << QSize(960, 640) << QRect(0, 0, 4, 4) << frame << QSize(1, 1);
}

void TestWindowSize::fittedSize()
{
    QFETCH(QSize, wanted);
    QFETCH(QRect, available);
    QFETCH(QMargins, frame);
    QFETCH(QSize, fitted);
    QCOMPARE(ScreenRoom::fitted(wanted, available, frame), fitted);
}

// The window with its frame fits the screen's available area; where the signed-in view's minimum
// does not, it gives way, and the toolbar's buttons at the window's right stay on the screen.
void TestWindowSize::windowFitsTheScreenItOpensOn()
{
    TestEnvironment::reset();
    // Setup counts as done so no setup sheet opens over the window; sheetsFitTheScreen sets the
    // opposite to get that sheet.
    AppSettings::shared().setHasCompletedSetup(true);
    Session session(m_server->baseURL(), m_tokens);
    // Signed in before the window is built, so it opens on the signed-in view; the visible admin
    // action shows that this view is up.
    await(session.auth.login(kAdmin, kPassword));
    ContentView window(session.auth);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.adminAction()->isVisible());
    const QRect available = window.screen()->availableGeometry();
    const QMargins frame = window.windowHandle()->frameMargins();
    // Guard against a screen that is too large. On 1280 x 720 with a 34 high frame, 720 < 754
    // holds; on a large screen the checks below would pass without testing anything.
    QVERIFY2(
        available.width() < 1100 + frame.left() + frame.right()
            || available.height() < 720 + frame.top() + frame.bottom(),
        qPrintable(u"the screen %1 has room for the default size: run on a small screen"_s.arg(describe(available))));

    QVERIFY2(window.frameGeometry().width() <= available.width()
                 && window.frameGeometry().height() <= available.height(),
             qPrintable(u"window %1 on %2"_s.arg(describe(window.frameGeometry()), describe(available))));
    // Not smaller than it had to be: the default where a side has room for it.
    const QSize room = available.size().shrunkBy(frame);
    // Only shrinks where it must, e.g. with 792 of room and a wider default, the width has to be
    // exactly 792.
    QCOMPARE(window.width(), qMin(ContentView::defaultSize.width(), room.width()));
    // The smallest the window can be made fits as well.
    const QSize smallest = window.minimumSizeHint().expandedTo(window.minimumSize());
    QVERIFY2(smallest.width() <= room.width() && smallest.height() <= room.height(),
             qPrintable(u"the window's minimum %1 x %2"_s.arg(smallest.width()).arg(smallest.height())));
    window.resize(smallest);
    // Polled because the window system may apply the resize only after the event loop has run.
    QTRY_COMPARE(window.size(), smallest);
    for (QAction *action : {window.adminAction(), window.accountAction(), window.settingsAction()}) {
        QWidget *button = window.toolBar()->widgetForAction(action);
        QVERIFY(button->isVisible());
        // The button's rectangle in window coordinates; a button pushed past the right edge would
        // fall outside window.rect().
        const QRect inWindow(button->mapTo(&window, QPoint()), button->size());
        QVERIFY2(
            window.rect().contains(inWindow),
            qPrintable(action->objectName() + u" at "_s + describe(inWindow) + u" in "_s + describe(window.rect())));
    }
    // Looked at: VANTRELL_SHOT_DIR=<folder> keeps the window at its smallest there.
    if (const QString folder = qEnvironmentVariable("VANTRELL_SHOT_DIR"); !folder.isEmpty()) {
        // Screen geometry is in the window's own units, so the two runs write
        // window-smallest-1280x720-scale1.png and window-smallest-800x500-scale2.png, and neither
        // file overwrites the other.
        const QString name = u"window-smallest-%1x%2-scale%3.png"_s.arg(window.screen()->geometry().width())
                                 .arg(window.screen()->geometry().height())
                                 .arg(window.devicePixelRatio());
        QVERIFY(window.grab().save(QDir(folder).filePath(name)));
    }
}

// Every sheet with its frame fits the screen's available area, and each of its controls can be
// reached: scrolled into view where the content is taller than the sheet, never cut off.
void TestWindowSize::sheetsFitTheScreen()
{
    TestEnvironment::reset();
    // Setup not done, so the window opens the setup sheet, which is the first entry below.
    AppSettings::shared().setHasCompletedSetup(false);
    Session session(m_server->baseURL(), m_tokens);
    await(session.auth.login(kAdmin, kPassword));
    ContentView window(session.auth);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.adminAction()->isVisible());
    QTRY_VERIFY(window.setupSheet());
    // Filled in by the account entry and used by the three after it; as a QPointer it becomes null
    // if the sheet is destroyed.
    QPointer<AccountView> account;

    // Each sheet as it opens, from the window or from the sheet under it; each is closed again
    // before the next, but the account sheet, which holds the three after it.
    const QList<std::pair<QString, std::function<QDialog *()>>> sheets{
        {u"setup"_s, [&] { return window.setupSheet(); }},
        {u"settings"_s,
         [&] {
             window.settingsAction()->trigger();
             return window.settingsSheet();
         }},
        {u"admin"_s,
         [&]() -> QDialog * {
             window.adminAction()->trigger();
             auto *admin = qobject_cast<AdminView *>(window.adminSheet());
             // Waits up to 10 s for loading to end, so the sheet is measured with its content; on
             // a timeout it yields null, and the check below fails under the name "admin".
             return admin && QTest::qWaitFor([admin] { return !admin->isLoading(); }, 10000) ? admin : nullptr;
         }},
        {u"account"_s,
         [&] {
             window.accountAction()->trigger();
             account = qobject_cast<AccountView *>(window.accountSheet());
             return account.data();
         }},
        {u"editProfile"_s,
         [&] {
             account->findChild<QAbstractButton *>(u"editProfile"_s)->click();
             return account->profileSheet();
         }},
        {u"changePassword"_s,
         [&] {
             account->findChild<QAbstractButton *>(u"changePassword"_s)->click();
             return account->passwordSheet();
         }},
        {u"legal"_s,
         [&] {
             account->findChild<QAbstractButton *>(u"legal"_s)->click();
             return account->legalSheet();
         }},
        {u"register"_s,
         [&]() -> QDialog * {
             // The account sheet was left open, so it is closed here; signing out should bring
             // back the login view, where sign-up opens the register sheet.
             account->reject();
             await(session.auth.logout());
             if (!QTest::qWaitFor([&] { return !window.isShowingMainView(); }))
                 return nullptr;
             auto *login = window.findChild<LoginView *>();
             login->findChild<QAbstractButton *>(u"signUp"_s)->click();
             return login->registerSheet();
         }},
    };
    const QRect available = window.screen()->availableGeometry();
    for (const auto &[name, open] : sheets) {
        // Guarded so that a sheet deleting itself on reject is seen as null at the final wait
        // rather than left dangling.
        const QPointer<QDialog> sheet = open();
        QVERIFY2(sheet, qPrintable(name));
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        const QRect frame = sheet->frameGeometry();
        QVERIFY2(frame.width() <= available.width() && frame.height() <= available.height(),
                 qPrintable(name + u": "_s + describe(frame) + u" on "_s + describe(available)));
        for (QWidget *control : sheet->findChildren<QWidget *>()) {
            // Skips controls that cannot take focus, are hidden, or belong to another window such
            // as a popup, because none of these sits in the sheet's own layout.
            if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(sheet) || control->window() != sheet)
                continue;
            QRect room = sheet->rect();
            QScrollArea *area = nullptr;
            // Stops at the innermost scroll area between the control and the sheet.
            for (QWidget *up = control->parentWidget(); up != sheet && !area; up = up->parentWidget())
                area = qobject_cast<QScrollArea *>(up);
            if (area) {
                // Zero margins scroll just far enough; after that the visible part of the
                // viewport, mapped into sheet coordinates, is the room the control has to lie in.
                area->ensureWidgetVisible(control, 0, 0);
                room = QRect(area->viewport()->mapTo(sheet, QPoint()), area->viewport()->size());
            }
            const QRect shown(control->mapTo(sheet, QPoint()), control->size());
            QVERIFY2(room.contains(shown),
                     qPrintable(name + u": "_s + control->metaObject()->className() + u" "_s + control->objectName()
                                + u" at "_s + describe(shown) + u" outside "_s + describe(room)));
        }
        // Looked at: VANTRELL_SHOT_DIR=<folder> keeps each sheet there.
        if (const QString folder = qEnvironmentVariable("VANTRELL_SHOT_DIR"); !folder.isEmpty())
            QVERIFY(sheet->grab().save(
                QDir(folder).filePath(u"sheet-%1-scale%2.png"_s.arg(name).arg(sheet->devicePixelRatio()))));
        // The account sheet stays open for its three child sheets and is closed by the register
        // entry.
        if (sheet != account) {
            sheet->reject();
            // Passes once the sheet is either gone or hidden, so the next entry opens on a clean
            // window.
            QTRY_VERIFY(!sheet || !sheet->isVisible());
        }
    }
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestWindowSize)
#include "tst_windowsize.moc"
