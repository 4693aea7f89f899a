// The main window:
//  1. holding a large library (bench/ThousandHours.h), the longest stall of its event loop while
//     record and stop are clicked, beside what one save of that list costs on the window's
//     thread (what every click cost when saves ran there);
//  2. the longest stall while a recording with texts of 4 MiB opens;
//  3. the time from the start of the real binary to its first window mapped and painted on an X
//     server (Xvfb, the xcb platform, as a desktop starts it), with that library and with an
//     empty one, beside a Qt hello window started the same way; and the time until the library's
//     list is visible: a process started as the binary starts (this program with --open-window)
//     says when its sidebar has painted and put on the screen the list the view model read. Each with the processor time and peak memory of its process; the
//     programs take turns; as the machine is and with 16 busy loops on top.
// Needs the test services (scripts/dev-services): the sound server, the session bus and keyring.
// Prints; run from the build folder: bench/bench_window
#include "AwaitTask.h"
#include "StandinServer.h"
#include "TestEnvironment.h"
#include "ThousandHours.h"

#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/ContentView.h"
#include "app/SidebarRecordButton.h"
#include "app/SidebarView.h"
#include "app/record/RecordButton.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "ui/detail/RecordingDetailView.h"
#include "ui/kit/DesktopAppearance.h"
#include "ui/kit/QtTranslations.h"
#include "ui/kit/Theme.h"
#include "workflow/RecorderViewModel.h"

#include "BenchRuns.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegion>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kVantrell = QStringLiteral(VANTRELL_BINARY);
const QString kHello = QStringLiteral(HELLO_BINARY);
constexpr int kRuns = 5;
constexpr int kBusyLoops = 16;
const QString kUser = u"ann@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;

// Runs the event loop until `done` holds or `ms` have passed; a wait for something (`what`
// given) that did not come by then is a time-out.
void runUntil(const std::function<bool()> &done, int ms, const char *what = nullptr)
{
    if (!bench::runUntil(done, ms) && what)
        bench::timedOut(what);
}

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
    runUntil([&] { return !viewModel.isLoading() && window.sidebar(); }, 30000, "the window's list did not load");
    bench::runFor(1000);
    const qsizetype held = viewModel.recordings().size();

    bench::StallMeter heartbeat;
    bench::runFor(500);
    const double idle = heartbeat.takeLongestMs();
    // Clicked from the event loop, so the click's own work counts as a stall.
    // The record screen's button starts; the sidebar's stops.
    auto *record = window.detailContent()->findChild<RecordButton *>();
    QTimer::singleShot(0, [&] { QTest::mouseClick(record, Qt::LeftButton, {}, record->rect().center()); });
    runUntil([&] { return viewModel.isRecording(); }, 10000, "the recording did not start");
    const double start = heartbeat.takeLongestMs();
    bench::runFor(3000);
    const double recording = heartbeat.takeLongestMs();
    QTimer::singleShot(0, [&] { QTest::mouseClick(window.sidebar()->recordButton(), Qt::LeftButton); });
    runUntil([&] { return !viewModel.isRecording(); }, 10000, "the recording did not stop");
    bench::runFor(3000);
    const double stop = heartbeat.takeLongestMs();

    std::printf("longest stall of the event loop, window holding %lld recordings, %lld after the stop:\n",
                static_cast<long long>(held), static_cast<long long>(viewModel.recordings().size()));
    std::printf("  record click %6.1f ms   recording %6.1f ms   stop click %6.1f ms   (idle %4.1f ms)\n", start,
                recording, stop, idle);
    std::printf("  one save of the list on the window's thread, as before: %.0f ms\n", saveOnThisThread);
    StorageService::shared().waitForSaves();
}

