/*
 * Exercises the capture pipeline's pieces one at a time through Qt Test slots. It covers the level
 * meter's dB-to-0..1 mapping, the fixed-capacity ring that carries system audio between threads,
 * and the handler that folds interleaved system samples to mono into that ring. It also covers the
 * file writer's frame count and the tap that mixes ring samples into each microphone buffer,
 * writes it and feeds the meter. Data-driven slots pair a `_data` table with a body that fetches
 * each row, and buffers come from the small helpers in the anonymous namespace. The last slots
 * check the localized texts of capture errors by switching the shared application language.
 */
#include "CaptureLog.h"
#include "SmallFileSystem.h"
#include "SoundTools.h"
#include "TestEnvironment.h"

#include "audio/AudioBuffer.h"
#include "audio/AudioCaptureError.h"
#include "audio/AudioFileWriter.h"
#include "audio/AudioRingBuffer.h"
#include "audio/CaptureTap.h"
#include "audio/LevelMeter.h"
#include "audio/SystemAudioHandler.h"
#include "model/AppSettings.h"
#include "platform/media/AudioFileDecoder.h"
#include "platform/media/M4aFileWriter.h"
#include "platform/media/MediaError.h"
#include "platform/pulse/PulseError.h"

extern "C" {
#include <libavutil/error.h>
}

#include <pulse/def.h>

#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>

// Registers AudioCaptureError with Qt's metatype system so failureTexts_data can add it as a
// column and failureTexts can QFETCH it.
Q_DECLARE_METATYPE(AudioCaptureError)

using namespace Qt::Literals::StringLiterals;

namespace {
// Builds a one-channel buffer sized and filled to the samples; the frame length is set on its own
// because capacity and frame length differ, as the zero-length buffer in
// meterKeepsLevelForUnusableBuffers shows.
AudioBuffer monoBuffer(const std::vector<float> &samples)
{
    AudioBuffer buffer(1, qsizetype(samples.size()));
    std::copy(samples.begin(), samples.end(), buffer.channelData(0));
    buffer.setFrameLength(qsizetype(samples.size()));
    return buffer;
}

// A buffer whose samples all have the same magnitude has exactly that rms.
std::vector<float> constant(float value, size_t n = 4096)
{
    return std::vector<float>(n, value);
}

// Reads into a vector prefilled with -9, so a slot the read left untouched would stand out; slots
// the ring cannot fill must come back as zeros instead.
std::vector<float> readRing(AudioRingBuffer &ring, qsizetype count)
{
    std::vector<float> out(size_t(count), -9.0f);
    ring.read(out.data(), count);
    return out;
}

// Consecutive values first, first+1, ... so each sample tells where it came from; with the default
// of 1 none is zero, which ringReadsByPosition uses to tell filled slots from zero-filled ones.
std::vector<float> iota(size_t n, float first = 1.0f)
{
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}
}

// Each private slot is one QTest case; a slot with a `_data` twin runs once per row of that table.
class TestCaptureParts : public QObject
{
    Q_OBJECT

private slots:
    void meterWorkedValues_data();
    void meterWorkedValues();
    void meterKeepsLevelForUnusableBuffers();
    void meterMeasuresChannelZeroOnly();

    void ringOverflowByOneDropsTheFirst();
    void ringFullDropsTheOldest();
    void ringShortReadFillsZeros();
    void ringWrapsAround();
    void ringResetForgetsQueuedSamples();
    void ringEmptyWriteAndZeroRead();
    void ringReadsByPosition_data();
    void ringReadsByPosition();
    void ringWaitEndsWithTheSamplesOrTheWriter();

    void handlerConvertsToMono_data();
    void handlerConvertsToMono();
    void handlerDropsUnusableDataUncounted();

    void writerCountsAndRefuses();
    void tapMixesAndClips_data();
    void tapMixesAndClips();
    void tapTakesAtMostOneBufferFromTheRing();
    void tapPlacesSystemAudioByItsTime_data();
    void tapPlacesSystemAudioByItsTime();
    void tapWaitsForLateSystemAudioUntilItsDeadline();
    void tapFollowsOnlyALargeMoveOfTheSystemStart();
    void tapPassesOverEmptyBuffers();
    void tapReportsTheFirstFailedWriteOnce();
    void failureTexts_data();
    void failureTexts();

private:
    // Holds the .m4a files and the small disk's mount point; QTemporaryDir removes it when the
    // test object is destroyed.
    QTemporaryDir m_dir;
};

