// The main window holding a large library (bench/ThousandHours.h):
//  1. the longest stall of its event loop while record and stop are clicked, beside what one
//     save of that list costs on the window's thread (what every click cost when saves ran there);
//  2. the time from the start of a process to its first window on screen, with that library,
//     with an empty one, and with the list read before the window shows.
// Needs the test services (scripts/dev-services): the sound server, the session bus and keyring.
// Prints; run from the build folder: bench/bench_window
#include "AwaitTask.h"
#include "StandinServer.h"
#include "TestEnvironment.h"
#include "ThousandHours.h"

#include "app/AppDelegate.h"
#include "app/ContentView.h"
#include "app/SidebarRecordButton.h"
#include "app/SidebarView.h"
#include "app/record/RecordButton.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "ui/kit/Theme.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kUser = u"ann@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;

// Runs the event loop until `done` holds or `ms` have passed.
void runUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A timer that ticks every millisecond and keeps the longest gap between two ticks: the longest
// time the event loop could not run.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The longest gap since the last call, in milliseconds.
    double takeLongest()
    {
        const double ms = m_longest / 1e6;
        m_longest = 0;
        return ms;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

void stallWhileRecording(const vantrell::test::StandinServer &server)
{
    AppSettings::shared().setHasCompletedSetup(true);
    AppSettings::shared().setAutoTranscribe(false);
    const QList<Recording> library = thousandHours();
    QElapsedTimer saving;
    saving.start();
    StorageService::shared().saveRecordings(library);
    const double saveOnThisThread = saving.nsecsElapsed() / 1e6;

    TokenStore tokens;
    APIService api(server.baseURL(), tokens);
    AuthService auth(api);
    vantrell::test::await(auth.login(kUser, kPassword));
    ContentView window(auth);
    window.show();
    RecorderViewModel &viewModel = window.viewModel();
    runUntil([&] { return !viewModel.isLoading() && window.sidebar(); }, 30000);
    runUntil([] { return false; }, 1000);
    const qsizetype held = viewModel.recordings().size();

    Heartbeat heartbeat;
    runUntil([] { return false; }, 500);
    const double idle = heartbeat.takeLongest();
    // Clicked from the event loop, so the click's own work counts as a stall.
    // The record screen's button starts; the sidebar's stops.
    auto *record = window.detailContent()->findChild<RecordButton *>();
    QTimer::singleShot(0, [&] { QTest::mouseClick(record, Qt::LeftButton, {}, record->rect().center()); });
    runUntil([&] { return viewModel.isRecording(); }, 10000);
    const double start = heartbeat.takeLongest();
    runUntil([] { return false; }, 3000);
    const double recording = heartbeat.takeLongest();
    QTimer::singleShot(0, [&] { QTest::mouseClick(window.sidebar()->recordButton(), Qt::LeftButton); });
    runUntil([&] { return !viewModel.isRecording(); }, 10000);
    runUntil([] { return false; }, 3000);
    const double stop = heartbeat.takeLongest();

    std::printf("longest stall of the event loop, window holding %lld recordings, %lld after the stop:\n",
                static_cast<long long>(held), static_cast<long long>(viewModel.recordings().size()));
    std::printf("  record click %6.1f ms   recording %6.1f ms   stop click %6.1f ms   (idle %4.1f ms)\n", start,
                recording, stop, idle);
    std::printf("  one save of the list on the window's thread, as before: %.0f ms\n", saveOnThisThread);
    StorageService::shared().waitForSaves();
}

// The child: the application's start as main() makes it; prints when the window first paints
// and when its list has been read, in milliseconds since the process began.
int firstWindow(int argc, char **argv, bool readFirst)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    // The process began before main(): add the time since exec as the kernel counts it.
    const qint64 before = [] {
        QFile stat(u"/proc/self/stat"_s);
        QFile uptime(u"/proc/uptime"_s);
        if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
            return qint64(0);
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        const double startedAt = fields.value(19).toDouble() / double(sysconf(_SC_CLK_TCK));
        const double now = uptime.readAll().split(' ').first().toDouble();
        return qint64((now - startedAt) * 1000);
    }();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(u"Vantrell"_s);
    QApplication::setApplicationName(u"Vantrell"_s);
    Theme::apply(Theme::preferredAppearance());
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    if (readFirst)
        StorageService::shared().loadRecordings();
    ContentView window;
    AppDelegate::startWindowTask(window);

    struct FirstPaint : QObject
    {
        std::function<void()> seen;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && seen) {
                seen();
                seen = nullptr;
            }
            return false;
        }
    } firstPaint;
    const auto print = [&](const char *what) {
        std::printf("%s %lld\n", what, static_cast<long long>(before + sinceStart.elapsed()));
        std::fflush(stdout);
    };
    firstPaint.seen = [&] { print("window"); };
    app.installEventFilter(&firstPaint);
    QObject::connect(&window.viewModel(), &RecorderViewModel::isLoadingChanged, [&](bool loading) {
        if (!loading) {
            print("list");
            QTimer::singleShot(0, &app, &QApplication::quit);
        }
    });
    window.show();
    return app.exec();
}

struct Start
{
    double window = 0;
    double list = 0;
};

Start startOnce(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(60000);
    Start start;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.first() == "window")
            start.window = parts.value(1).toDouble();
        else if (parts.first() == "list")
            start.list = parts.value(1).toDouble();
    }
    return start;
}

// The best of three starts.
Start startTimes(const QStringList &arguments)
{
    Start best{1e9, 1e9};
    for (int i = 0; i < 3; ++i) {
        const Start start = startOnce(arguments);
        best.window = std::min(best.window, start.window);
        best.list = std::min(best.list, start.list);
    }
    return best;
}

void startToFirstWindow()
{
    const QString storage = AppSettings::shared().storageURL();
    const Start full = startTimes({u"--first-window"_s});
    const Start readFirst = startTimes({u"--first-window"_s, u"--read-first"_s});
    AppSettings::shared().setStorageDirectory(QDir::home().filePath(u"empty"_s));
    const Start empty = startTimes({u"--first-window"_s});
    AppSettings::shared().setStorageDirectory(storage);
    std::printf("start to first window (ms since the process began, best of 3):\n");
    std::printf("  with the library   window %5.0f   list read %5.0f\n", full.window, full.list);
    std::printf("  an empty library   window %5.0f   list read %5.0f\n", empty.window, empty.list);
    std::printf("  list read before the window shows, as before: window %5.0f\n", readFirst.window);
}
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && qstrcmp(argv[1], "--first-window") == 0)
        return firstWindow(argc, argv, argc >= 3 && qstrcmp(argv[2], "--read-first") == 0);

    vantrell::test::TestEnvironment environment;
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        std::fprintf(stderr, "no test services: source scripts/dev-services\n");
        return 1;
    }
    std::printf("load average %s\n",
                [] {
                    QFile file(u"/proc/loadavg"_s);
                    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').first() : QByteArray("?");
                }()
                    .constData());
    vantrell::test::StandinServer server;
    server.addUser(kUser, kPassword, u"Ann"_s);
    // The started processes restore the session against it.
    qputenv("VANTRELL_API_URL", server.baseURL().toUtf8());
    stallWhileRecording(server);
    startToFirstWindow();
    return 0;
}