// The longest stall of the event loop while a recording with long texts opens and each of its
// tabs shows: texts of 4 MiB (what the backend may send) in one word, and a summary of many lines.
void stallOpeningLongTexts(const vantrell::test::StandinServer &server)
{
    const QString word(4 << 20, u'x');
    struct Case
    {
        const char *name;
        Recording recording;
    };
    QList<Case> cases;
    const auto make = [](const QString &title) {
        return Recording{.title = title,
                         .duration = 30,
                         .audioFileName = u"long.m4a"_s,
                         .status = RecordingStatus::completed,
                         .transcriptSegments = {TranscriptSegment{.timestamp = 0, .text = u"a line"_s}}};
    };
    cases.append({"title", make(word)});
    Recording summary = make(u"Summary"_s);
    summary.summary = word;
    cases.append({"summary", summary});
    Recording lines = make(u"Lines"_s);
    lines.summary = (u"- a point\n"_s).repeated(400000);
    cases.append({"summary of 400,000 lines", lines});
    Recording participant = make(u"Participant"_s);
    participant.participants = {Participant{.name = word}};
    cases.append({"participant", participant});
    Recording transcript = make(u"Transcript"_s);
    transcript.transcriptSegments = {TranscriptSegment{.timestamp = 0, .text = word}};
    cases.append({"transcript line", transcript});

    TokenStore tokens;
    APIService api(server.baseURL(), tokens);
    AuthService auth(api);
    vantrell::test::await(auth.login(kUser, kPassword));
    std::printf("longest stall of the event loop opening a recording and its three tabs (goal <= 200 ms):\n");
    for (const Case &c : std::as_const(cases)) {
        StorageService::shared().saveRecordings({c.recording});
        StorageService::shared().waitForSaves();
        ContentView window(auth);
        window.show();
        RecorderViewModel &viewModel = window.viewModel();
        runUntil([&] { return !viewModel.isLoading() && window.sidebar(); }, 30000, "the window's list did not load");
        bench::runFor(300);
        bench::StallMeter heartbeat;
        bench::runFor(100);
        heartbeat.takeLongestMs();
        QTimer::singleShot(0, [&] { viewModel.setSelectedRecording(viewModel.recordings().first()); });
        bench::runFor(500);
        for (int tab : {1, 2, 0}) {
            QTimer::singleShot(0, [&] {
                if (auto *detail = qobject_cast<RecordingDetailView *>(window.detailContent()))
                    detail->selectTab(tab);
            });
            bench::runFor(500);
        }
        std::printf("  4 MiB %-26s %6.1f ms\n", c.name, heartbeat.takeLongestMs());
    }
}

// What a process has used so far: processor seconds and its largest resident size in MB.
struct Usage
{
    double cpu = -1;
    double peak = -1;
};

Usage usageOf(const QString &process)
{
    Usage usage;
    QFile stat(u"/proc/%1/stat"_s.arg(process));
    if (stat.open(QIODevice::ReadOnly)) {
        // utime and stime are the 12th and 13th fields after the name in parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            usage.cpu = (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    QFile status(u"/proc/%1/status"_s.arg(process));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                usage.peak = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return usage;
}

// Watches the X server for the first window of a process started meanwhile: when it is mapped,
// and when it has been painted (the DAMAGE extension reports the drawing into it).
class FirstFrameWatch
{
public:
    explicit FirstFrameWatch(const QByteArray &display)
    {
        m_connection = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return;
        m_damageEvent = damage->first_event;
        free(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ready = true;
    }
    ~FirstFrameWatch()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    bool isReady() const { return m_ready; }

    struct Times
    {
        double mapped = -1;
        double painted = -1;
        Usage paintedUsage;
        // Of a program that says when its list is read (--open-window): when the window had
        // painted the frame after that, and what the process had used by then.
        double listed = -1;
        Usage listedUsage;
    };

    // Starts the program and returns, in milliseconds since the start, when its first window
    // was mapped and when that window had been painted all over, with the processor time and
    // peak memory of the program by then; with `untilListed`, also when it said "listed" on its
    // output. Then ends the program.
    Times run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
              bool untilListed = false)
    {
        m_windows.clear();
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!untilListed)
            child.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        child.start(program, arguments);
        child.waitForStarted();
        m_pid = QString::number(child.processId());
        Times times;
        pollfd poll{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        const auto done = [&] { return times.painted >= 0 && (!untilListed || times.listed >= 0); };
        while (!done() && clock.elapsed() < 60000) {
            ::poll(&poll, 1, 20);
            // The program says so once the sidebar's paint with the list has been put on the
            // screen.
            if (untilListed && times.listed < 0 && child.waitForReadyRead(0)) {
                while (child.canReadLine()) {
                    if (child.readLine().startsWith("listed")) {
                        times.listed = clock.nsecsElapsed() / 1e6;
                        times.listedUsage = usageOf(m_pid);
                    }
                }
            }
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                handle(event, clock, times);
                free(event);
            }
            if (child.state() == QProcess::NotRunning)
                break;
        }
        if (times.painted < 0)
            bench::timedOut("a started window was not painted within 60 s, or its process ended first");
        child.terminate();
        if (!child.waitForFinished(30000))
            child.kill();
        return times;
    }

private:
    struct Window
    {
        QSize size;
        bool mapped = false;
        QRegion painted;
    };

    void handle(xcb_generic_event_t *event, const QElapsedTimer &clock, Times &times)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
            m_windows[created->window].size = QSize(created->width, created->height);
            // Watched from its creation, so no drawing into it is missed.
            xcb_damage_create(m_connection, xcb_generate_id(m_connection), created->window,
                              XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            xcb_flush(m_connection);
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto *configured = reinterpret_cast<xcb_configure_notify_event_t *>(event);
            if (m_windows.contains(configured->window))
                m_windows[configured->window].size = QSize(configured->width, configured->height);
        } else if (type == XCB_MAP_NOTIFY) {
            const auto *mapped = reinterpret_cast<xcb_map_notify_event_t *>(event);
            if (m_windows.contains(mapped->window)) {
                m_windows[mapped->window].mapped = true;
                if (times.mapped < 0)
                    times.mapped = clock.nsecsElapsed() / 1e6;
            }
        } else if (type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto *damage = reinterpret_cast<xcb_damage_notify_event_t *>(event);
            auto found = m_windows.find(damage->drawable);
            if (found == m_windows.end() || !found->mapped)
                return;
            found->painted += QRect(damage->area.x, damage->area.y, damage->area.width, damage->area.height);
            // Painted once all over: the first frame a user sees.
            if (times.painted < 0 && found->painted.contains(QRect(QPoint(0, 0), found->size))) {
                times.painted = clock.nsecsElapsed() / 1e6;
                times.paintedUsage = usageOf(m_pid);
            }
        }
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    uint8_t m_damageEvent = 0;
    bool m_ready = false;
    QHash<xcb_window_t, Window> m_windows;
    QString m_pid;
};