void TestCaptureParts::meterWorkedValues_data()
{
    QTest::addColumn<float>("sample");
    QTest::addColumn<float>("level");
    // Expected levels follow (20·log10(rms) + 60) / 60 clamped to 0..1, the formula
    // tapMixesAndClips checks: rms 0.5 is -6.02 dB, so 53.98/60 ≈ 0.8997; rms 0.1 is -20 dB, so
    // 40/60 ≈ 0.6667.
    QTest::newRow("rms 0.5") << 0.5f << 0.8997f;
    QTest::newRow("rms 0.1") << 0.1f << 0.6667f;
    QTest::newRow("rms 0.01") << 0.01f << 0.3333f;
    // -60 dB is the floor: rms 0.001 maps to exactly 0, and silence, whose log is minus infinity,
    // must also end at 0.
    QTest::newRow("rms 0.001") << 0.001f << 0.0f;
    QTest::newRow("silence") << 0.0f << 0.0f;
    QTest::newRow("full scale") << 1.0f << 1.0f;
    QTest::newRow("full scale negative") << -1.0f << 1.0f;
    // Beyond full scale the dB value is positive, e.g. 3.0 gives about +9.5 dB and 69.5/60, which
    // the clamp cuts to 1.
    QTest::newRow("beyond +1") << 3.0f << 1.0f;
    QTest::newRow("beyond -1") << -7.5f << 1.0f;
}

void TestCaptureParts::meterWorkedValues()
{
    QFETCH(float, sample);
    QFETCH(float, level);
    LevelMeter meter;
    // A fresh meter starts at 0 before any update.
    QCOMPARE(meter.level(), 0.0f);
    meter.update(monoBuffer(constant(sample)));
    // The 0.0005 tolerance covers the four-decimal rounding of the table; the message prints the
    // measured level on failure.
    QVERIFY2(std::abs(meter.level() - level) < 0.0005f, qPrintable(QString::number(meter.level())));
}

void TestCaptureParts::meterKeepsLevelForUnusableBuffers()
{
    LevelMeter meter;
    meter.update(monoBuffer(constant(0.1f)));
    // A real level first, so an update that wrongly reset it to 0 would be caught.
    const float before = meter.level();
    meter.update(AudioBuffer()); // no float samples
    QCOMPARE(meter.level(), before);
    AudioBuffer empty(1, 4096); // frame length 0
    meter.update(empty);
    QCOMPARE(meter.level(), before);
}

void TestCaptureParts::meterMeasuresChannelZeroOnly()
{
    LevelMeter meter;
    // Channel 0 is left unwritten; a level of 0 despite the full-scale channel 1 shows only
    // channel 0 is measured.
    AudioBuffer stereo(2, 1024);
    std::fill_n(stereo.channelData(1), 1024, 1.0f); // loud second channel, silent first
    stereo.setFrameLength(1024);
    meter.update(stereo);
    QCOMPARE(meter.level(), 0.0f);
}

void TestCaptureParts::ringOverflowByOneDropsTheFirst()
{
    AudioRingBuffer ring;
    // capacity + 1 values, 1 to capacity + 1: one more than fits.
    const std::vector<float> samples = iota(size_t(AudioRingBuffer::capacity) + 1);
    ring.write(samples);
    // The ring stays at capacity rather than growing, and the read below shows only the very first
    // value was dropped.
    QCOMPARE(ring.availableFrames(), AudioRingBuffer::capacity);
    const std::vector<float> out = readRing(ring, AudioRingBuffer::capacity);
    QCOMPARE(out.front(), samples[1]);
    QCOMPARE(out.back(), samples.back());
    QVERIFY(std::equal(out.begin(), out.end(), samples.begin() + 1));
    QCOMPARE(ring.availableFrames(), 0);
}

void TestCaptureParts::ringFullDropsTheOldest()
{
    AudioRingBuffer ring;
    ring.write(iota(size_t(AudioRingBuffer::capacity)));
    // Ten more values, -10 to -1, into a full ring push out the ten oldest, 1 to 10.
    ring.write(iota(10, -10.0f));
    QCOMPARE(ring.availableFrames(), AudioRingBuffer::capacity);
    const std::vector<float> out = readRing(ring, AudioRingBuffer::capacity);
    QCOMPARE(out.front(), 11.0f); // 1..10 dropped
    // Index capacity - 11 holds the last of the first write, the value capacity; the ten new
    // values fill the indices after it.
    QCOMPARE(out[size_t(AudioRingBuffer::capacity) - 11], float(AudioRingBuffer::capacity));
    QCOMPARE(out.back(), -1.0f);
    // The dropped samples count as gone by: positions still name the order written.
    QCOMPARE(ring.readPosition(), AudioRingBuffer::capacity + 10);
}

void TestCaptureParts::ringShortReadFillsZeros()
{
    AudioRingBuffer ring;
    // Three samples, then a read of five: the missing two come back as zeros, not as the -9 fill.
    ring.write(std::vector<float>{0.1f, 0.2f, 0.3f});
    QCOMPARE(readRing(ring, 5), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.0f, 0.0f}));
    QCOMPARE(ring.availableFrames(), 0);
}

void TestCaptureParts::ringWrapsAround()
{
    AudioRingBuffer ring;
    // Writing and reading capacity - 5 samples moves both ends of the ring to five slots before
    // the end of its storage, so the next write of 12 must wrap.
    const qsizetype nearEnd = AudioRingBuffer::capacity - 5;
    ring.write(std::vector<float>(size_t(nearEnd), 0.0f));
    readRing(ring, nearEnd);
    const std::vector<float> across = iota(12);
    ring.write(across); // 5 before the end of the storage, 7 after its start
    QCOMPARE(ring.availableFrames(), 12);
    QCOMPARE(readRing(ring, 12), across);
}

