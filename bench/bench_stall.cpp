// How long the window's thread stops turning when a recording stops and when the window moves to
// another storage folder: the longest gap between two turns of its event loop across each, with
// 16 busy loops beside it. The window is the real one (ContentView, signed in, on Xvfb with the
// xcb platform) on a folder of 1,000 recordings; the recording is a real one of the microphone
// and the system audio, a few seconds long; the folder change goes to another folder of 1,000
// recordings and back, run after run, between the stops. The libraries are made here from a seed
// of their own: titles, lengths, transcripts, participants and states all vary.
//
// Each run also measures two references, taking turns with the operations: a second in which
// nothing happens (the longest gap the busy machine gives an idle window) and a repaint of the
// whole window. The loop that turns is the window's own event loop, as the app runs it: QTest's
// waits sleep up to 10 ms between turns, which a gap would take in.
//
// With --trace, each longest gap is followed by what the window's thread handled in it: every
// event of a millisecond or more, with its wall and processor time, and the paints inside them.
// Needs the test services (scripts/dev-services). Prints; run from the build folder:
// bench/bench_stall [runs] [--trace]
#include "AwaitTask.h"
#include "BenchRuns.h"
#include "SoundTools.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

#include "app/AppDelegate.h"
#include "app/ContentView.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPaintEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kUser = u"ann@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;
constexpr int kRecordMs = 3000;
constexpr int kIdleMs = 1000;
constexpr int kTimeoutMs = 60000;
// What follows the end of each operation, so that what it left queued is counted too.
constexpr int kAfterMs = 300;

// A library unlike the one the storage benchmarks use: mixed languages and scripts, lengths from
// seconds to hours, transcripts from none to 1,500 lines, a few entries left mid-step.
QList<Recording> variedLibrary(quint32 seed)
{
    static const QStringList words =
        u"und der die Besprechung Zahlen Quartal Kunde Rückmeldung Übergabe straße größer "
        u"we shipped the fix roadmap hiring budget latency p99 rollback incident on-call "
        u"réunion équipe café naïve déjà überprüfen Ärger Öffnung 東京 会議 予算 "
        u"ok so um yeah right actually basically next steps owner deadline 2027 Q3 v1.4.2"_s.split(u' ');
    QRandomGenerator random(seed);
    const auto text = [&](int minWords, int maxWords) {
        const int n = minWords + int(random.bounded(maxWords - minWords + 1));
        QString out;
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                out += random.bounded(9) == 0 ? u", "_s : u" "_s;
            out += words[random.bounded(int(words.size()))];
        }
        return out;
    };
    static const RecordingStatus statuses[] = {RecordingStatus::completed,    RecordingStatus::completed,
                                               RecordingStatus::completed,    RecordingStatus::failed,
                                               RecordingStatus::transcribing, RecordingStatus::summarizing};
    QList<Recording> list;
    list.reserve(1000);
    QDateTime date = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 1000; ++i) {
        date = date.addSecs(-qint64(random.bounded(60, 3 * 86400)));
        const double duration = 5.0 + random.bounded(3.0 * 3600);
        Recording r{.title = text(1, 8),
                    .date = date,
                    .duration = duration,
                    .audioFileName = QStringLiteral("recording_%1_%2.m4a").arg(seed).arg(i),
                    .status = statuses[random.bounded(int(std::size(statuses)))]};
        const int lines = random.bounded(5) == 0 ? 0 : int(random.bounded(1500));
        r.transcriptSegments.reserve(lines);
        double at = random.bounded(3.0);
        for (int s = 0; s < lines; ++s) {
            r.transcriptSegments.append(TranscriptSegment{.timestamp = at, .text = text(1, 30)});
            at += 0.5 + random.bounded(11.5);
        }
        if (lines > 0)
            r.summary = text(20, 600);
        const int people = int(random.bounded(14));
        for (int p = 0; p < people; ++p)
            r.participants.append(Participant{.name = text(1, 3), .isDetectedByAI = random.bounded(7) == 0});
        list.append(std::move(r));
    }
    return list;
}

// What the window's thread handled, for --trace: each event delivered from its event loop, and
// each paint within one, of a millisecond or more.
struct Handled
{
    qint64 start = 0;
    qint64 wall = 0;
    qint64 cpu = 0;
    QByteArray what;
};

class TracedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    static inline bool tracing = false;
    static inline std::vector<Handled> handled;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool outermost = m_depth == 0;
        if (!tracing || QThread::currentThread() != thread() || (!outermost && event->type() != QEvent::Paint))
            return QApplication::notify(receiver, event);
        // Read now: the event may delete its receiver (a deferred delete).
        const char *receiverClass = receiver->metaObject()->className();
        ++m_depth;
        const qint64 start = bench::wallNanoseconds();
        const qint64 cpu = bench::threadCpuNanoseconds();
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 wall = bench::wallNanoseconds() - start;
        if (wall >= 1000000) {
            QByteArray what = outermost ? QByteArray() : QByteArray("  paint of ");
            what += receiverClass;
            if (event->type() == QEvent::Paint) {
                const QRect area = static_cast<QPaintEvent *>(event)->rect();
                what += ' ' + QByteArray::number(area.width()) + 'x' + QByteArray::number(area.height());
            } else {
                what += " event " + QByteArray::number(int(event->type()));
            }
            handled.push_back({start, wall, bench::threadCpuNanoseconds() - cpu, what});
        }
        return result;
    }

private:
    int m_depth = 0;
};

// The longest stall while it lives and, with --trace, what the window's thread handled in it.
class StallProbe
{
public:
    StallProbe() { TracedApplication::handled.clear(); }
    double longestMs() const { return m_meter.longestMs(); }
    void tell(const char *what) const
    {
        if (!TracedApplication::tracing)
            return;
        const qint64 from = m_meter.longestFrom();
        const qint64 length = m_meter.longestNanoseconds();
        std::printf("    %s: longest gap %.1f ms, the window's thread busy %.1f ms of it\n", what, length / 1e6,
                    m_meter.longestBusy() / 1e6);
        for (const Handled &h : TracedApplication::handled) {
            if (h.start + h.wall >= from && h.start <= from + length)
                std::printf("      at %6.1f ms: %6.1f ms (busy %5.1f) %s\n", (h.start - from) / 1e6, h.wall / 1e6,
                            h.cpu / 1e6, h.what.constData());
        }
    }

private:
    bench::StallMeter m_meter;
};

bool runUntil(const std::function<bool()> &done)
{
    return bench::runUntil(done, kTimeoutMs);
}

double stallWhileIdle()
{
    StallProbe probe;
    bench::runFor(kIdleMs);
    probe.tell("idle");
    return probe.longestMs();
}

double stallOnRepaint(QWidget &window)
{
    StallProbe probe;
    window.update();
    bench::runFor(kAfterMs);
    probe.tell("repaint");
    return probe.longestMs();
}

bool stopEnded(RecorderViewModel &viewModel)
{
    const std::optional<Recording> &selected = viewModel.selectedRecording();
    return !viewModel.isRecording() && viewModel.canChangeStorageFolder() && selected
        && selected->status != RecordingStatus::recording;
}

// The longest stall across a stop of a real recording of a few seconds; negative on a timeout.
double stallOnStop(RecorderViewModel &viewModel)
{
    viewModel.toggleRecording();
    if (!runUntil([&] { return viewModel.isRecording(); }))
        return -1;
    bench::runFor(kRecordMs);
    StallProbe probe;
    viewModel.toggleRecording();
    if (!runUntil([&] { return stopEnded(viewModel); }))
        return -1;
    bench::runFor(kAfterMs);
    probe.tell("stop");
    return probe.longestMs();
}

double stallOnFolderChange(RecorderViewModel &viewModel, const QString &folder)
{
    StallProbe probe;
    if (!viewModel.changeStorageFolder(folder))
        return -1;
    if (!runUntil([&] { return !viewModel.isLoading() && viewModel.recordings().size() >= 1000; }))
        return -1;
    bench::runFor(kAfterMs);
    probe.tell("folder change");
    return probe.longestMs();
}

void writeLibrary(const QString &folder, quint32 seed)
{
    QDir().mkpath(folder);
    StorageService::shared().saveRecordingsInBackground(variedLibrary(seed), folder);
    StorageService::shared().waitForSaves();
}

