// The main window as users meet it, each figure beside a reference measured the same way in
// the same run, the programs taking turns on the same cores:
//  1. the longest stall of the window's event loop while a recording with texts of 4 MiB opens;
//  2. the real binary as a user starts it, with the default settings and a signed-in session, on
//     an X server of its own (Xvfb, the xcb platform), watched from outside: when its window is
//     painted all over, and when the rows of a library of 1,000 recordings first show on the
//     screen as they show once settled (the pixels of the list's area, read back from the X
//     server whenever the program draws into it). The references are a Qt window with one label
//     and a Qt list window with the same 1,000 rows, watched the same way. Each with the
//     processor time and the peak memory of its process by then.
// The library is made anew from a seed (printed; --seed N makes the same one again); --rounds N
// sets the number of turns. --layout two-spaces|minified lays its file out as another tool would
// write it (indented by two spaces, or all on one line) instead of in the store's own layout;
// --recordings N makes the library (and the Qt list window's rows) N long instead of 1,000.
// For what a user on a small machine meets, run it on two cores:
//   taskset -c 0,1 bench/bench_window
// Needs the test services (scripts/dev-services): the session bus and the keyring.
#include "AwaitTask.h"
#include "BenchRuns.h"
#include "GeneratedLibrary.h"
#include "JsonLayout.h"
#include "ScreenWatch.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/ContentView.h"
#include "app/SidebarView.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "ui/detail/RecordingDetailView.h"
#include "ui/kit/DesktopAppearance.h"
#include "ui/kit/FirstFrame.h"
#include "ui/kit/QtTranslations.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>
#include <sched.h>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kVantrell = QStringLiteral(VANTRELL_BINARY);
const QString kReference = QStringLiteral(REFERENCE_BINARY);
const QString kUser = u"ann@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;
constexpr int kTimeoutMs = 60000;

// Runs the event loop until `done` holds or `ms` have passed; a wait for something (`what`
// given) that did not come by then is a time-out.
void runUntil(const std::function<bool()> &done, int ms, const char *what = nullptr)
{
    if (!bench::runUntil(done, ms) && what)
        bench::timedOut(what);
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

// The runs of one program: milliseconds to what it was watched for, processor seconds and peak
// MB of its process by then.
struct Series
{
    QList<double> ms;
    QList<double> cpu;
    QList<double> peak;

    void add(double at, const bench::Usage &usage)
    {
        ms << at;
        cpu << usage.cpu;
        peak << usage.peak;
    }
    bench::Spread time() const { return bench::spreadOf(ms); }
    double worst() const { return ms.isEmpty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double processor() const { return bench::spreadOf(cpu).median; }
    double memory() const { return bench::spreadOf(peak).median; }
};

// A program to start, and where its rows lie with what they show once settled (none: only its
// first frame is watched).
struct Program
{
    const char *name;
    QString binary;
    QStringList arguments;
    QString storageFolder;
    QRect area;
    QByteArray rows;
    Series painted;
    Series shown;
};

// Starts a program that says where its rows lie ("area X Y W H" on its output) once they show,
// lets them settle and keeps what the screen shows there.
bool calibrate(bench::ScreenWatch &watch, Program &program, const QString &binary, const QStringList &arguments,
               const QProcessEnvironment &environment)
{
    AppSettings::shared().setStorageDirectory(program.storageFolder);
    watch.launch(binary, arguments, environment);
    QByteArray told;
    watch.pumpUntil(
        [&] {
            // Without an event loop the output is read only when asked for.
            watch.process()->waitForReadyRead(0);
            if (watch.process()->canReadLine())
                told = watch.process()->readLine();
            return told.startsWith("area ");
        },
        kTimeoutMs);
    const QList<QByteArray> numbers = told.trimmed().split(' ');
    if (numbers.size() != 5) {
        bench::timedOut("a program did not say where its rows lie");
        return false;
    }
    program.area = QRect(numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt(), numbers[4].toInt());
    watch.pumpFor(1000);
    program.rows = watch.grab(program.area);
    watch.end();
    return !program.rows.isEmpty();
}

void runOnce(bench::ScreenWatch &watch, Program &program, const QProcessEnvironment &environment)
{
    AppSettings::shared().setStorageDirectory(program.storageFolder);
    watch.expect(program.area, program.rows);
    watch.launch(program.binary, program.arguments, environment);
    const bool rows = !program.rows.isEmpty();
    if (!watch.pumpUntil([&] { return watch.painted() >= 0 && (!rows || watch.shown() >= 0); }, kTimeoutMs)) {
        bench::timedOut(rows ? "a started program did not show its rows within 60 s, or ended first"
                             : "a started window was not painted within 60 s, or its process ended first");
    }
    program.painted.add(watch.painted(), watch.paintedUsage());
    if (rows)
        program.shown.add(watch.shown(), watch.shownUsage());
    watch.end();
    watch.expect({}, {});
}

// The rows as the sidebar lists them, newest first, for the reference's list.
QString writeRows(const QList<Recording> &library, const QString &path)
{
    QList<Recording> sorted = library;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Recording &a, const Recording &b) { return a.date > b.date; });
    QString rows;
    for (const Recording &r : std::as_const(sorted))
        rows += r.title + u'\n' + r.formattedDate() + u" · "_s + r.formattedDuration() + u"\n\n"_s;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(rows.toUtf8());
    return path;
}

int cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : -1;
}

// Writes the library into the default storage folder, laid out anew where a layout is given;
// returns that folder.
QString writeLibrary(const QList<Recording> &library,
                     const std::optional<vantrell::test::JsonLayout> &layout = std::nullopt)
{
    AppSettings::shared().setHasCompletedSetup(true);
    const QString libraryFolder = AppSettings::shared().storageURL();
    StorageService::shared().saveRecordings(library);
    StorageService::shared().waitForSaves();
    if (layout) {
        QFile file(QDir(libraryFolder).filePath(u"recordings.json"_s));
        QByteArray text;
        if (file.open(QIODevice::ReadOnly))
            text = vantrell::test::relaid(file.readAll(), *layout);
        file.close();
        if (text.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            std::fprintf(stderr, "the library could not be laid out anew\n");
    }
    return libraryFolder;
}

// The layout the arguments name ("--layout two-spaces" or "--layout minified"); none for the
// store's own.
std::optional<vantrell::test::JsonLayout> layoutFrom(const QStringList &arguments, QString *name)
{
    const qsizetype at = arguments.indexOf(u"--layout"_s);
    const QString option = at > 0 ? arguments.value(at + 1) : QString();
    if (option == u"two-spaces"_s) {
        *name = u"indented by two spaces"_s;
        return vantrell::test::JsonLayout::twoSpaces();
    }
    if (option == u"minified"_s) {
        *name = u"minified"_s;
        return vantrell::test::JsonLayout::minified();
    }
    *name = u"in the store's own layout"_s;
    return std::nullopt;
}

// The library's length the arguments name ("--recordings N"); 1,000 without.
int recordingsFrom(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(u"--recordings"_s);
    return at > 0 ? qMax(1, arguments.value(at + 1).toInt()) : 1000;
}

void startToRows(quint32 seed, int rounds, const QStringList &arguments)
{
    const QList<Recording> library = bench::generatedLibrary(seed, recordingsFrom(arguments));
    QString layoutName;
    const std::optional<vantrell::test::JsonLayout> layout = layoutFrom(arguments, &layoutName);
    const QString libraryFolder = writeLibrary(library, layout);
    const QString emptyFolder = QDir::home().filePath(u"empty"_s);
    QDir().mkpath(emptyFolder);
    std::printf("library: %lld recordings, recordings.json %.1f MB, %s\n", static_cast<long long>(library.size()),
                QFileInfo(QDir(libraryFolder).filePath(u"recordings.json"_s)).size() / 1e6, qPrintable(layoutName));
    const QString rowsFile = writeRows(library, QDir::home().filePath(u"rows.txt"_s));

    bench::VirtualDisplay display;
    if (display.display().isEmpty()) {
        bench::timedOut("Xvfb did not start within 30 s");
        return;
    }
    bench::ScreenWatch watch(display.display());
    if (!watch.isReady()) {
        std::printf("no X server with the DAMAGE extension at %s\n", display.display().constData());
        return;
    }
    const QProcessEnvironment environment = display.environment();

    Program hello{"Qt window with a label", kReference, {}, emptyFolder};
    const QByteArray listName = "Qt list window, " + QByteArray::number(library.size()) + " rows";
    const QByteArray fullName = "Vantrell, " + QByteArray::number(library.size()) + " recordings";
    Program list{listName.constData(), kReference, {u"--list"_s, rowsFile}, emptyFolder};
    // The same window that reads its rows from the library first, with simdjson.
    Program read{"the same, read with simdjson", kReference, {u"--library"_s, libraryFolder}, emptyFolder};
    Program empty{"Vantrell, empty library", kVantrell, {}, emptyFolder};
    Program full{fullName.constData(), kVantrell, {}, libraryFolder};
    if (!calibrate(watch, list, kReference, {u"--list"_s, rowsFile, u"--tell-area"_s}, environment)
        || !calibrate(watch, read, kReference, {u"--library"_s, libraryFolder, u"--tell-area"_s}, environment)
        || !calibrate(watch, full, QCoreApplication::applicationFilePath(), {u"--calibrate"_s}, environment))
        return;
    // Taken in turns, each round in another order, so a change of the machine's load meets all.
    QList<Program *> order = {&list, &full, &hello, &read, &empty};
    for (int round = 0; round < rounds; ++round) {
        for (Program *program : std::as_const(order))
            runOnce(watch, *program, environment);
        std::rotate(order.begin(), order.begin() + 1, order.end());
    }
    AppSettings::shared().setStorageDirectory(libraryFolder);

    std::printf("ms from the start of the process, median / best / worst of %d rounds, with the median processor "
                "seconds and peak memory of the process by then; load average %s at the end:\n",
                rounds, bench::loadAverage().constData());
    const auto line = [](const char *what, const Program &p, const Series &s) {
        std::printf("  %-28s %-16s %6.0f / %6.0f / %6.0f   cpu %5.2f s   peak %4.0f MB", p.name, what, s.time().median,
                    s.time().best, s.worst(), s.processor(), s.memory());
    };
    line("first frame", hello, hello.painted);
    std::printf("\n");
    line("first frame", empty, empty.painted);
    std::printf("   %.2f x the label window (goal <= 2.5)\n",
                empty.painted.time().median / hello.painted.time().median);
    line("first frame", full, full.painted);
    std::printf("   %.2f x the empty library (goal <= 1.2)\n",
                full.painted.time().median / empty.painted.time().median);
    line("rows visible", list, list.shown);
    std::printf("\n");
    line("rows visible", read, read.shown);
    std::printf("\n");
    line("rows visible", full, full.shown);
    std::printf("   %.2f x the Qt list window (goal <= 2), %.2f x the one that reads\n",
                full.shown.time().median / list.shown.time().median,
                full.shown.time().median / read.shown.time().median);
}

// The window as main() makes it, in the environment it was started with; once the list it read
// shows in the sidebar, says where the list's rows lie ("area X Y W H", in the window). The
// benchmark then reads what the rows look like from the screen.
int calibrateWindow(int argc, char **argv)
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
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &app, [&] {
        const RecorderViewModel &viewModel = window.viewModel();
        QListView *list = window.sidebar() ? window.sidebar()->listView() : nullptr;
        if (viewModel.isLoading() || viewModel.recordings().isEmpty() || !list || !list->isVisible())
            return;
        check.stop();
        // Once the list has laid out its rows and its scroll bar.
        QTimer::singleShot(1000, &app, [&window, list] {
            const QRect area(list->viewport()->mapTo(&window, QPoint(0, 0)), list->viewport()->size());
            std::printf("area %d %d %d %d\n", area.x(), area.y(), area.width(), area.height());
            std::fflush(stdout);
        });
    });
    check.start(50);
    const int exitCode = delegate.exec();
    return AppDelegate::finishBeforeExit(exitCode);
}
}

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--calibrate") == 0)
        return calibrateWindow(argc, argv);
    // This process's own window (the stall) paints offscreen; the started ones on Xvfb.
    qputenv("QT_QPA_PLATFORM", "offscreen");

    vantrell::test::TestEnvironment environment;
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        std::fprintf(stderr, "no test services: source scripts/dev-services\n");
        return 1;
    }
    const quint32 seed = bench::seedFrom(app.arguments());
    const qsizetype roundsAt = app.arguments().indexOf(u"--rounds"_s);
    const int rounds = roundsAt > 0 ? qMax(1, app.arguments().value(roundsAt + 1).toInt()) : 5;
    std::printf("seed %u, %d cores, load average %s\n", seed, cores(), bench::loadAverage().constData());
    vantrell::test::StandinServer server;
    server.addUser(kUser, kPassword, u"Ann"_s);
    // The started processes restore the session against it.
    qputenv("VANTRELL_API_URL", server.baseURL().toUtf8());
    if (!app.arguments().contains(u"--start-only"_s))
        stallOpeningLongTexts(server);
    {
        // Signed in as the started programs find it: the token in the keyring.
        TokenStore tokens;
        APIService api(server.baseURL(), tokens);
        AuthService auth(api);
        vantrell::test::await(auth.login(kUser, kPassword));
        // On the keyring before a program is started to find it there.
        TokenStore::finishChanges(QDeadlineTimer(30000));
    }
    // For profiling the binary by hand: the library and the session ready, and the stand-in
    // answering, for the seconds given.
    if (const qsizetype holdAt = app.arguments().indexOf(u"--hold"_s); holdAt > 0) {
        QString layoutName;
        writeLibrary(bench::generatedLibrary(seed, recordingsFrom(app.arguments())),
                     layoutFrom(app.arguments(), &layoutName));
        std::printf("HOME=%s VANTRELL_API_URL=%s %s\n", qPrintable(QDir::homePath()), qPrintable(server.baseURL()),
                    qPrintable(kVantrell));
        std::fflush(stdout);
        bench::runFor(1000 * app.arguments().value(holdAt + 1).toInt());
        return 0;
    }
    startToRows(seed, rounds, app.arguments());
    return bench::exitCode();
}
