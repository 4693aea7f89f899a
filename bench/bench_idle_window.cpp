// What the main window costs while nobody touches it.
//  1. The real binary as a user starts it (signed in, the default settings, a library of its
//     own), on an X server of the benchmark's (Xvfb, the xcb platform), left alone on the record
//     screen: the share of one core its process uses and the frames that reach the screen each
//     second, watched from outside (X DAMAGE). Beside it, taking turns on the same cores, a Qt
//     window that turns a ring of the record button's size at the button's idle frame rate
//     (12.5 a second), watched the same way. Each with its peak memory.
//  2. The same window made in this process, on the same X server: the share of a core used on
//     the record screen, then minimized, then with the settings sheet over it, with the paints
//     each second of every kind of widget and the frames they make up.
// --seconds N sets how long each program is watched (20 s unless said), --rounds N the number
// of turns, --seed N the library. Needs the test services (scripts/dev-services):
//   taskset -c 0,1 build/bench/bench_idle_window
#include "AwaitTask.h"
#include "BenchRuns.h"
#include "GeneratedLibrary.h"
#include "ScreenWatch.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

#include "app/AppDelegate.h"
#include "app/ContentView.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "ui/kit/Theme.h"
#include "workflow/RecorderViewModel.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kVantrell = QStringLiteral(VANTRELL_BINARY);
const QString kReference = QStringLiteral(REFERENCE_BINARY);
const QString kUser = u"ann@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;
// What a program does in its first seconds (reading its list, loading libraries) is not idling.
constexpr int kSettleMs = 5000;

// One program watched while idle: the share of a core, frames a second, peak MB.
struct Idle
{
    QList<double> core;
    QList<double> frames;
    QList<double> rectangles;
    QList<double> peak;
};

void watchIdle(bench::ScreenWatch &watch, const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment, int seconds, Idle &idle)
{
    watch.launch(program, arguments, environment);
    if (!watch.pumpUntil([&] { return watch.painted() >= 0; }, 60000)) {
        bench::timedOut("a started window was not painted within 60 s, or its process ended first");
        watch.end();
        return;
    }
    watch.pumpFor(kSettleMs);
    const bench::Usage before = watch.usage();
    watch.resetFrames();
    QElapsedTimer wall;
    wall.start();
    watch.pumpFor(seconds * 1000);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const bench::Usage after = watch.usage();
    idle.core << 100.0 * (after.cpu - before.cpu) / elapsed;
    idle.frames << watch.frames() / elapsed;
    idle.rectangles << watch.rectangles() / elapsed;
    idle.peak << after.peak;
    watch.end();
}

void binaryIdle(const bench::VirtualDisplay &display, int seconds, int rounds)
{
    bench::ScreenWatch watch(display.display());
    if (!watch.isReady()) {
        std::printf("no X server with the DAMAGE extension at %s\n", display.display().constData());
        return;
    }
    Idle ours, ring;
    for (int round = 0; round < rounds; ++round) {
        // Taken in turns, each round in the other order.
        for (int side = 0; side < 2; ++side) {
            if ((side + round) % 2 == 0)
                watchIdle(watch, kVantrell, {}, display.environment(), seconds, ours);
            else
                watchIdle(watch, kReference, {u"--ring"_s}, display.environment(), seconds, ring);
        }
    }
    std::printf("the binary on the record screen, left alone %d s after %d s to settle, median / worst of %d "
                "rounds (load average %s); a frame is what the window draws after standing still, of one "
                "rectangle or more:\n",
                seconds, kSettleMs / 1000, rounds, bench::loadAverage().constData());
    const auto line = [](const char *name, const Idle &idle) {
        const auto worst = [](const QList<double> &values) {
            return values.isEmpty() ? 0.0 : *std::max_element(values.begin(), values.end());
        };
        std::printf("  %-40s %5.2f / %5.2f %% of a core   %5.1f / %5.1f frames/s of %5.1f / %5.1f rectangles   "
                    "peak %4.0f MB",
                    name, bench::spreadOf(idle.core).median, worst(idle.core), bench::spreadOf(idle.frames).median,
                    worst(idle.frames), bench::spreadOf(idle.rectangles).median, worst(idle.rectangles),
                    bench::spreadOf(idle.peak).median);
    };
    line("Vantrell", ours);
    std::printf("   (goal <= 1 %%)\n");
    if (!ours.frames.isEmpty() && *std::min_element(ours.frames.begin(), ours.frames.end()) == 0)
        std::printf("  a run of the binary showed nothing moving: was it on the record screen, signed in?\n");
    line("Qt window turning a ring, 12.5 frames/s", ring);
    std::printf("\n");
}