// An X server of its own for the started windows; its display name, or nothing.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start(u"Xvfb"_s,
                       {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x800x24"_s, u"-nolisten"_s, u"tcp"_s});
        if (m_server.waitForReadyRead(30000))
            m_display = ":" + m_server.readLine().trimmed();
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(10000);
    }
    QByteArray display() const { return m_display; }

private:
    QProcess m_server;
    QByteArray m_display;
};

// The runs of one program: milliseconds to its first frame (or its list), processor seconds and
// peak MB by then.
struct Series
{
    QList<double> ms;
    QList<double> cpu;
    QList<double> peak;

    void add(double at, const Usage &usage)
    {
        ms << at;
        cpu << usage.cpu;
        peak << usage.peak;
    }
    bench::Spread time() const { return bench::spreadOf(ms); }
    double processor() const { return bench::spreadOf(cpu).median; }
    double memory() const { return bench::spreadOf(peak).median; }
};

struct Figures
{
    Series hello;
    Series empty;
    Series library;
    Series openFirst; // --open-window: its first frame
    Series openListed; // and its list visible
};

Figures firstFrames(FirstFrameWatch &watch, const QProcessEnvironment &environment, const QString &libraryFolder,
                    const QString &emptyFolder)
{
    const QString folder = AppSettings::shared().storageDirectory();
    Figures f;
    const auto first = [&](Series &series, const QString &program) {
        const FirstFrameWatch::Times times = watch.run(program, {}, environment);
        series.add(times.painted, times.paintedUsage);
    };
    // Taken in turns, so a change of the machine's load meets all alike.
    for (int i = 0; i < kRuns; ++i) {
        first(f.hello, kHello);
        AppSettings::shared().setStorageDirectory(emptyFolder);
        first(f.empty, kVantrell);
        AppSettings::shared().setStorageDirectory(libraryFolder);
        first(f.library, kVantrell);
        const FirstFrameWatch::Times times =
            watch.run(QCoreApplication::applicationFilePath(), {u"--open-window"_s}, environment, true);
        f.openFirst.add(times.painted, times.paintedUsage);
        f.openListed.add(times.listed, times.listedUsage);
    }
    AppSettings::shared().setStorageDirectory(folder);
    return f;
}

void printFigures(const char *condition, const Figures &f, double listRead)
{
    std::printf("start to the first painted window, %s (load average %s), ms from the start of the process, "
                "median / best of %d, with the median processor seconds and peak memory of the process by then:\n",
                condition, bench::loadAverage().constData(), kRuns);
    const auto line = [](const char *name, const Series &s) {
        std::printf("  %-34s %6.0f / %6.0f   cpu %5.2f s   peak %5.0f MB", name, s.time().median, s.time().best,
                    s.processor(), s.memory());
    };
    line("Qt hello window", f.hello);
    std::printf("\n");
    line("empty library", f.empty);
    std::printf("   %.2f x the hello window (goal <= 2.5)\n", f.empty.time().median / f.hello.time().median);
    line("1,000 recordings, first frame", f.library);
    std::printf("   %.2f x the empty library (goal <= 1.2); the list alone is read in %.0f ms\n",
                f.library.time().median / f.empty.time().median, listRead);
    line("1,000, as the binary, first frame", f.openFirst);
    std::printf("\n");
    line("1,000 recordings, list visible", f.openListed);
    std::printf("   %.2f x the empty library's first frame, %.0f ms after its own\n",
                f.openListed.time().median / f.empty.time().median,
                f.openListed.time().median - f.openFirst.time().median);
}

