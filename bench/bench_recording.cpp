// What a recording costs with the window shown: the processor time the application spends per
// minute of recording the microphone and the system audio into AAC, all threads and the window's
// thread alone, and its peak memory meanwhile, beside an ffmpeg pipeline that records the same two
// sources in mono (as the application does), mixes them and encodes AAC at 128 kbit/s. The two
// take turns (ours, ffmpeg, ffmpeg, ours, ...) on the same cores, each timed for a minute once it
// has settled; as the machine is and with 16 busy loops on top.
// The window is the real one (ContentView, signed in, on Xvfb with the xcb platform); the new
// recording is selected as a click on the record button leaves it.
// Needs the test services (scripts/dev-services). Prints; run from the build folder:
// bench/bench_recording
#include "AwaitTask.h"
#include "BenchRuns.h"
#include "SoundTools.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

#include "app/ContentView.h"
#include "app/record/RecordButton.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {
// Timed, after the start has settled for kSettle seconds that are not counted.
constexpr int kSeconds = 60;
constexpr int kSettle = 10;
// Turns of each side per condition.
constexpr int kRounds = 2;
const QString kUser = u"ann@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;

// The processor seconds a process has used so far ("self" or a process id).
double processCpuSeconds(const QString &process)
{
    QFile stat(u"/proc/%1/stat"_s.arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // utime and stime are the 12th and 13th fields after the name in parentheses.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK)) : -1;
}

// The largest resident size of a process since its start or resetPeak(), in MB.
double peakMB(const QString &process)
{
    QFile status(u"/proc/%1/status"_s.arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Lets peakMB() count from now on, so each side's peak is that of the recording alone.
void resetPeak(const QString &process)
{
    QFile clear(u"/proc/%1/clear_refs"_s.arg(process));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Cost
{
    double all = 0; // processor seconds per minute of recording
    double window = 0; // of them, the window's thread
    double wall = 0; // seconds timed
    double peak = 0; // MB resident at the most while timed
};
// A side that did not start, stop or finish in time.
constexpr Cost kFailed{-1, -1, 0, -1};

Cost ours(ContentView &window)
{
    RecorderViewModel &viewModel = window.viewModel();
    viewModel.setSelectedRecording(std::nullopt);
    auto *record = window.detailContent()->findChild<RecordButton *>();
    QTest::mouseClick(record, Qt::LeftButton, {}, record->rect().center());
    if (!QTest::qWaitFor([&] { return viewModel.isRecording(); }, 20000)) {
        bench::timedOut("the recording did not start within 20 s");
        return {};
    }
    QTest::qWait(kSettle * 1000);
    resetPeak(u"self"_s);
    const double allBefore = bench::cpuSeconds(RUSAGE_SELF);
    const double windowBefore = bench::cpuSeconds(RUSAGE_THREAD);
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(kSeconds * 1000);
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double perMinute = 60.0 / seconds;
    const Cost cost{(bench::cpuSeconds(RUSAGE_SELF) - allBefore) * perMinute,
                    (bench::cpuSeconds(RUSAGE_THREAD) - windowBefore) * perMinute, seconds, peakMB(u"self"_s)};
    viewModel.toggleRecording();
    if (!QTest::qWaitFor([&] { return !viewModel.isRecording(); }, 20000))
        bench::timedOut("the recording did not stop within 20 s");
    return cost;
}

// ffmpeg records both sources in mono, as the application does: the pulse input's own channel
// option, as "-ac 1" does not reach it and the sound server would hand it stereo. Timed as long
// after settling as long; its processor time read from /proc meanwhile.
Cost ffmpegPipeline()
{
    const QString out = QDir::temp().filePath(u"bench_recording_ffmpeg.m4a"_s);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs on a little past the timed minute, so it is still recording when that ends.
    ffmpeg.start(u"ffmpeg"_s,
                 {u"-nostdin"_s,
                  u"-loglevel"_s,
                  u"error"_s,
                  u"-y"_s,
                  u"-f"_s,
                  u"pulse"_s,
                  u"-channels"_s,
                  u"1"_s,
                  u"-i"_s,
                  u"ci_mic"_s,
                  u"-f"_s,
                  u"pulse"_s,
                  u"-channels"_s,
                  u"1"_s,
                  u"-i"_s,
                  u"ci_speaker.monitor"_s,
                  u"-filter_complex"_s,
                  u"amix=inputs=2"_s,
                  u"-c:a"_s,
                  u"aac"_s,
                  u"-b:a"_s,
                  u"128k"_s,
                  u"-t"_s,
                  QString::number(kSettle + kSeconds + 10),
                  out});
    if (!ffmpeg.waitForStarted()) {
        bench::timedOut("ffmpeg did not start");
        return kFailed;
    }
    const QString pid = QString::number(ffmpeg.processId());
    QTest::qWait(kSettle * 1000);
    resetPeak(pid);
    const double before = processCpuSeconds(pid);
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(kSeconds * 1000);
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double after = processCpuSeconds(pid);
    const Cost cost{(after - before) * 60.0 / seconds, 0, seconds, peakMB(pid)};
    if (!QTest::qWaitFor([&] { return ffmpeg.state() == QProcess::NotRunning; }, (kSeconds + 60) * 1000)) {
        bench::timedOut("ffmpeg did not end a minute after its recording");
        return kFailed;
    }
    QFile::remove(out);
    // Still recording when the timed minute ended, or the figure is not a minute's.
    return before >= 0 && after >= 0 && ffmpeg.exitCode() == 0 ? cost : kFailed;
}

double median(QList<double> values)
{
    return bench::spreadOf(std::move(values)).median;
}

void measure(const char *condition, ContentView &window)
{
    const vantrell::test::TonePlayer microphone(u"ci_mic_feed"_s, 440, 0.3);
    const vantrell::test::TonePlayer output(u"ci_speaker"_s, 1000, 0.3);
    std::printf("%s (load average %s at the start), per minute of recording, %d s timed after %d s settling:\n",
                condition, bench::loadAverage().constData(), kSeconds, kSettle);
    QList<double> ourAll, ourWindow, ourPeak, theirAll, theirPeak;
    const auto print = [](const char *who, const Cost &cost) {
        std::printf("  %-34s wall %5.1f s  processor %5.2f s/min  peak %6.1f MB  (load average %s)\n", who, cost.wall,
                    cost.all, cost.peak, bench::loadAverage().constData());
    };
    // Taken in turns, ours first and last, so a change of the machine's load meets both alike.
    for (int i = 0; i < 2 * kRounds; ++i) {
        if (i % 4 == 0 || i % 4 == 3) {
            const Cost app = ours(window);
            print("Vantrell, window shown", app);
            ourAll << app.all;
            ourWindow << app.window;
            ourPeak << app.peak;
        } else {
            const Cost reference = ffmpegPipeline();
            print("ffmpeg pulse mono x2, amix, AAC 128k", reference);
            theirAll << reference.all;
            theirPeak << reference.peak;
        }
    }
    std::printf("  median: Vantrell %5.2f s/min (the window's thread %5.2f s), peak %.1f MB; ffmpeg %5.2f s/min, "
                "peak %.1f MB\n",
                median(ourAll), median(ourWindow), median(ourPeak), median(theirAll), median(theirPeak));
    std::printf("  -> processor %.2f x ffmpeg (goal <= 1.0), peak memory %.2f x\n", median(ourAll) / median(theirAll),
                median(ourPeak) / median(theirPeak));
}
}

int main(int argc, char **argv)
{
    vantrell::test::TestEnvironment environment;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        std::fprintf(stderr, "no test services: source scripts/dev-services\n");
        return 1;
    }
    QProcess xvfb;
    if (!bench::ownDisplay(xvfb))
        return 1;
    int result = 0;
    {
        QApplication app(argc, argv);
        QLoggingCategory::setFilterRules(u"com.vantrell.app.*.info=false"_s);
        AppSettings::shared().setHasCompletedSetup(true);
        AppSettings::shared().setAutoTranscribe(false);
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
        } else if (!QTest::qWaitFor([&] { return !window.viewModel().isLoading(); }, 30000)) {
            std::fprintf(stderr, "the recordings list did not load\n");
            result = 1;
        } else {
            measure("as the machine is", window);
            bench::BusyLoops busy(16);
            measure("with 16 busy loops", window);
        }
    }
    xvfb.terminate();
    xvfb.waitForFinished(10000);
    return result != 0 ? result : bench::exitCode();
}
