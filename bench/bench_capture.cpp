// Prints the CPU time that one second of recorded audio costs:
//  1. the tap's own work (mix system audio, encode AAC, meter) on 60 s of tone, no sound server;
//  2. a whole recording against the running sound server (scripts/dev-services): every thread of
//     the process (sound-server client, tap, system-audio reader, main loop) over a few seconds.
#include "AwaitTask.h"
#include "BenchRuns.h"
#include "SoundTools.h"
#include "TestEnvironment.h"

#include "audio/AudioBuffer.h"
#include "audio/AudioCaptureService.h"
#include "audio/AudioFileWriter.h"
#include "audio/AudioRingBuffer.h"
#include "audio/CaptureTap.h"
#include "audio/LevelMeter.h"
#include "platform/media/M4aFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTest>

#include <cstdio>
#include <sys/resource.h>

namespace {
// Feeds 60 s of a 440 Hz and a 1 kHz tone through the tap on this thread alone, so no sound server
// or other thread enters the figure.
void tapAlone()
{
    const int rate = 48000;
    const double seconds = 60;
    const std::vector<float> mic = vantrell::test::sineWave(440, 0.3, seconds, rate);
    const std::vector<float> system = vantrell::test::sineWave(1000, 0.3, seconds, rate);
    auto writer = std::make_shared<AudioFileWriter>();
    auto ring = std::make_shared<AudioRingBuffer>();
    auto meter = std::make_shared<LevelMeter>();
    writer->setFile(std::make_unique<M4aFileWriter>(QDir::temp().filePath(QStringLiteral("bench_tap.m4a")), rate));
    CaptureTap tap(writer, ring, meter);
    AudioBuffer buffer(1, 4096);

    // Taken after the tones, writer and tap are built, so their setup is not counted;
    // RUSAGE_THREAD leaves out any other thread of the process.
    const double start = bench::cpuSeconds(RUSAGE_THREAD);
    // 60 s at 48 kHz is 2,880,000 samples: 703 full blocks of 4096 and a last one of 512.
    for (size_t offset = 0; offset < mic.size(); offset += 4096) {
        const size_t n = std::min<size_t>(4096, mic.size() - offset);
        // The system audio for a block goes into the ring before process() runs, so that block is
        // already there to mix.
        ring->write(std::span<const float>(system.data() + offset, n));
        std::copy_n(mic.data() + offset, n, buffer.channelData(0));
        buffer.setFrameLength(qsizetype(n));
        tap.process(buffer);
    }
    // Closed inside the measured span, so finishing the file is counted too.
    writer->close();
    const double cpu = bench::cpuSeconds(RUSAGE_THREAD) - start;
    // For example, 0.6 s of CPU over 60 s prints 10.00 ms per second and 1.00% of one core.
    std::printf("tap alone (mix + AAC encode + meter, 48 kHz mono): %.2f ms CPU per second of audio "
                "(%.2f%% of one core)\n",
                cpu / seconds * 1000, cpu / seconds * 100);
    QFile::remove(QDir::temp().filePath(QStringLiteral("bench_tap.m4a")));
}

void wholeRecording()
{
    const double seconds = 5;
    vantrell::test::TonePlayer microphone(QStringLiteral("ci_mic_feed"), 440, 0.3);
    vantrell::test::TonePlayer output(QStringLiteral("ci_speaker"), 1000, 0.3);
    // Lets the players get going before the idle baseline is taken.
    QTest::qWait(300);
    // What the process spends meanwhile without recording (feeding the tones), to take off.
    const double idleStart = bench::cpuSeconds(RUSAGE_SELF);
    QTest::qWait(1000);
    const double idlePerSecond = bench::cpuSeconds(RUSAGE_SELF) - idleStart;
    const QString path = QDir::temp().filePath(QStringLiteral("bench_capture.m4a"));
    AudioCaptureService service;
    // When recording cannot start, the reason is printed and no figure is given; main still ends
    // with 0.
    try {
        vantrell::test::await(service.startRecording(path));
    } catch (const std::exception &error) {
        std::printf("whole recording: no capture (%s); is scripts/dev-services running?\n", error.what());
        return;
    }
    const double start = bench::cpuSeconds(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(int(seconds * 1000));
    // Read before stopping, so it tells whether system audio ran during the recording.
    const bool withSystemAudio = service.hasSystemAudio();
    service.stopRecording();
    service.waitForStop(); // the file finished
    const double elapsed = wall.elapsed() / 1000.0;
    // The idle rate is scaled to the wall time: 0.02 s idle per second over 5.1 s takes off 0.102
    // s.
    const double cpu = bench::cpuSeconds(RUSAGE_SELF) - start - idlePerSecond * elapsed;
    std::printf("whole recording (microphone + system audio%s, all threads): %.2f ms CPU per second of "
                "audio (%.2f%% of one core)\n",
                withSystemAudio ? "" : " [system audio did not start]", cpu / elapsed * 1000, cpu / elapsed * 100);
    QFile::remove(path);
}
}

int main(int argc, char *argv[])
{
    vantrell::test::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    // Hides the capture service's info messages, so the output holds the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("com.vantrell.app.AudioCapture.info=false"));
    tapAlone();
    wholeRecording();
    return 0;
}