void TestCaptureParts::ringResetForgetsQueuedSamples()
{
    AudioRingBuffer ring;
    ring.write(iota(100));
    // An origin is set so the reset can be seen to clear it too.
    ring.setOrigin(AudioRingBuffer::Clock::now());
    readRing(ring, 10);
    // reset must clear the queued samples, the read position and the origin together.
    ring.reset();
    QCOMPARE(ring.availableFrames(), 0);
    QCOMPARE(ring.readPosition(), 0);
    QVERIFY(!ring.origin());
    QCOMPARE(readRing(ring, 4), std::vector<float>(4, 0.0f));
    // After the reset the ring behaves as new: one written sample reads back, followed by a zero.
    ring.write(std::vector<float>{5.0f});
    QCOMPARE(readRing(ring, 2), (std::vector<float>{5.0f, 0.0f}));
}

void TestCaptureParts::ringEmptyWriteAndZeroRead()
{
    AudioRingBuffer ring;
    ring.write(iota(3));
    // An empty write, and below a zero-length read through an empty vector's data pointer, must
    // both leave the three queued samples alone.
    ring.write(std::vector<float>{});
    QCOMPARE(ring.availableFrames(), 3);
    std::vector<float> none;
    ring.read(none.data(), 0);
    QCOMPARE(ring.availableFrames(), 3);
}

void TestCaptureParts::ringReadsByPosition_data()
{
    // The ring holds 1 to 10 at positions 0 to 9, of which the first `taken` were read before.
    QTest::addColumn<qsizetype>("taken");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<std::vector<float>>("out");
    QTest::addColumn<qint64>("position"); // readPosition() afterwards
    // From 0 with nothing read: the four oldest, and the read position moves past them to 4.
    QTest::newRow("from the oldest") << qsizetype(0) << qint64(0) << std::vector<float>{1, 2, 3, 4} << qint64(4);
    // Starting at 3 passes over positions 0 to 2 unread; they count as read, so the position ends
    // at 7.
    QTest::newRow("older ones dropped unread")
        << qsizetype(0) << qint64(3) << std::vector<float>{4, 5, 6, 7} << qint64(7);
    // Positions -2 and -1 come before anything written and read as zeros; samples 1 and 2 land at
    // offsets 2 and 3.
    QTest::newRow("before the first sample")
        << qsizetype(0) << qint64(-2) << std::vector<float>{0, 0, 1, 2} << qint64(2);
    // Positions 8 and 9 hold 9 and 10; 10 and 11 are not written yet, so they are zeros and the
    // position stops at 10.
    QTest::newRow("beyond the last") << qsizetype(0) << qint64(8) << std::vector<float>{9, 10, 0, 0} << qint64(10);
    // A start past everything written gives four zeros, and the position moves only to the end of
    // the written samples, 10, not to 24.
    QTest::newRow("all gone by") << qsizetype(0) << qint64(20) << std::vector<float>{0, 0, 0, 0} << qint64(10);
    // With positions 0 to 4 already read, 3 and 4 are gone and read as zeros; 5 and 6 give 6 and
    // 7.
    QTest::newRow("partly read already") << qsizetype(5) << qint64(3) << std::vector<float>{0, 0, 6, 7} << qint64(7);
}

void TestCaptureParts::ringReadsByPosition()
{
    QFETCH(qsizetype, taken);
    QFETCH(qint64, from);
    QFETCH(std::vector<float>, out);
    QFETCH(qint64, position);
    AudioRingBuffer ring;
    ring.write(iota(10));
    readRing(ring, taken);
    std::vector<float> got(4, -9.0f);
    // filled names the stretch of the four slots that came from the ring, as an offset and a
    // count.
    const AudioRingBuffer::Taken filled = ring.readAt(from, got.data(), 4);
    QCOMPARE(got, out);
    QCOMPARE(ring.readPosition(), position);
    // What was filled from the ring, and nothing else.
    for (qsizetype i = 0; i < 4; ++i) {
        // Since iota(10) holds no zero, a slot lies inside the reported stretch exactly when it is
        // nonzero, which checks offset and count against the data.
        const bool inside = i >= filled.offset && i < filled.offset + filled.count;
        QCOMPARE(inside, got[size_t(i)] != 0.0f);
    }
}

void TestCaptureParts::ringWaitEndsWithTheSamplesOrTheWriter()
{
    using namespace std::chrono_literals;
    AudioRingBuffer ring;
    // An hour away, so only the samples or the writer's stop can end these waits.
    const auto never = AudioRingBuffer::Clock::now() + 1h;
    ring.setWriting(true);
    // The write may land before or after waitFor starts; either way ten samples are there and the
    // wait returns true.
    std::thread writer([&] { ring.write(iota(10)); });
    QVERIFY(ring.waitFor(10, never));
    writer.join();
    // A writer that stops ends the wait, and so does a deadline that has passed.
    std::thread stopping([&] { ring.setWriting(false); });
    // An eleventh sample never comes: the other thread's setWriting(false) must wake the wait,
    // which then returns false instead of blocking for the hour.
    QVERIFY(!ring.waitFor(11, never));
    stopping.join();
    ring.setWriting(true);
    // With the ring marked as written to again, a deadline of now returns false at once for a
    // count not reached.
    QVERIFY(!ring.waitFor(11, AudioRingBuffer::Clock::now()));
}

