// What the main window costs while nobody touches it: the share of one core used over 10 s on
// the record screen, then minimized, then with the settings sheet over it, for the whole process
// and for the window's thread alone, with the paints per second. Signs in to the backend
// stand-in through the keyring, so run it with the test services:
//   export VANTRELL_RUNTIME_DIR=/tmp/vrt-dev; . scripts/dev-services; build/bench/bench_idle_window
// The platform is offscreen unless QT_QPA_PLATFORM says otherwise (xcb under Xvfb, for instance).
#include "AwaitTask.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

#include "app/AppDelegate.h"
#include "app/ContentView.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "ui/kit/Theme.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kSeconds = 10;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Counts what the window paints.
struct Paints : QObject
{
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

void run(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void measure(const char *what, const char *target)
{
    Paints paints;
    qApp->installEventFilter(&paints);
    QElapsedTimer wall;
    wall.start();
    const double process = processCpuSeconds();
    const double thread = threadCpuSeconds();
    run(kSeconds * 1000);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    qApp->removeEventFilter(&paints);
    std::printf("%-24s process %5.2f %%, window's thread %5.2f %% of a core, %5.1f paints/s over %d s%s\n", what,
                100.0 * (processCpuSeconds() - process) / seconds, 100.0 * (threadCpuSeconds() - thread) / seconds,
                paints.count / seconds, kSeconds, target);
}
}

int main(int argc, char *argv[])
{
    vantrell::test::TestEnvironment environment;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::apply(Appearance::light);
    // As the application does.
    AppDelegate::limitPaintingThreads();
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        std::fprintf(stderr, "no test services: source scripts/dev-services\n");
        return 1;
    }

    vantrell::test::StandinServer server;
    server.addUser(u"ann@vantrell.local"_s, u"correct-horse"_s, u"Ann"_s);
    TokenStore tokens(u"app.vantrell.bench"_s);
    APIService api(server.baseURL(), tokens);
    AuthService auth(api);
    AppSettings::shared().setHasCompletedSetup(true);
    vantrell::test::await(auth.login(u"ann@vantrell.local"_s, u"correct-horse"_s));

    ContentView window(auth);
    window.show();
    run(2000);
    std::printf("platform %s, window %dx%d, record screen shown: %s\n", qPrintable(QGuiApplication::platformName()),
                window.width(), window.height(),
                window.detailContent() && window.detailContent()->inherits("MainRecordView") ? "yes" : "no");

    measure("record screen, idle:", " (target <= 2 %)");
    window.showMinimized();
    run(1000);
    measure("minimized:", " (target 0)");
    window.showNormal();
    run(1000);
    window.settingsAction()->trigger();
    run(1000);
    measure("settings sheet over it:", "");

    vantrell::test::await(tokens.remove());
    return 0;
}
