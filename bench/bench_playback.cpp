// Whether playback runs dry on a busy machine: plays a tone file through the player's engine
// beside 16 busy loops while parec records the speaker's monitor, and counts the gaps heard (a
// stretch of at least a millisecond of silence between the first and the last sound of the
// file) per minute of audio, how much silence they add up to, and how long the tone was heard
// against the file's length. The player's buffer takes turns with the 100 ms buffer it had
// before (ours, before, before, ours, ...) on the same cores; each play prints its wall time, the
// processor time of this process and its peak memory.
//   bench_playback [--seconds S] [--runs N] [--seed N] [--idle]
// Needs the test services (scripts/dev-services); defaults: 30 seconds, 3 runs, a new tone
// frequency each time (the seed is printed), with the busy loops.
#include "BenchRuns.h"
#include "Parec.h"
#include "SoundTools.h"
#include "TestEnvironment.h"

#include "audio/PlaybackEngine.h"
#include "platform/media/M4aFileWriter.h"
#include "platform/pulse/PulseContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {
constexpr int kRate = 48000;
constexpr double kBefore = 0.1; // the buffer the player asked for before

struct Heard
{
    double seconds = 0; // from the first to the last sound
    int gaps = 0;
    double silent = 0; // seconds, all gaps together
    double longest = 0; // seconds, the longest gap
    double amplitude = 0; // of the tone, over the middle second
    double wall = 0;
    double cpu = 0;
    bool failed = false;
};

Heard analyse(const std::vector<float> &samples, double frequency)
{
    Heard heard;
    size_t first = samples.size(), last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.05f) {
            first = std::min(first, i);
            last = i + 1;
        }
    }
    if (last <= first)
        return heard;
    heard.seconds = double(last - first) / kRate;
    // A sine is never this quiet for a millisecond: only a stream that ran dry is.
    size_t run = 0;
    for (size_t i = first; i <= last; ++i) {
        if (i < last && std::abs(samples[i]) < 0.001f) {
            ++run;
            continue;
        }
        if (run >= size_t(kRate / 1000)) {
            ++heard.gaps;
            heard.silent += double(run) / kRate;
            heard.longest = std::max(heard.longest, double(run) / kRate);
        }
        run = 0;
    }
    const size_t middle = (first + last) / 2;
    heard.amplitude = vantrell::test::toneAmplitude(samples, kRate, frequency, middle - kRate / 2, kRate);
    return heard;
}

Heard playOnce(const QString &file, double buffer, double frequency, double fileSeconds, const QString &folder)
{
    const QString raw = folder + QStringLiteral("/monitor.raw");
    bench::Parec monitor(QStringLiteral("ci_speaker.monitor"), raw);
    // Played once parec hears the speaker, so its start is no edge of ours.
    if (!bench::runUntil([&] { return QFileInfo(raw).size() > 0; }, 30000))
        bench::timedOut("parec delivered nothing within 30 s");
    Heard heard;
    const double cpuBefore = bench::cpuSeconds(RUSAGE_SELF);
    QElapsedTimer clock;
    clock.start();
    {
        PlaybackEngine engine(file, PulseContext::shared(), buffer);
        engine.play(1.0);
        const qint64 limit = qint64(fileSeconds * 3000) + 30000;
        while (engine.isPlaying() && clock.elapsed() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (engine.isPlaying())
            bench::timedOut("the file did not end within three times its length");
        if (const auto failure = engine.failure()) {
            std::printf("  playback failed: %s\n", qPrintable(failure->description()));
            heard.failed = true;
        }
    }
    const double wall = clock.elapsed() / 1000.0;
    const double cpu = bench::cpuSeconds(RUSAGE_SELF) - cpuBefore;
    const std::vector<float> samples = monitor.finish();
    const bool failed = heard.failed;
    heard = analyse(samples, frequency);
    heard.wall = wall;
    heard.cpu = cpu;
    heard.failed = failed;
    return heard;
}

const char *name(double buffer)
{
    return buffer == kBefore ? "before" : "ours";
}
}

int main(int argc, char *argv[])
{
    vantrell::test::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    double seconds = 30;
    int runs = 3;
    bool idle = false;
    quint32 seed = QRandomGenerator::global()->generate();
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--seconds") && i + 1 < arguments.size())
            seconds = arguments[++i].toDouble();
        else if (arguments[i] == QStringLiteral("--runs") && i + 1 < arguments.size())
            runs = arguments[++i].toInt();
        else if (arguments[i] == QStringLiteral("--seed") && i + 1 < arguments.size())
            seed = arguments[++i].toUInt();
        else if (arguments[i] == QStringLiteral("--idle"))
            idle = true;
    }
    // A tone of a frequency nobody chose, as the capture writes it: AAC, mono, 48 kHz.
    const double frequency = 300 + seed % 700;
    const QString folder = vantrell::test::TestEnvironment::home();
    const QString file = QDir(folder).filePath(QStringLiteral("tone.m4a"));
    {
        const std::vector<float> tone = vantrell::test::sineWave(frequency, 0.5, seconds, kRate);
        M4aFileWriter writer(file, kRate);
        writer.write(tone.data(), qint64(tone.size()));
        writer.finish();
    }
    try {
        PulseContext::shared()->serverInfo();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "no sound server (%s); is scripts/dev-services running?\n", error.what());
        return 1;
    }

    std::unique_ptr<bench::BusyLoops> busy;
    if (!idle)
        busy = std::make_unique<bench::BusyLoops>(16);
    std::printf("%d runs of a %.0f s tone at %.0f Hz (--seed %u), %s, load average %s\n", runs, seconds, frequency,
                seed, idle ? "no load" : "beside 16 busy loops", bench::loadAverage().constData());
    std::printf("ours: a %.1f s buffer; before: %.1f s\n", PlaybackEngine::defaultBufferSeconds, kBefore);
    QList<double> gapsPerMinute[2], silentPerMinute[2];
    for (int run = 1; run <= runs; ++run) {
        const double order[2] = {run % 2 ? PlaybackEngine::defaultBufferSeconds : kBefore,
                                 run % 2 ? kBefore : PlaybackEngine::defaultBufferSeconds};
        for (double buffer : order) {
            const Heard heard = playOnce(file, buffer, frequency, seconds, folder);
            const double perMinute = 60 / seconds;
            const int side = buffer == kBefore ? 1 : 0;
            gapsPerMinute[side] << heard.gaps * perMinute;
            silentPerMinute[side] << heard.silent * perMinute;
            std::printf("run %d %-6s heard %.2f s of %.2f s, %d gaps (%.1f a minute, %.3f s silent, longest %.3f s), "
                        "amplitude %.2f; wall %.2f s, cpu %.2f s, peak %.1f MB%s\n",
                        run, name(buffer), heard.seconds, seconds, heard.gaps, heard.gaps * perMinute, heard.silent,
                        heard.longest, heard.amplitude, heard.wall, heard.cpu, bench::peakKilobytes() / 1024.0,
                        heard.failed ? ", FAILED" : "");
            std::fflush(stdout);
        }
    }
    for (int side = 0; side < 2; ++side) {
        const bench::Spread gaps = bench::spreadOf(gapsPerMinute[side]);
        const bench::Spread silent = bench::spreadOf(silentPerMinute[side]);
        std::printf("%-6s gaps a minute: median %.1f, best %.1f; silence a minute: median %.3f s, best %.3f s\n",
                    side == 0 ? "ours" : "before", gaps.median, gaps.best, silent.median, silent.best);
    }
    return bench::exitCode();
}