void TestCaptureParts::handlerConvertsToMono_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<std::vector<float>>("data");
    QTest::addColumn<int>("extraBytes");
    QTest::addColumn<std::vector<float>>("mono");
    // Mono data passes through unchanged.
    QTest::newRow("mono as is") << 1 << std::vector<float>{0.1f, -0.2f, 0.3f} << 0
                                << std::vector<float>{0.1f, -0.2f, 0.3f};
    // Interleaved pairs are averaged: (1 + 0)/2 = 0.5, (0.5 - 0.5)/2 = 0, (-1 - 0.5)/2 = -0.75.
    QTest::newRow("stereo averaged") << 2 << std::vector<float>{1.0f, 0.0f, 0.5f, -0.5f, -1.0f, -0.5f} << 0
                                     << std::vector<float>{0.5f, 0.0f, -0.75f};
    // (0.3 + 0.3 + 0.9)/3 = 0.5.
    QTest::newRow("three channels averaged")
        << 3 << std::vector<float>{0.3f, 0.3f, 0.9f} << 0 << std::vector<float>{0.5f};
    // Three extra bytes are less than one float, so only the 480 whole samples reach the ring.
    QTest::newRow("trailing bytes ignored")
        << 1 << std::vector<float>(480, 0.25f) << 3 << std::vector<float>(480, 0.25f);
    // Three floats at two channels make one whole frame, averaged to 0.3; the odd 0.9 is dropped.
    QTest::newRow("half a stereo frame ignored")
        << 2 << std::vector<float>{0.2f, 0.4f, 0.9f} << 0 << std::vector<float>{0.3f};
    // A channel count of 0 is read as 1, so the samples pass as mono.
    QTest::newRow("no channels read as one")
        << 0 << std::vector<float>{0.7f, 0.8f} << 0 << std::vector<float>{0.7f, 0.8f};
}

void TestCaptureParts::handlerConvertsToMono()
{
    QFETCH(int, channels);
    QFETCH(std::vector<float>, data);
    QFETCH(int, extraBytes);
    QFETCH(std::vector<float>, mono);
    auto ring = std::make_shared<AudioRingBuffer>();
    SystemAudioHandler handler(ring);
    // The floats go in as raw bytes with the filler appended, so the handler must derive whole
    // frames from the byte size.
    QByteArray bytes(reinterpret_cast<const char *>(data.data()), qsizetype(data.size() * sizeof(float)));
    bytes.append(extraBytes, '\x7f');
    handler.didOutputSamples(bytes.constData(), bytes.size(), {.sampleRate = 48000, .channelsPerFrame = channels});
    QCOMPARE(ring->availableFrames(), qsizetype(mono.size()));
    // Compared within 1e-6 since float averaging need not hit the decimal values exactly.
    const std::vector<float> got = readRing(*ring, qsizetype(mono.size()));
    for (size_t i = 0; i < mono.size(); ++i)
        QVERIFY2(std::abs(got[i] - mono[i]) < 1e-6f, qPrintable(QString::number(i)));
    // One usable buffer counts as one call.
    QCOMPARE(handler.sysCallCount(), 1);
}

void TestCaptureParts::handlerDropsUnusableDataUncounted()
{
    auto ring = std::make_shared<AudioRingBuffer>();
    SystemAudioHandler handler(ring);
    const float one = 0.5f;
    // None of these carries a whole frame: a null pointer, zero bytes, three bytes, and one float
    // for two channels.
    handler.didOutputSamples(nullptr, 64, {48000, 1});
    handler.didOutputSamples(&one, 0, {48000, 1});
    handler.didOutputSamples(&one, 3, {48000, 1}); // less than one sample
    handler.didOutputSamples(&one, sizeof one, {48000, 2}); // less than one stereo frame
    // None may be counted or reach the ring.
    QCOMPARE(handler.sysCallCount(), 0);
    QCOMPARE(ring->availableFrames(), 0);

    // Only the first three usable buffers are logged, numbered from 1.
    vantrell::test::CaptureLog log("com.vantrell.app.AudioCapture");
    // All five are counted and queued though logging stops after three; the numbering starts at 1
    // because the rejected buffers above left the count at 0.
    for (int i = 0; i < 5; ++i)
        handler.didOutputSamples(&one, sizeof one, {48000, 1});
    QCOMPARE(log.lines(),
             (QStringList{u"info: SysAudio #1: 1 samples 48000.000000Hz 1ch"_s,
                          u"info: SysAudio #2: 1 samples 48000.000000Hz 1ch"_s,
                          u"info: SysAudio #3: 1 samples 48000.000000Hz 1ch"_s}));
    QCOMPARE(handler.sysCallCount(), 5);
    QCOMPARE(ring->availableFrames(), 5);
}

