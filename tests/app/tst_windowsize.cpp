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

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::await;
using vantrell::test::StandinServer;
using vantrell::test::TestEnvironment;

namespace {
const QString kAdmin = u"root@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;

struct Session
{
    Session(const QString &baseURL, TokenStore &tokens) : api(baseURL, tokens), auth(api) {}
    APIService api;
    AuthService auth;
};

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

private:
    std::unique_ptr<StandinServer> m_server;
    TokenStore m_tokens;
};

void TestWindowSize::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
    m_server = std::make_unique<StandinServer>();
    QVERIFY(m_server->addUser(kAdmin, kPassword, u"Root"_s, u"admin"_s) > 0);
}

void TestWindowSize::cleanupTestCase()
{
    await(m_tokens.remove());
}

void TestWindowSize::fittedSize_data()
{
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QSize>("fitted");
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
    QCOMPARE(ContentView::fittedSize(wanted, available, frame), fitted);
}

// The window with its frame fits the screen's available area; where the signed-in view's minimum
// does not, it gives way, and the toolbar's buttons at the window's right stay on the screen.
void TestWindowSize::windowFitsTheScreenItOpensOn()
{
    TestEnvironment::reset();
    AppSettings::shared().setHasCompletedSetup(true);
    Session session(m_server->baseURL(), m_tokens);
    await(session.auth.login(kAdmin, kPassword));
    ContentView window(session.auth);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.adminAction()->isVisible());
    const QRect available = window.screen()->availableGeometry();
    const QMargins frame = window.windowHandle()->frameMargins();
    QVERIFY2(
        available.width() < 1100 + frame.left() + frame.right()
            || available.height() < 720 + frame.top() + frame.bottom(),
        qPrintable(u"the screen %1 has room for the default size: run on a small screen"_s.arg(describe(available))));

    QVERIFY2(window.frameGeometry().width() <= available.width()
                 && window.frameGeometry().height() <= available.height(),
             qPrintable(u"window %1 on %2"_s.arg(describe(window.frameGeometry()), describe(available))));
    // Not smaller than it had to be: the default where a side has room for it.
    const QSize room = available.size().shrunkBy(frame);
    QCOMPARE(window.width(), qMin(ContentView::defaultSize.width(), room.width()));
    // The smallest the window can be made fits as well.
    const QSize smallest = window.minimumSizeHint().expandedTo(window.minimumSize());
    QVERIFY2(smallest.width() <= room.width() && smallest.height() <= room.height(),
             qPrintable(u"the window's minimum %1 x %2"_s.arg(smallest.width()).arg(smallest.height())));
    window.resize(smallest);
    QTRY_COMPARE(window.size(), smallest);
    for (QAction *action : {window.adminAction(), window.accountAction(), window.settingsAction()}) {
        QWidget *button = window.toolBar()->widgetForAction(action);
        QVERIFY(button->isVisible());
        const QRect inWindow(button->mapTo(&window, QPoint()), button->size());
        QVERIFY2(
            window.rect().contains(inWindow),
            qPrintable(action->objectName() + u" at "_s + describe(inWindow) + u" in "_s + describe(window.rect())));
    }
    // Looked at: VANTRELL_SHOT_DIR=<folder> keeps the window at its smallest there.
    if (const QString folder = qEnvironmentVariable("VANTRELL_SHOT_DIR"); !folder.isEmpty()) {
        const QString name = u"window-smallest-%1x%2-scale%3.png"_s.arg(window.screen()->geometry().width())
                                 .arg(window.screen()->geometry().height())
                                 .arg(window.devicePixelRatio());
        QVERIFY(window.grab().save(QDir(folder).filePath(name)));
    }
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestWindowSize)
#include "tst_windowsize.moc"
