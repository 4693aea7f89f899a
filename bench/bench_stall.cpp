// How long the window's thread stops turning when a recording stops and when the window moves to
// another storage folder: the longest gap between two turns of its event loop across each, with
// 16 busy loops beside it. The window is the real one (ContentView, signed in, on Xvfb with the
// xcb platform) on a folder of 1,000 recordings; the recording is a real one of the microphone
// and the system audio, a few seconds long; the folder change goes to another folder of 1,000
// recordings and back, run after run, between the stops. The libraries are made here from a seed
// of their own: titles, lengths, transcripts, participants and states all vary.
// Needs the test services (scripts/dev-services). Prints; run from the build folder:
// bench/bench_stall [runs]
#include "AwaitTask.h"
#include "BenchRuns.h"
#include "SoundTools.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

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
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kUser = u"ann@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;
constexpr int kRecordMs = 3000;
constexpr int kTimeoutMs = 60000;
// What follows the end of each operation, so that what it left queued is counted too.
constexpr int kAfterMs = 300;

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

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

// The longest gap between two turns of the main thread's event loop while it lives: a 1 ms
// timer, whose timeouts come once per turn at most.
class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double longestMs() const { return std::max(m_longest, m_clock.nsecsElapsed() - m_last) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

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
    if (!QTest::qWaitFor([&] { return viewModel.isRecording(); }, kTimeoutMs))
        return -1;
    QTest::qWait(kRecordMs);
    StallProbe probe;
    viewModel.toggleRecording();
    if (!QTest::qWaitFor([&] { return stopEnded(viewModel); }, kTimeoutMs))
        return -1;
    QTest::qWait(kAfterMs);
    return probe.longestMs();
}

double stallOnFolderChange(RecorderViewModel &viewModel, const QString &folder)
{
    StallProbe probe;
    if (!viewModel.changeStorageFolder(folder))
        return -1;
    if (!QTest::qWaitFor([&] { return !viewModel.isLoading() && viewModel.recordings().size() >= 1000; }, kTimeoutMs))
        return -1;
    QTest::qWait(kAfterMs);
    return probe.longestMs();
}

void writeLibrary(const QString &folder, quint32 seed)
{
    QDir().mkpath(folder);
    StorageService::shared().saveRecordingsInBackground(variedLibrary(seed), folder);
    StorageService::shared().waitForSaves();
}

int measure(ContentView &window, const QString &first, const QString &second, int runs)
{
    RecorderViewModel &viewModel = window.viewModel();
    const vantrell::test::TonePlayer microphone(u"ci_mic_feed"_s, 440, 0.3);
    const vantrell::test::TonePlayer output(u"ci_speaker"_s, 1000, 0.3);
    QList<double> stops;
    QList<double> changes;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const double windowBefore = cpuSeconds(RUSAGE_THREAD);
    QElapsedTimer wall;
    wall.start();
    for (int run = 0; run < runs; ++run) {
        const double stop = stallOnStop(viewModel);
        const double change = stallOnFolderChange(viewModel, run % 2 ? first : second);
        if (stop < 0 || change < 0) {
            std::fprintf(stderr, "run %d timed out after %d s (%s)\n", run + 1, kTimeoutMs / 1000,
                         stop < 0 ? "stop" : "folder change");
            return 1;
        }
        std::printf("  run %d: stop %6.1f ms, folder change %6.1f ms\n", run + 1, stop, change);
        stops.append(stop);
        changes.append(change);
    }
    const auto longest = [](const QList<double> &values) { return *std::max_element(values.begin(), values.end()); };
    std::printf("longest stall of the window's event loop (goal <= 50 ms), %d runs, 16 busy loops, load %s:\n", runs,
                bench::loadAverage().constData());
    std::printf("  stop of a recording      longest %6.1f ms, median %6.1f ms\n", longest(stops),
                bench::spreadOf(stops).median);
    std::printf("  folder change (1,000)    longest %6.1f ms, median %6.1f ms\n", longest(changes),
                bench::spreadOf(changes).median);
    std::printf("  wall %.1f s, CPU %.2f s (the window's thread %.2f s), peak memory %.1f MB\n",
                wall.nsecsElapsed() / 1e9, cpuSeconds(RUSAGE_SELF) - cpuBefore,
                cpuSeconds(RUSAGE_THREAD) - windowBefore, peakKilobytes() / 1024.0);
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
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 6;
    QProcess xvfb;
    if (!bench::ownDisplay(xvfb))
        return 1;
    int result = 0;
    {
        QApplication app(argc, argv);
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
        } else if (!QTest::qWaitFor([&] { return !window.viewModel().isLoading(); }, kTimeoutMs)) {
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