void TestCaptureParts::writerCountsAndRefuses()
{
    AudioFileWriter writer;
    // By the counts below this tone is 4096 frames, 4096/48000 s at 48 kHz.
    const AudioBuffer full = monoBuffer(vantrell::test::sineWave(440, 0.5, 4096.0 / 48000, 48000));
    // With no file set, write refuses and counts nothing.
    QVERIFY(!writer.write(full)); // no file yet
    QCOMPARE(writer.totalFrames(), 0);

    const QString path = m_dir.filePath(u"writer.m4a"_s);
    writer.setFile(std::make_unique<M4aFileWriter>(path, 48000));
    AudioBuffer last = monoBuffer(constant(0.25f, 1024));
    QVERIFY(writer.write(full));
    QVERIFY(writer.write(full));
    QVERIFY(writer.write(last));
    // 4096 + 4096 + 1024 = 9216 frames accepted.
    QCOMPARE(writer.totalFrames(), 9216);
    writer.close();
    QCOMPARE(writer.totalFrames(), 9216); // the count stays after close
    QVERIFY(!writer.write(full)); // and writes are refused again
    QCOMPARE(writer.totalFrames(), 9216);

    // Decodes the closed file until decode returns false; at least the 9216 written samples must
    // come back, and more are allowed.
    AudioFileDecoder decoder(path);
    std::vector<float> samples;
    while (decoder.decode(samples)) {}
    QVERIFY(samples.size() >= 9216);

    // A new file starts the count again from 0.
    writer.setFile(std::make_unique<M4aFileWriter>(m_dir.filePath(u"writer2.m4a"_s), 48000));
    QCOMPARE(writer.totalFrames(), 0);
}

void TestCaptureParts::tapMixesAndClips_data()
{
    QTest::addColumn<float>("mic");
    QTest::addColumn<float>("system");
    QTest::addColumn<float>("mixed");
    // 0.8 + 0.5 = 1.3 is clipped to 1.0.
    QTest::newRow("clipped high") << 0.8f << 0.5f << 1.0f;
    // -0.7 - 0.6 = -1.3 is clipped to -1.0.
    QTest::newRow("clipped low") << -0.7f << -0.6f << -1.0f;
    QTest::newRow("plain sum") << 0.3f << -0.5f << -0.2f;
    // With system 0 nothing is written, so the empty ring adds nothing and the microphone passes
    // unchanged.
    QTest::newRow("no system audio") << 0.4f << 0.0f << 0.4f;
}

void TestCaptureParts::tapMixesAndClips()
{
    QFETCH(float, mic);
    QFETCH(float, system);
    QFETCH(float, mixed);
    auto writer = std::make_shared<AudioFileWriter>();
    auto ring = std::make_shared<AudioRingBuffer>();
    auto meter = std::make_shared<LevelMeter>();
    CaptureTap tap(writer, ring, meter);
    // Eight system samples, one for each of the buffer's eight frames.
    if (system != 0.0f)
        ring->write(constant(system, 8));
    AudioBuffer buffer = monoBuffer(constant(mic, 8));
    // The mix is constant, so its rms is |mixed| and the level is the meter formula on it: -0.2
    // gives (-13.98 + 60)/60 ≈ 0.767.
    tap.process(buffer);
    for (qsizetype i = 0; i < 8; ++i)
        QVERIFY2(std::abs(buffer.channelData(0)[i] - mixed) < 1e-6f, qPrintable(QString::number(i)));
    // The meter saw the mix after clipping.
    QVERIFY(std::abs(meter->level() - std::max(0.0f, (20 * std::log10(std::abs(mixed)) + 60) / 60)) < 1e-4f);
}

void TestCaptureParts::tapTakesAtMostOneBufferFromTheRing()
{
    auto ring = std::make_shared<AudioRingBuffer>();
    CaptureTap tap(std::make_shared<AudioFileWriter>(), ring, std::make_shared<LevelMeter>());

    ring->write(constant(0.5f, 3)); // fewer than the buffer's frames
    AudioBuffer first = monoBuffer(constant(0.1f, 5));
    // Only three ring samples exist, added to frames 0 to 2: 0.1 + 0.5 = 0.6; frames 3 and 4 keep
    // the microphone's 0.1.
    tap.process(first);
    QCOMPARE(std::vector<float>(first.channelData(0), first.channelData(0) + 5),
             (std::vector<float>{0.6f, 0.6f, 0.6f, 0.1f, 0.1f}));
    QCOMPARE(ring->availableFrames(), 0);

    ring->write(iota(7)); // more than the buffer's frames: the rest waits
    AudioBuffer second = monoBuffer(constant(0.0f, 4));
    tap.process(second);
    QCOMPARE(std::vector<float>(second.channelData(0), second.channelData(0) + 4),
             (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f})); // 1, 2, 3, 4 clipped to 1
    // Only as many ring samples as the buffer has frames are taken; 5, 6 and 7 stay queued.
    QCOMPARE(ring->availableFrames(), 3);
}

