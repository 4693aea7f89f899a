// The running application follows the desktop's light or dark preference. The real binary is
// started as a desktop starts it, on the X server this test runs on, against a stand-in of the
// desktop portal on the test bus; what it shows is read back from the screen.
#include "DesktopPortal.h"
#include "TestEnvironment.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using vantrell::test::DesktopPortal;

namespace {

enum class Shown { nothing, light, dark };

// The lightness of the screen's points, sampled across all of it.
QList<int> lightnessOfTheScreen()
{
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QList<int> points;
    for (int y = 0; y < screen.height(); y += 8) {
        for (int x = 0; x < screen.width(); x += 8)
            points << QColor(screen.pixel(x, y)).lightness();
    }
    return points;
}

// What the screen shows: a window covering most of it, light or dark, told from the empty
// screen by its lightness; nothing while the empty screen's lightness fills most of it.
Shown shown(int empty)
{
    QList<int> window = lightnessOfTheScreen();
    const qsizetype all = window.size();
    window.removeAll(empty);
    if (window.size() * 2 < all)
        return Shown::nothing;
    std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
    return window[window.size() / 2] < 128 ? Shown::dark : Shown::light;
}

const char *name(Shown s)
{
    return s == Shown::dark ? "dark" : s == Shown::light ? "light" : "nothing";
}

}

namespace QTest {
template<>
char *toString(const Shown &s)
{
    return qstrdup(name(s));
}
}

class TestAppearance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void followsTheDesktopWhileRunning();
};

void TestAppearance::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    QVERIFY2(!DesktopPortal::running(), "another desktop portal runs on the test bus");
}

void TestAppearance::followsTheDesktopWhileRunning()
{
    DesktopPortal portal(0);
    QTRY_VERIFY_WITH_TIMEOUT(DesktopPortal::running(), 10000);
    // The empty screen is one colour.
    const QList<int> screen = lightnessOfTheScreen();
    QVERIFY(!screen.isEmpty());
    QCOMPARE(screen.count(screen.first()), screen.size());
    const int empty = screen.first();

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"VANTRELL_APPEARANCE"_s);
    // The sign-in screen, with a backend address that refuses at once.
    env.insert(u"VANTRELL_API_URL"_s, u"http://127.0.0.1:9"_s);
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(VANTRELL_BINARY), {});
    QVERIFY(app.waitForStarted());

    // No preference: the platform's palette, light here. Then the desktop's changes as they
    // come; no preference again after dark gives the platform's light back.
    QTRY_COMPARE_WITH_TIMEOUT(shown(empty), Shown::light, 60000);
    const QList<std::pair<uint, Shown>> changes{
        {1, Shown::dark}, {2, Shown::light}, {1, Shown::dark}, {0, Shown::light}};
    for (const auto &[scheme, expected] : changes) {
        portal.setScheme(scheme);
        QTRY_COMPARE_WITH_TIMEOUT(shown(empty), expected, 20000);
        QCOMPARE(app.state(), QProcess::Running);
    }

    app.terminate();
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
}

VANTRELL_TEST_MAIN_IMPL(QGuiApplication, TestAppearance)
#include "tst_appearance.moc"