// Counts what the window paints, by kind of widget, and the frames of the window.
struct Paints : QObject
{
    int count = 0;
    int frames = 0;
    QMap<QByteArray, int> byClass;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            ++byClass[watched->metaObject()->className()];
        } else if (event->type() == QEvent::UpdateRequest && watched->isWidgetType()) {
            ++frames;
        }
        return false;
    }
};

void measure(const char *what, const char *target, int seconds)
{
    Paints paints;
    qApp->installEventFilter(&paints);
    QElapsedTimer wall;
    wall.start();
    const double process = bench::cpuSeconds(RUSAGE_SELF);
    const double thread = bench::cpuSeconds(RUSAGE_THREAD);
    bench::runFor(seconds * 1000);
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    qApp->removeEventFilter(&paints);
    std::printf("  %-24s process %5.2f %%, window's thread %5.2f %% of a core; %5.1f frames/s, %5.1f paints/s%s\n",
                what, 100.0 * (bench::cpuSeconds(RUSAGE_SELF) - process) / elapsed,
                100.0 * (bench::cpuSeconds(RUSAGE_THREAD) - thread) / elapsed, paints.frames / elapsed,
                paints.count / elapsed, target);
    for (auto it = paints.byClass.cbegin(); it != paints.byClass.cend(); ++it)
        std::printf("      %-22s %5.1f paints/s\n", it.key().constData(), it.value() / elapsed);
}

void windowIdle(const vantrell::test::StandinServer &server, int seconds)
{
    TokenStore tokens(u"app.vantrell.bench"_s);
    APIService api(server.baseURL(), tokens);
    AuthService auth(api);
    vantrell::test::await(auth.login(kUser, kPassword));
    {
        ContentView window(auth);
        window.show();
        bench::runUntil([&] { return !window.viewModel().isLoading(); }, 60000);
        bench::runFor(2000);
        std::printf("the window made here, %dx%d, on the record screen: %s (load average %s)\n", window.width(),
                    window.height(),
                    window.detailContent() && window.detailContent()->inherits("MainRecordView") ? "yes" : "no",
                    bench::loadAverage().constData());
        measure("record screen, idle:", " (goal <= 1 %)", seconds);
        window.showMinimized();
        bench::runFor(1000);
        measure("minimized:", " (goal 0)", seconds);
        window.showNormal();
        bench::runFor(1000);
        window.settingsAction()->trigger();
        bench::runFor(1000);
        measure("settings sheet over it:", "", seconds);
    }
    vantrell::test::await(tokens.remove());
}
}

int main(int argc, char *argv[])
{
    vantrell::test::TestEnvironment environment;
    const bench::VirtualDisplay display;
    if (display.display().isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start within 30 s\n");
        return 1;
    }
    qputenv("DISPLAY", display.display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        QApplication app(argc, argv);
        Theme::apply(Appearance::light);
        // As the application does.
        AppDelegate::limitPaintingThreads();
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            std::fprintf(stderr, "no test services: source scripts/dev-services\n");
            return 1;
        }
        const QStringList arguments = app.arguments();
        const quint32 seed = bench::seedFrom(arguments);
        const qsizetype secondsAt = arguments.indexOf(u"--seconds"_s);
        const int seconds = secondsAt > 0 ? qMax(1, arguments.value(secondsAt + 1).toInt()) : 20;
        const qsizetype roundsAt = arguments.indexOf(u"--rounds"_s);
        const int rounds = roundsAt > 0 ? qMax(1, arguments.value(roundsAt + 1).toInt()) : 2;
        std::printf("seed %u, load average %s\n", seed, bench::loadAverage().constData());

        vantrell::test::StandinServer server;
        server.addUser(kUser, kPassword, u"Ann"_s);
        qputenv("VANTRELL_API_URL", server.baseURL().toUtf8());
        AppSettings::shared().setHasCompletedSetup(true);
        StorageService::shared().saveRecordings(bench::generatedLibrary(seed, 200));
        StorageService::shared().waitForSaves();
        {
            // Signed in as the started binary finds it: the token in the keyring.
            TokenStore tokens;
            APIService api(server.baseURL(), tokens);
            AuthService auth(api);
            vantrell::test::await(auth.login(kUser, kPassword));
            // On the keyring before the binary is started to find it there.
            TokenStore::finishChanges(QDeadlineTimer(30000));
        }
        binaryIdle(display, seconds, rounds);
        windowIdle(server, seconds);
        result = bench::exitCode();
    }
    return result;
}