void TestCaptureParts::tapPlacesSystemAudioByItsTime_data()
{
    // A rate of 1000 Hz: a sample is a millisecond. The microphone buffer of 8 silent frames at
    // `position`; the system stream began `late` ms after the microphone, and its samples 1 to 10
    // (scaled by 0.01) are queued.
    QTest::addColumn<qint64>("position");
    QTest::addColumn<int>("late");
    QTest::addColumn<std::vector<float>>("mixed"); // in hundredths
    // Frame i at position p is microphone time p + i ms, which is system sample p + i - late; with
    // late 3, frames 0 to 2 fall before the system start and frames 3 to 7 take samples 0 to 4,
    // the values 1 to 5.
    QTest::newRow("began 3 ms after the microphone") << qint64(0) << 3 << std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5};
    // Late -2: frames 0 to 7 take system samples 2 to 9, the values 3 to 10.
    QTest::newRow("began 2 ms before") << qint64(0) << -2 << std::vector<float>{3, 4, 5, 6, 7, 8, 9, 10};
    // Position 4: samples 4 to 9 give 5 to 10, and frames 6 and 7 run past the ten queued samples.
    QTest::newRow("a later buffer") << qint64(4) << 0 << std::vector<float>{5, 6, 7, 8, 9, 10, 0, 0};
    // Late 20: every frame lies before the system start, so nothing is mixed.
    QTest::newRow("a buffer before the system audio") << qint64(0) << 20 << std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0};
}

void TestCaptureParts::tapPlacesSystemAudioByItsTime()
{
    QFETCH(qint64, position);
    QFETCH(int, late);
    QFETCH(std::vector<float>, mixed);
    auto ring = std::make_shared<AudioRingBuffer>();
    CaptureTap tap(std::make_shared<AudioFileWriter>(), ring, std::make_shared<LevelMeter>());
    // Long ago, so that nothing waits for samples still to come.
    const auto micOrigin = AudioRingBuffer::Clock::now() - std::chrono::hours(1);
    std::vector<float> system = iota(10);
    for (float &sample : system)
        sample *= 0.01f;
    // The ring's origin marks when the system stream began, late ms after the microphone.
    ring->setOrigin(micOrigin + std::chrono::milliseconds(late));
    ring->write(system);
    AudioBuffer buffer = monoBuffer(constant(0.0f, 8));
    // Timing places the buffer in the microphone stream; the slots above pass none, and there the
    // tap simply takes the next queued samples.
    tap.process(buffer, CaptureTap::Timing{.position = position, .origin = micOrigin, .sampleRate = 1000});
    for (size_t i = 0; i < 8; ++i)
        QVERIFY2(std::abs(buffer.channelData(0)[i] - mixed[i] * 0.01f) < 1e-6f,
                 qPrintable(u"frame %1: %2"_s.arg(i).arg(buffer.channelData(0)[i])));
}

void TestCaptureParts::tapWaitsForLateSystemAudioUntilItsDeadline()
{
    // The system stream runs but its samples for this buffer have not come: the buffer waits for
    // them until its end is CaptureTap::systemAudioWait old, then goes on without them, and they
    // stay out when they come after all.
    using Clock = AudioRingBuffer::Clock;
    auto ring = std::make_shared<AudioRingBuffer>();
    CaptureTap tap(std::make_shared<AudioFileWriter>(), ring, std::make_shared<LevelMeter>());
    // Puts the deadline, origin + 8 ms + systemAudioWait, about 208 ms from now, so process must
    // block that long.
    const auto micOrigin = Clock::now() - CaptureTap::systemAudioWait + std::chrono::milliseconds(200);
    ring->setOrigin(micOrigin);
    // A ring marked as written to is what makes the tap wait; a stopped writer ends the wait at
    // once, as ringWaitEndsWithTheSamplesOrTheWriter shows.
    ring->setWriting(true);
    ring->write(constant(0.5f, 4)); // the first half only
    AudioBuffer buffer = monoBuffer(constant(0.0f, 8));
    const auto deadline = micOrigin + std::chrono::milliseconds(8) + CaptureTap::systemAudioWait;
    tap.process(buffer, CaptureTap::Timing{.position = 0, .origin = micOrigin, .sampleRate = 1000});
    // process must not return before the deadline.
    QVERIFY(Clock::now() >= deadline);
    QCOMPARE(std::vector<float>(buffer.channelData(0), buffer.channelData(0) + 8),
             (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0}));

    ring->write(constant(0.25f, 4)); // the missing four, too late
    ring->write(constant(0.5f, 4)); // those of the next buffer
    AudioBuffer next = monoBuffer(constant(0.0f, 4));
    // At position 8 the late samples at ring positions 4 to 7 are passed over unread, so the next
    // buffer gets the 0.5s meant for it.
    tap.process(next, CaptureTap::Timing{.position = 8, .origin = micOrigin, .sampleRate = 1000});
    QCOMPARE(std::vector<float>(next.channelData(0), next.channelData(0) + 4), constant(0.5f, 4));
}

