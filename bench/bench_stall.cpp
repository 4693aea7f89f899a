// How long the window's thread stops turning while a user records and stops, and while the window
// moves to another storage folder: the longest gap between two turns of its event loop. The
// window is the real one (ContentView, signed in, on Xvfb with the xcb platform) with the default
// settings, so every stop is followed by the transcription and the summary; it lists a library
// of 1,000 recordings made here from a seed (printed; --seed N makes the same again). Its buttons
// are clicked as a user clicks them: the record screen's to start, the sidebar's to stop. The
// recording holds speech played into the microphone, sentences none of the project's tuning used,
// spoken by flite.
//
// Each run measures, taking turns with the operations: the idle window for a second, a whole
// repaint, and the idle window while pocketsphinx_continuous recognises the same speech in a
// process of its own on the same cores: what the recognition's work alone costs the window. The
// loop that turns is the window's own event loop, as the app runs it: QTest's waits sleep up to
// 10 ms between turns, which a gap would take in. Each operation prints its wall time and the
// processor time of this process beside its stall; the peak memory comes at the end.
//
// With --trace, each longest gap is followed by what the window's thread handled in it: every
// event of a millisecond or more, with its wall and processor time, and the paints inside them.
// Needs the test services (scripts/dev-services). For a small machine, on two cores:
//   taskset -c 0,1 bench/bench_stall [--runs N] [--seed N] [--trace]
#include "AwaitTask.h"
#include "BenchRuns.h"
#include "GeneratedLibrary.h"
#include "SpeechAudio.h"
#include "SpokenSentences.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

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
constexpr int kIdleMs = 1000;
constexpr int kTimeoutMs = 120000;
constexpr double kSpeechSeconds = 20;
const QString kModel = u"/usr/share/pocketsphinx/model/en-us"_s;
// What follows the end of each operation, so that what it left queued is counted too.
constexpr int kAfterMs = 300;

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

// One operation: its longest stall, its wall time and the processor time of this process and of
// the processes it started.
struct Measured
{
    double stall = -1;
    double wall = 0;
    double cpu = 0;
    double others = 0;
};

// Measures from now until the end of `operation` (false: it timed out) and kAfterMs more.
Measured measured(const char *what, const std::function<bool()> &operation)
{
    StallProbe probe;
    QElapsedTimer wall;
    wall.start();
    const double cpu = bench::cpuSeconds(RUSAGE_SELF);
    const double others = bench::cpuSeconds(RUSAGE_CHILDREN);
    if (!operation())
        return {};
    bench::runFor(kAfterMs);
    probe.tell(what);
    return {probe.longestMs(), wall.nsecsElapsed() / 1e9, bench::cpuSeconds(RUSAGE_SELF) - cpu,
            bench::cpuSeconds(RUSAGE_CHILDREN) - others};
}

// A meeting's worth of speech, spoken anew from the seed: a 16 kHz WAV of about kSpeechSeconds.
QString speak(const QString &folder, const QStringList &sentences, QRandomGenerator &random)
{
    QDir().mkpath(folder);
    vantrell::test::SpeechAudio audio(folder);
    static const QStringList voices = {u"rms"_s, u"slt"_s, u"awb"_s, u"kal16"_s};
    while (audio.duration() < kSpeechSeconds) {
        audio.say(sentences[random.bounded(int(sentences.size()))], voices[random.bounded(int(voices.size()))]);
        audio.pause(0.3 + random.bounded(1.2));
    }
    return audio.writeWav(u"speech.wav"_s);
}

bool stopEnded(RecorderViewModel &viewModel, const QUuid &id)
{
    const auto &list = viewModel.recordings();
    const auto found = std::find_if(list.begin(), list.end(), [&](const Recording &r) { return r.id == id; });
    // Stopped, transcribed and summarized, as the default settings have it.
    return !viewModel.isRecording() && !viewModel.isProcessing() && viewModel.canChangeStorageFolder()
        && found != list.end() && found->status == RecordingStatus::completed && !found->transcriptSegments.isEmpty();
}

// Clicked from the event loop, as a user clicks: the click's own work counts.
void click(QAbstractButton *button)
{
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); });
}

struct Runs
{
    QList<Measured> idle, repaint, beside, start, recording, stop, change;
};

void measureRecording(ContentView &window, const QString &speech, Runs &runs)
{
    RecorderViewModel &viewModel = window.viewModel();
    // The record screen's button starts; the sidebar's stops.
    runs.start << measured("record click", [&] {
        auto *record = window.detailContent() ? window.detailContent()->findChild<RecordButton *>() : nullptr;
        if (!record)
            return false;
        click(record);
        return runUntil([&] { return viewModel.isRecording(); });
    });
    const std::optional<Recording> recorded = viewModel.selectedRecording();
    runs.recording << measured("recording", [&] {
        QProcess player;
        player.start(u"paplay"_s, {u"-d"_s, u"ci_mic_feed"_s, speech});
        return runUntil([&] { return player.state() == QProcess::NotRunning; }) && player.exitCode() == 0;
    });
    runs.stop << measured("stop click to summary", [&] {
        if (!recorded)
            return false;
        click(window.sidebar()->recordButton());
        const bool ended = runUntil([&] { return stopEnded(viewModel, recorded->id); });
        if (!ended && viewModel.errorMessage())
            std::fprintf(stderr, "the window says: %s\n", qPrintable(*viewModel.errorMessage()));
        return ended;
    });
}