void startToFirstWindow()
{
    VirtualDisplay display;
    if (display.display().isEmpty()) {
        bench::timedOut("start to first window: Xvfb did not start within 30 s");
        return;
    }
    FirstFrameWatch watch(display.display());
    if (!watch.isReady()) {
        std::printf("start to first window: no X server with the DAMAGE extension at %s\n",
                    display.display().constData());
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, QString::fromLatin1(display.display()));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);

    const QString libraryFolder = AppSettings::shared().storageURL();
    const QString emptyFolder = QDir::home().filePath(u"empty"_s);
    QList<double> reads;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        StorageService::loadRecordingsFrom(libraryFolder);
        reads << timer.nsecsElapsed() / 1e6;
    }
    printFigures("as the machine is", firstFrames(watch, environment, libraryFolder, emptyFolder),
                 bench::spreadOf(reads).median);
    bench::BusyLoops busy(kBusyLoops);
    printFigures("with 16 busy loops", firstFrames(watch, environment, libraryFolder, emptyFolder),
                 bench::spreadOf(reads).median);
}
}

// The window as the binary starts it (src/app/main.cpp, but for the single-instance claim), in
// the environment it was started with; says "listed" once the view model holds the list it read
// and the sidebar has painted after that.
int openWindow(int argc, char **argv)
{
    QCoreApplication::setOrganizationName(u"Vantrell"_s);
    QCoreApplication::setApplicationName(u"Vantrell"_s);
    QApplication app(argc, argv);
    CommandLine::displayOpened();
    TokenStore::shared().startReading();
    QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    AppDelegate::limitPaintingThreads();
    AppDelegate delegate;
    delegate.startDrawingIcon();
    delegate.quitOnTerminationSignals();
    QtTranslations qtTexts;
    DesktopAppearance appearance;
    appearance.applyAndFollow();
    delegate.applicationDidFinishLaunching();

    ContentView window;
    AppDelegate::startWindowTask(window);
    window.show();

    // Once the list is held, the next paint of the sidebar shows its rows; the line goes out
    // after that paint has been put on the screen.
    bool held = false;
    bool told = false;
    const auto check = [&] {
        held = held || (!window.viewModel().isLoading() && !window.viewModel().recordings().isEmpty());
    };
    QObject::connect(&window.viewModel(), &RecorderViewModel::isLoadingChanged, &app, check);
    QObject::connect(&window.viewModel(), &RecorderViewModel::recordingsChanged, &app, check);
    check();
    class SidebarPaints : public QObject
    {
    public:
        std::function<void(QWidget *)> painted;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && watched->isWidgetType())
                painted(static_cast<QWidget *>(watched));
            return false;
        }
    } paints;
    paints.painted = [&](QWidget *widget) {
        SidebarView *sidebar = window.sidebar();
        if (!held || told || !sidebar || (widget != sidebar && !sidebar->isAncestorOf(widget)))
            return;
        told = true;
        QTimer::singleShot(0, &app, [] {
            std::printf("listed\n");
            std::fflush(stdout);
        });
    };
    app.installEventFilter(&paints);
    const int exitCode = delegate.exec();
    return AppDelegate::finishBeforeExit(exitCode);
}

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--open-window") == 0)
        return openWindow(argc, argv);
    // This process's own window (the stall) paints offscreen; the started ones on Xvfb.
    qputenv("QT_QPA_PLATFORM", "offscreen");

    vantrell::test::TestEnvironment environment;
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        std::fprintf(stderr, "no test services: source scripts/dev-services\n");
        return 1;
    }
    std::printf("load average %s\n", bench::loadAverage().constData());
    vantrell::test::StandinServer server;
    server.addUser(kUser, kPassword, u"Ann"_s);
    // The started processes restore the session against it.
    qputenv("VANTRELL_API_URL", server.baseURL().toUtf8());
    stallOpeningLongTexts(server);
    stallWhileRecording(server);
    startToFirstWindow();
    return bench::exitCode();
}