void TestCaptureParts::tapFollowsOnlyALargeMoveOfTheSystemStart()
{
    // At 1000 Hz; the system samples 1 to 100 (in hundredths) are queued.
    auto ring = std::make_shared<AudioRingBuffer>();
    CaptureTap tap(std::make_shared<AudioFileWriter>(), ring, std::make_shared<LevelMeter>());
    const auto micOrigin = AudioRingBuffer::Clock::now() - std::chrono::hours(1);
    std::vector<float> system = iota(100);
    for (float &sample : system)
        sample *= 0.01f;
    ring->write(system);
    // Each call sets the system origin late ms after the microphone's, processes the next 8-frame
    // buffer at the running position, and returns its samples as whole hundredths.
    auto next = [&, position = qint64(0)](int late) mutable {
        ring->setOrigin(micOrigin + std::chrono::milliseconds(late));
        AudioBuffer buffer = monoBuffer(constant(0.0f, 8));
        tap.process(buffer, CaptureTap::Timing{.position = position, .origin = micOrigin, .sampleRate = 1000});
        position += 8;
        std::vector<float> hundredths;
        for (qsizetype i = 0; i < 8; ++i)
            hundredths.push_back(std::round(buffer.channelData(0)[i] * 100));
        return hundredths;
    };
    // First: samples -3 to 4 give 0, 0, 0, 1 to 5. Second, at position 8 with late 13, face value
    // would be samples -5 to 2; instead the earlier alignment holds and samples 5 to 12 follow,
    // the values 6 to 13. Third, at position 16 with late -57, the move is followed: samples 73 to
    // 80, the values 74 to 81.
    QCOMPARE(next(3), (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5}));
    // Judged 10 ms later: the system audio goes on without a gap.
    QCOMPARE(next(13), (std::vector<float>{6, 7, 8, 9, 10, 11, 12, 13}));
    // Judged 60 ms earlier: it moves there.
    QCOMPARE(next(-57), (std::vector<float>{74, 75, 76, 77, 78, 79, 80, 81}));
}

void TestCaptureParts::tapPassesOverEmptyBuffers()
{
    auto meter = std::make_shared<LevelMeter>();
    auto writer = std::make_shared<AudioFileWriter>();
    CaptureTap tap(writer, std::make_shared<AudioRingBuffer>(), meter);
    AudioBuffer noData;
    // Capacity 16 but frame length 0.
    AudioBuffer noFrames(1, 16);
    tap.process(noData);
    tap.process(noFrames);
    // Empty buffers are not counted as taps.
    QCOMPARE(tap.counter(), 0);

    // Taps 1, 2, 3, 200, 400 are logged, with the frames written before this buffer.
    const QString path = m_dir.filePath(u"tap.m4a"_s);
    writer->setFile(std::make_unique<M4aFileWriter>(path, 48000));
    vantrell::test::CaptureLog log("com.vantrell.app.AudioCapture");
    AudioBuffer two = monoBuffer(constant(0.5f, 2));
    // All 400 two-frame buffers are written, so tap n logs total = 2·(n - 1): 398 for tap 200, 798
    // for tap 400.
    for (int i = 0; i < 400; ++i)
        tap.process(two);
    QCOMPARE(tap.counter(), 400);
    QCOMPARE(log.lines(),
             (QStringList{u"info: Tap 1: 2f total=0"_s, u"info: Tap 2: 2f total=2"_s, u"info: Tap 3: 2f total=4"_s,
                          u"info: Tap 200: 2f total=398"_s, u"info: Tap 400: 2f total=798"_s}));
    // A constant 0.5 measures about 0.8997, as in meterWorkedValues.
    QVERIFY(meter->level() > 0.8f);
}

