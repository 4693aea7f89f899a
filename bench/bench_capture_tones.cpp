// Where each side of a recording is heard, on a busy machine: records with a steady tone on the
// microphone (440 Hz into ci_mic_feed) and another on the system audio (1000 Hz into ci_speaker)
// beside 16 busy loops and a disk writer, and reports for each tone where the file first and
// last holds it, how far its end lies from the file's end, and how many 50 ms windows in between
// lack it. In the same run parec records the microphone and the system audio's monitor, and its
// counts of windows without the tone stand beside ours: a window the server did not deliver is
// missing in both, one the capture lost only in ours.
//   bench_capture_tones [--seconds S] [--runs N] [--idle]
// Needs the test services (scripts/dev-services); defaults: 20 seconds, 5 runs, with the load.
#include "AwaitTask.h"
#include "BenchRuns.h"
#include "Parec.h"
#include "SoundTools.h"
#include "TestEnvironment.h"

#include "audio/AudioCaptureService.h"
#include "platform/media/AudioFileDecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

using vantrell::test::toneAmplitude;

namespace {
constexpr int micTone = 440;
constexpr int systemTone = 1000;
constexpr double heardAt = 0.15; // both tones play at 0.3

// Busy loops and a disk writer as child processes, ended with this object.
class Load
{
public:
    Load(int busyLoops, const QString &folder)
    {
        for (int i = 0; i < busyLoops; ++i)
            start(QStringLiteral("while :; do :; done"));
        // Writes a gigabyte and syncs it, again and again.
        start(QStringLiteral("while :; do dd if=/dev/zero of='%1/disk-writer' bs=1M count=1024 conv=fdatasync "
                             "status=none; done")
                  .arg(folder));
    }
    ~Load()
    {
        for (const auto &process : m_processes) {
            ::kill(-pid_t(process->processId()), SIGKILL);
            process->waitForFinished();
        }
    }

private:
    void start(const QString &script)
    {
        auto process = std::make_unique<QProcess>();
        // Its own process group, so that the end reaches dd too.
        process->setChildProcessModifier([] { setpgid(0, 0); });
        process->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 2>/dev/null; ") + script});
        if (!process->waitForStarted())
            bench::timedOut("a load process did not start within 30 s");
        m_processes.push_back(std::move(process));
    }
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

struct Heard
{
    double first = -1; // seconds; -1: never
    double last = -1; // end of the last window that holds the tone
    double tail = -1; // from there to the end of the samples, to 10 ms
    int missing = 0; // 50 ms windows between first and last without the tone
};

Heard whereHeard(const std::vector<float> &samples, int rate, double frequency)
{
    const size_t window = size_t(rate / 20);
    Heard heard;
    long firstWindow = -1, lastWindow = -1;
    std::vector<bool> present;
    for (size_t from = 0; from + window <= samples.size(); from += window) {
        const bool on = toneAmplitude(samples, rate, frequency, from, window) >= heardAt;
        present.push_back(on);
        if (on) {
            if (firstWindow < 0)
                firstWindow = long(present.size() - 1);
            lastWindow = long(present.size() - 1);
        }
    }
    if (firstWindow < 0)
        return heard;
    for (long w = firstWindow; w <= lastWindow; ++w)
        heard.missing += present[size_t(w)] ? 0 : 1;
    heard.first = double(firstWindow) / 20;
    heard.last = double(lastWindow + 1) / 20;
    // The tail: 50 ms windows stepped back from the end by 10 ms until one holds the tone.
    const size_t step = size_t(rate / 100);
    for (size_t end = samples.size(); end >= window; end -= step) {
        if (toneAmplitude(samples, rate, frequency, end - window, window) >= heardAt) {
            heard.tail = double(samples.size() - end) / rate;
            break;
        }
        if (end < window + step)
            break;
    }
    return heard;
}

QString describe(const Heard &heard)
{
    if (heard.first < 0)
        return QStringLiteral("never heard");
    return QStringLiteral("%1 s to %2 s, end %3 s before the file's, %4 windows missing")
        .arg(heard.first, 0, 'f', 2)
        .arg(heard.last, 0, 'f', 2)
        .arg(heard.tail, 0, 'f', 2)
        .arg(heard.missing);
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void oneRun(int run, double seconds, const QString &folder)
{
    const vantrell::test::TonePlayer microphone(QStringLiteral("ci_mic_feed"), micTone, 0.3);
    const vantrell::test::TonePlayer output(QStringLiteral("ci_speaker"), systemTone, 0.3);
    // On the same two sources the capture records.
    bench::Parec parecMicrophone(QStringLiteral("ci_mic"), folder + QStringLiteral("/parec-mic.raw"));
    bench::Parec parecSystem(QStringLiteral("ci_speaker.monitor"), folder + QStringLiteral("/parec-system.raw"));

    const QString path = folder + QStringLiteral("/capture.m4a");
    AudioCaptureService service;
    QElapsedTimer clock;
    clock.start();
    try {
        vantrell::test::await(service.startRecording(path));
    } catch (const std::exception &error) {
        std::printf("run %d: no capture (%s); is scripts/dev-services running?\n", run, error.what());
        return;
    }
    const double started = clock.elapsed() / 1000.0;
    const bool system = service.hasSystemAudio();
    wait(int(seconds * 1000));
    const double stopping = clock.elapsed() / 1000.0;
    service.stopRecording();
    service.waitForStop(); // the file finished
    wait(300); // parec records past the stop, so its end is no edge of ours
    const std::vector<float> heardMicrophone = parecMicrophone.finish();
    const std::vector<float> heardSystem = parecSystem.finish();

    AudioFileDecoder decoder(path);
    std::vector<float> samples;
    while (decoder.decode(samples)) {}
    const int rate = decoder.sampleRate();
    const double fileSeconds = double(samples.size()) / rate;

    std::printf("run %d: file %.3f s, recorded from %.3f s to %.3f s (%.3f s)%s\n", run, fileSeconds, started, stopping,
                stopping - started, system ? "" : ", WITHOUT system audio");
    std::printf("  microphone %d Hz: %s\n", micTone, qPrintable(describe(whereHeard(samples, rate, micTone))));
    std::printf("  parec ci_mic:      %s (of %.3f s)\n",
                qPrintable(describe(whereHeard(heardMicrophone, 48000, micTone))),
                double(heardMicrophone.size()) / 48000);
    std::printf("  system %d Hz:     %s\n", systemTone, qPrintable(describe(whereHeard(samples, rate, systemTone))));
    std::printf("  parec monitor:     %s (of %.3f s)\n",
                qPrintable(describe(whereHeard(heardSystem, 48000, systemTone))), double(heardSystem.size()) / 48000);
    std::fflush(stdout);
}
}

int main(int argc, char *argv[])
{
    vantrell::test::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.vantrell.app.AudioCapture.info=false"));
    double seconds = 20;
    int runs = 5;
    bool idle = false;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--seconds") && i + 1 < arguments.size())
            seconds = arguments[++i].toDouble();
        else if (arguments[i] == QStringLiteral("--runs") && i + 1 < arguments.size())
            runs = arguments[++i].toInt();
        else if (arguments[i] == QStringLiteral("--idle"))
            idle = true;
    }
    const QString folder = vantrell::test::TestEnvironment::home();
    std::unique_ptr<Load> load;
    if (!idle)
        load = std::make_unique<Load>(16, folder);
    std::printf("%d runs of %.0f s, %s\n", runs, seconds, idle ? "no load" : "beside 16 busy loops and a disk writer");
    for (int run = 1; run <= runs; ++run)
        oneRun(run, seconds, folder);
    return bench::exitCode();
}