struct Stalls
{
    QList<double> idle;
    QList<double> repaint;
    QList<double> stop;
    QList<double> change;
};

void printStalls(const char *what, const QList<double> &values)
{
    std::printf("  %-26s longest %6.1f ms, median %6.1f ms\n", what, *std::max_element(values.begin(), values.end()),
                bench::spreadOf(values).median);
}

int measure(ContentView &window, const QString &first, const QString &second, int runs)
{
    RecorderViewModel &viewModel = window.viewModel();
    const vantrell::test::TonePlayer microphone(u"ci_mic_feed"_s, 440, 0.3);
    const vantrell::test::TonePlayer output(u"ci_speaker"_s, 1000, 0.3);
    Stalls stalls;
    const double cpuBefore = bench::cpuSeconds(RUSAGE_SELF);
    const double windowBefore = bench::cpuSeconds(RUSAGE_THREAD);
    QElapsedTimer wall;
    wall.start();
    for (int run = 0; run < runs; ++run) {
        const double idle = stallWhileIdle();
        const double repaint = stallOnRepaint(window);
        const double stop = stallOnStop(viewModel);
        const double change = stop < 0 ? -1 : stallOnFolderChange(viewModel, run % 2 ? first : second);
        if (stop < 0 || change < 0) {
            bench::timedOut(stop < 0 ? "stop" : "folder change");
            return bench::exitCode();
        }
        std::printf("  run %d: idle %5.1f ms, repaint %5.1f ms, stop %6.1f ms, folder change %6.1f ms\n", run + 1, idle,
                    repaint, stop, change);
        stalls.idle.append(idle);
        stalls.repaint.append(repaint);
        stalls.stop.append(stop);
        stalls.change.append(change);
    }
    std::printf("longest stall of the window's event loop (goal <= 50 ms), %d runs, 16 busy loops, load %s:\n", runs,
                bench::loadAverage().constData());
    printStalls("stop of a recording", stalls.stop);
    printStalls("folder change (1,000)", stalls.change);
    printStalls("reference: idle, 1 s", stalls.idle);
    printStalls("reference: whole repaint", stalls.repaint);
    std::printf("  wall %.1f s, CPU %.2f s (the window's thread %.2f s), peak memory %.1f MB\n",
                wall.nsecsElapsed() / 1e9, bench::cpuSeconds(RUSAGE_SELF) - cpuBefore,
                bench::cpuSeconds(RUSAGE_THREAD) - windowBefore, bench::peakKilobytes() / 1024.0);
    return 0;
}
}

int main(int argc, char **argv)
{
    vantrell::test::TestEnvironment environment;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        std::fprintf(stderr, "no test services: source scripts/dev-services\n");
        return 1;
    }
    int runs = 6;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0)
            TracedApplication::tracing = true;
        else
            runs = std::max(1, atoi(argv[i]));
    }
    QProcess xvfb;
    if (!bench::ownDisplay(xvfb))
        return 1;
    int result = 0;
    {
        TracedApplication app(argc, argv);
        // As the app does.
        AppDelegate::limitPaintingThreads();
        QLoggingCategory::setFilterRules(u"com.vantrell.*.info=false"_s);
        AppSettings::shared().setHasCompletedSetup(true);
        AppSettings::shared().setAutoTranscribe(false);
        const QString first = AppSettings::shared().storageURL();
        const QString second = QDir::home().filePath(u"Second library"_s);
        writeLibrary(first, 7331);
        writeLibrary(second, 90210);
        vantrell::test::StandinServer server;
        server.addUser(kUser, kPassword, u"Ann"_s);
        TokenStore tokens;
        APIService api(server.baseURL(), tokens);
        AuthService auth(api);
        vantrell::test::await(auth.login(kUser, kPassword));
        ContentView window(auth);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window) || !window.sidebar()) {
            std::fprintf(stderr, "the window did not show\n");
            result = 1;
        } else if (!runUntil([&] { return !window.viewModel().isLoading(); })) {
            std::fprintf(stderr, "the recordings list did not load\n");
            result = 1;
        } else {
            bench::BusyLoops busy(16);
            result = measure(window, first, second, runs);
        }
    }
    xvfb.terminate();
    xvfb.waitForFinished(10000);
    return result;
}