void TestCaptureParts::tapReportsTheFirstFailedWriteOnce()
{
    // A small file system that the tone buffers below can fill; when it cannot be mounted the test
    // is skipped with the reason.
    vantrell::test::SmallFileSystem disk(m_dir.filePath(u"disk"_s), 48 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    auto writer = std::make_shared<AudioFileWriter>();
    writer->setFile(std::make_unique<M4aFileWriter>(disk.path() + u"/tap.m4a"_s, 48000));
    QList<AudioCaptureError::Kind> reported;
    // The callback collects the kind of every reported error.
    CaptureTap tap(writer, std::make_shared<AudioRingBuffer>(), std::make_shared<LevelMeter>(),
                   [&](const AudioCaptureError &error) { reported.append(error.kind()); });
    const std::vector<float> tone = vantrell::test::sineWave(440, 0.5, 4096.0 / 48000, 48000);
    // Writes 4096-frame tone buffers until the writer records a failure, at most 200 of them.
    for (int i = 0; i < 200 && !writer->failure(); ++i) {
        AudioBuffer buffer = monoBuffer(tone);
        tap.process(buffer);
    }
    QVERIFY2(writer->failure(), "the disk never filled");
    for (int i = 0; i < 20; ++i) { // later buffers are refused without another report
        AudioBuffer buffer = monoBuffer(tone);
        tap.process(buffer);
    }
    // Exactly one report, and it is diskFull.
    QCOMPARE(reported, QList{AudioCaptureError::diskFull});

    // A write refused because the stop closed the file is no failure.
    auto closed = std::make_shared<AudioFileWriter>();
    // A writer that never got a file refuses the write as a closed one does, and the tap must not
    // report it.
    CaptureTap stopped(closed, std::make_shared<AudioRingBuffer>(), std::make_shared<LevelMeter>(),
                       [&](const AudioCaptureError &error) { reported.append(error.kind()); });
    AudioBuffer buffer = monoBuffer(tone);
    stopped.process(buffer);
    // Still only the diskFull report from above.
    QCOMPARE(reported.size(), 1);
}

void TestCaptureParts::failureTexts_data()
{
    QTest::addColumn<AudioCaptureError>("error");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    const QString diskFullEn = u"The disk is full. The recording was stopped."_s;
    const QString diskFullDe = u"Der Datenträger ist voll. Die Aufnahme wurde beendet."_s;
    // ENOSPC and, in the next row, EDQUOT both map to the same disk-full text.
    QTest::newRow("disk full") << AudioCaptureError::fromWriteFailure(MediaError::fromCode(AVERROR(ENOSPC)))
                               << diskFullEn << diskFullDe;
    QTest::newRow("quota full") << AudioCaptureError::fromWriteFailure(MediaError::fromCode(AVERROR(EDQUOT)))
                                << diskFullEn << diskFullDe;
    // Other codes get a general text with the system's message in brackets, which stays
    // untranslated in German.
    QTest::newRow("other write failure")
        << AudioCaptureError::fromWriteFailure(MediaError::fromCode(AVERROR(EIO)))
        << u"The recording could not be written (Input/output error). It was stopped."_s
        << u"Die Aufnahme konnte nicht geschrieben werden (Input/output error). Sie wurde beendet."_s;
    // EROFS gets a text of its own in both languages in place of the system's message.
    QTest::newRow("write failure on a read-only disk")
        << AudioCaptureError::fromWriteFailure(MediaError::fromCode(AVERROR(EROFS)))
        << u"The recording could not be written (The disk is read-only). It was stopped."_s
        << u"Die Aufnahme konnte nicht geschrieben werden (Der Datenträger ist schreibgeschützt). Sie wurde beendet."_s;
    // Built straight from a kind and a detail; the detail does not appear in the description.
    QTest::newRow("sound server lost")
        << AudioCaptureError(AudioCaptureError::soundServerLost, u"Connection terminated"_s)
        << u"The connection to the audio system was lost. The recording was stopped."_s
        << u"Die Verbindung zum Audiosystem wurde unterbrochen. Die Aufnahme wurde beendet."_s;
    // A start that failed: ours in the interface language, the system's words where we have none.
    QTest::newRow("file not created, no permission")
        << AudioCaptureError::fromFileCreation(MediaError::fromCode(AVERROR(EACCES)))
        << u"The recording file could not be created: Access was denied."_s
        << u"Die Aufnahmedatei konnte nicht angelegt werden: Der Zugriff wurde verweigert."_s;
    QTest::newRow("file not created, no space")
        << AudioCaptureError::fromFileCreation(MediaError::fromCode(AVERROR(ENOSPC)))
        << u"The recording file could not be created: There is no space left on the disk."_s
        << u"Die Aufnahmedatei konnte nicht angelegt werden: Auf dem Datenträger ist kein Platz mehr."_s;
    // A code with no text of ours keeps FFmpeg's own message in both languages.
    QTest::newRow("file not created, FFmpeg's own failure")
        << AudioCaptureError::fromFileCreation(MediaError::fromCode(AVERROR_MUXER_NOT_FOUND))
        << u"The recording file could not be created: Muxer not found"_s
        << u"Die Aufnahmedatei konnte nicht angelegt werden: Muxer not found"_s;
    // Connection refused gets a hint to start the sound server.
    QTest::newRow("sound server not running")
        << AudioCaptureError::fromSoundServer(PulseError::fromCode(PA_ERR_CONNECTIONREFUSED))
        << u"The audio system is not running. Start the sound server (PulseAudio or PipeWire) and try again."_s
        << u"Das Audiosystem läuft nicht. Starte den Soundserver (PulseAudio oder PipeWire) und versuche es erneut."_s;
    // Other PulseAudio errors fall back to the server's own message.
    QTest::newRow("sound server refused") << AudioCaptureError::fromSoundServer(PulseError::fromCode(PA_ERR_NOENTITY))
                                          << u"The audio system reported an error: No such entity"_s
                                          << u"Das Audiosystem meldet einen Fehler: No such entity"_s;
}

void TestCaptureParts::failureTexts()
{
    QFETCH(AudioCaptureError, error);
    QFETCH(QString, english);
    QFETCH(QString, german);
    // description() follows the shared app language at the time of the call, so the same error
    // yields both texts.
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    QCOMPARE(error.description(), english);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QCOMPARE(error.description(), german);
    // Back to English, since AppSettings::shared() is global and the change would otherwise
    // outlive this row.
    AppSettings::shared().setAppLanguage(AppLanguage::english);
}

// The meta-object code for this Q_OBJECT class, declared in a .cpp file, comes from the
// tst_capture_parts.moc include below.
VANTRELL_TEST_MAIN(TestCaptureParts)
#include "tst_capture_parts.moc"
