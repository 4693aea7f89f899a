// What a recording costs with the window shown: the processor time the application spends per
// minute of recording the microphone and the system audio into AAC, all threads and the window's
// thread alone, beside an ffmpeg pipeline that records the same two sources, mixes them and
// encodes AAC at 128 kbit/s, in the same run; as the machine is and with 16 busy loops on top.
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
#include <QLoggingCategory>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kSeconds = 20;
const QString kUser = u"ann@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Cost
{
    double all = 0; // processor seconds per minute of recording
    double window = 0; // of them, the window's thread
};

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
    QTest::qWait(500);
    const double allBefore = cpuSeconds(RUSAGE_SELF);
    const double windowBefore = cpuSeconds(RUSAGE_THREAD);
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(kSeconds * 1000);
    const double perMinute = 60.0 / (wall.nsecsElapsed() / 1e9);
    const Cost cost{(cpuSeconds(RUSAGE_SELF) - allBefore) * perMinute,
                    (cpuSeconds(RUSAGE_THREAD) - windowBefore) * perMinute};
    viewModel.toggleRecording();
    if (!QTest::qWaitFor([&] { return !viewModel.isRecording(); }, 20000))
        bench::timedOut("the recording did not stop within 20 s");
    return cost;
}

// ffmpeg records both sources as long, under /usr/bin/time for its own processor time.
double ffmpegPipeline()
{
    const QString out = QDir::temp().filePath(u"bench_recording_ffmpeg.m4a"_s);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::SeparateChannels);
    ffmpeg.start(u"/usr/bin/time"_s,
                 {u"-f"_s,
                  u"cpu %U %S"_s,
                  u"ffmpeg"_s,
                  u"-nostdin"_s,
                  u"-loglevel"_s,
                  u"error"_s,
                  u"-y"_s,
                  u"-f"_s,
                  u"pulse"_s,
                  u"-i"_s,
                  u"ci_mic"_s,
                  u"-f"_s,
                  u"pulse"_s,
                  u"-i"_s,
                  u"ci_speaker.monitor"_s,
                  u"-filter_complex"_s,
                  u"amix=inputs=2"_s,
                  u"-c:a"_s,
                  u"aac"_s,
                  u"-b:a"_s,
                  u"128k"_s,
                  u"-t"_s,
                  QString::number(kSeconds),
                  out});
    if (!QTest::qWaitFor([&] { return ffmpeg.state() == QProcess::NotRunning; }, (kSeconds + 60) * 1000)) {
        bench::timedOut("ffmpeg did not end a minute after its recording");
        return -1;
    }
    QFile::remove(out);
    for (const QByteArray &line : ffmpeg.readAllStandardError().split('\n')) {
        if (line.startsWith("cpu ")) {
            const QList<QByteArray> parts = line.split(' ');
            return (parts.value(1).toDouble() + parts.value(2).toDouble()) * 60.0 / kSeconds;
        }
    }
    return -1;
}

void measure(const char *condition, ContentView &window)
{
    const vantrell::test::TonePlayer microphone(u"ci_mic_feed"_s, 440, 0.3);
    const vantrell::test::TonePlayer output(u"ci_speaker"_s, 1000, 0.3);
    const Cost app = ours(window);
    const double reference = ffmpegPipeline();
    std::printf("%s (load average %s), processor seconds per minute of recording:\n", condition,
                bench::loadAverage().constData());
    std::printf("  Vantrell, window shown   %5.2f s (the window's thread %5.2f s)\n", app.all, app.window);
    std::printf("  ffmpeg pulse x2, amix, AAC 128k   %5.2f s   -> %.2f x ffmpeg (goal <= 1.0)\n", reference,
                app.all / reference);
}
}

int main(int argc, char **argv)
{
    vantrell::test::TestEnvironment environment;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        std::fprintf(stderr, "no test services: source scripts/dev-services\n");
        return 1;
    }
    // The window on an X server of its own, as on a desktop.
    QProcess xvfb;
    xvfb.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x800x24"_s, u"-nolisten"_s, u"tcp"_s});
    if (!xvfb.waitForReadyRead(30000)) {
        std::fprintf(stderr, "Xvfb did not start within 30 s\n");
        return 1;
    }
    qputenv("DISPLAY", ":" + xvfb.readLine().trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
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