// The idle window while the same speech is recognised beside it, in a process of its own.
Measured besideRecognition(const QString &speech)
{
    return measured("idle beside pocketsphinx_continuous", [&] {
        QProcess continuous;
        continuous.setStandardOutputFile(QProcess::nullDevice());
        continuous.start(u"pocketsphinx_continuous"_s,
                         {u"-infile"_s, speech, u"-hmm"_s, kModel + u"/en-us"_s, u"-lm"_s, kModel + u"/en-us.lm.bin"_s,
                          u"-dict"_s, kModel + u"/cmudict-en-us.dict"_s, u"-logfn"_s, u"/dev/null"_s});
        return runUntil([&] { return continuous.state() == QProcess::NotRunning; }) && continuous.exitCode() == 0;
    });
}

void printRuns(const char *what, const QList<Measured> &runs)
{
    QList<double> stalls, walls, cpus, others;
    for (const Measured &m : runs) {
        stalls << m.stall;
        walls << m.wall;
        cpus << m.cpu;
        others << m.others;
    }
    std::printf("  %-38s stall longest %6.1f ms, median %6.1f ms   wall %6.2f s, cpu %6.2f s + %5.2f s in the "
                "processes it started (medians)\n",
                what, *std::max_element(stalls.begin(), stalls.end()), bench::spreadOf(stalls).median,
                bench::spreadOf(walls).median, bench::spreadOf(cpus).median, bench::spreadOf(others).median);
}

bool failed(const QList<Measured> &runs)
{
    return !runs.isEmpty() && runs.last().stall < 0;
}

int measure(ContentView &window, const QString &first, const QString &second, const QString &speech, int runs)
{
    RecorderViewModel &viewModel = window.viewModel();
    Runs r;
    for (int run = 0; run < runs; ++run) {
        r.idle << measured("idle", [] {
            bench::runFor(kIdleMs);
            return true;
        });
        r.repaint << measured("repaint", [&] {
            window.update();
            return true;
        });
        r.beside << besideRecognition(speech);
        measureRecording(window, speech, r);
        if (!failed(r.start) && !failed(r.recording) && !failed(r.stop)) {
            r.change << measured("folder change", [&] {
                return viewModel.changeStorageFolder(run % 2 ? first : second)
                    && runUntil([&] { return !viewModel.isLoading() && viewModel.recordings().size() >= 1000; });
            });
        }
        const std::pair<const char *, const QList<Measured> *> operations[] = {
            {"the recogniser beside the window", &r.beside},
            {"the record click", &r.start},
            {"the recording", &r.recording},
            {"the stop, transcription and summary", &r.stop},
            {"the folder change", &r.change}};
        for (const auto &[name, m] : operations) {
            if (m->isEmpty() || failed(*m)) {
                bench::timedOut(name);
                return bench::exitCode();
            }
        }
        std::printf("  run %d: idle %5.1f ms, beside the recogniser %5.1f ms, record click %5.1f ms, recording %5.1f "
                    "ms, stop to summary %6.1f ms (%.1f s), folder change %6.1f ms\n",
                    run + 1, r.idle.last().stall, r.beside.last().stall, r.start.last().stall, r.recording.last().stall,
                    r.stop.last().stall, r.stop.last().wall, r.change.last().stall);
    }
    std::printf("longest stall of the window's event loop (goal <= 50 ms), %d runs, load average %s:\n", runs,
                bench::loadAverage().constData());
    printRuns("record click", r.start);
    printRuns("recording", r.recording);
    printRuns("stop click to transcript and summary", r.stop);
    printRuns("folder change (1,000)", r.change);
    printRuns("reference: idle, 1 s", r.idle);
    printRuns("reference: whole repaint", r.repaint);
    printRuns("reference: idle beside the recogniser", r.beside);
    std::printf("  peak memory of this process %.1f MB\n", bench::peakKilobytes() / 1024.0);
    return 0;
}

void writeLibrary(const QString &folder, quint32 seed)
{
    QDir().mkpath(folder);
    StorageService::shared().saveRecordingsInBackground(bench::generatedLibrary(seed), folder);
    StorageService::shared().waitForSaves();
}
}

int main(int argc, char **argv)
{
    vantrell::test::TestEnvironment environment;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        std::fprintf(stderr, "no test services: source scripts/dev-services\n");
        return 1;
    }
    int runs = 4;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    TracedApplication::tracing = arguments.contains(u"--trace"_s);
    if (const qsizetype at = arguments.indexOf(u"--runs"_s); at > 0)
        runs = std::max(1, arguments.value(at + 1).toInt());
    const quint32 seed = bench::seedFrom(arguments);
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
        const QString first = AppSettings::shared().storageURL();
        const QString second = QDir::home().filePath(u"Second library"_s);
        writeLibrary(first, seed);
        writeLibrary(second, seed + 1);
        QRandomGenerator random(seed);
        const QString speech = speak(QDir::home().filePath(u"speech"_s), bench::speakableSentences(), random);
        std::printf("seed %u, %d cores, load average %s\n", seed, QThread::idealThreadCount(),
                    bench::loadAverage().constData());
        vantrell::test::StandinServer server;
        server.addUser(kUser, kPassword, u"Ann"_s);
        // The summaries go to it too.
        qputenv("VANTRELL_API_URL", server.baseURL().toUtf8());
        TokenStore tokens;
        APIService api(server.baseURL(), tokens);
        AuthService auth(api);
        vantrell::test::await(auth.login(kUser, kPassword));
        ContentView window(auth);
        // As main() starts it: the permission checks, and FFmpeg loaded once the first frame is in.
        AppDelegate::startWindowTask(window);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window) || !window.sidebar()) {
            std::fprintf(stderr, "the window did not show\n");
            result = 1;
        } else if (!runUntil([&] { return !window.viewModel().isLoading(); })) {
            std::fprintf(stderr, "the recordings list did not load\n");
            result = 1;
        } else {
            result = measure(window, first, second, speech, runs);
        }
    }
    xvfb.terminate();
    xvfb.waitForFinished(10000);
    return result;
}
