/*
 * Exercises the media layer against the FFmpeg libraries it loads. M4A files are written from sine
 * tones fed in chunks, then read back through the decoder to check their format, length and tone
 * amplitude. Float WAV files built byte by byte give the decoder exact sample values for the seek
 * and downmix checks. Failure cases cover a missing folder, a nearly full small file system, paths
 * that are not regular files and libraries swapped at run time, each checked against an exact
 * error text. The tempo filter is driven through push, pull, finish and reset to check output
 * length, pitch, gaplessness and thread count.
 */
#include "SilentPipe.h"
#include "SmallFileSystem.h"
#include "SoundTools.h"
#include "TestEnvironment.h"

#include "platform/file/RegularFile.h"
#include "platform/media/AudioFileDecoder.h"
#include "platform/media/FfmpegLibraries.h"
#include "platform/media/M4aFileWriter.h"
#include "platform/media/MediaError.h"
#include "platform/media/TempoFilter.h"
#include "platform/speech/SpeechAudioReader.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::SilentPipe;
using vantrell::test::sineWave;
using vantrell::test::SmallFileSystem;
using vantrell::test::toneAmplitude;

namespace {
// Calls decode until it reports nothing left; the callers treat the final vector's size as the
// whole decoded length, so each call must add to the samples already gathered.
std::vector<float> decodeAll(AudioFileDecoder &decoder)
{
    std::vector<float> samples;
    while (decoder.decode(samples)) {}
    return samples;
}

// Writes the low size bytes of value, least significant first, as the WAV header requires; for
// example, value 0x12345678 with size 2 appends 0x78 and then 0x56.
void appendLe(QByteArray &bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// A float WAV file: lossless, so a decoded sample can be compared exactly.
void writeFloatWav(const QString &path, const std::vector<float> &samples, int rate, int channels)
{
    // Counts interleaved floats, so a 6-channel, 8000-frame buffer gives 6 * 8000 * 4 = 192000
    // bytes.
    const quint32 dataBytes = quint32(samples.size() * sizeof(float));
    QByteArray bytes("RIFF");
    // The RIFF size counts everything after this field: 4 for "WAVE", 8 + 16 for the fmt chunk and
    // 8 for the data header, hence 36 plus the sample bytes.
    appendLe(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    appendLe(bytes, 16, 4);
    appendLe(bytes, 3, 2); // IEEE float
    appendLe(bytes, quint32(channels), 2);
    appendLe(bytes, quint32(rate), 4);
    // Byte rate, then block align: at 8000 Hz with 6 channels this is 192000 bytes per second and
    // 24 bytes per frame.
    appendLe(bytes, quint32(rate * channels * 4), 4);
    appendLe(bytes, quint32(channels * 4), 2);
    appendLe(bytes, 32, 2);
    bytes += "data";
    appendLe(bytes, dataBytes, 4);
    bytes.append(reinterpret_cast<const char *>(samples.data()), dataBytes);
    QFile file(path);
    // QVERIFY returns from this helper on failure, so the test that called it goes on and fails
    // later at the decoder.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
}

// Each private slot is one Qt Test case; a slot ending in _data declares columns and rows, and the
// slot of the same name runs once per row, reading them with QFETCH.
class TestMedia : public QObject
{
    Q_OBJECT

private slots:
    void writerRoundTrip_data();
    void writerRoundTrip();
    void unfinishedFileHoldsAllButTheLastSecond();
    void writerSetupFailureCarriesFfmpegText();
    void writerOnAFullDisk_data();
    void writerOnAFullDisk();
    void supportedSampleRate_data();
    void supportedSampleRate();
    void decoderFailures_data();
    void decoderFailures();
    void regularFileIsReadThroughItsCheckedDescriptor();
    void decoderMixesDownToStereoAtMost();
    void seekLandsOnTheExactSample_data();
    void seekLandsOnTheExactSample();
    void tempoKeepsThePitch_data();
    void tempoKeepsThePitch();
    void tempoChangesWithoutAGap();
    void tempoFilterStartsNoThreads();
    void withoutFfmpegEveryPartFailsClearly_data();
    void withoutFfmpegEveryPartFailsClearly();

private:
    // One temporary folder shared by every test; tests keep apart by file name, using the rate,
    // the data tag or a fixed name.
    QTemporaryDir m_dir;
};

void TestMedia::writerRoundTrip_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("chunk");
    // A chunk of 0 means the whole tone goes to the writer in a single call.
    QTest::newRow("48 kHz, tap-sized chunks") << 48000 << 4096;
    QTest::newRow("44.1 kHz, odd chunks") << 44100 << 937;
    QTest::newRow("16 kHz, one chunk") << 16000 << 0;
}

void TestMedia::writerRoundTrip()
{
    QFETCH(int, rate);
    QFETCH(int, chunk);
    // Each row writes its own file because the name carries the rate.
    const QString path = m_dir.filePath(u"round-%1.m4a"_s.arg(rate));
    const std::vector<float> tone = sineWave(440, 0.5, 2.5, rate);
    {
        M4aFileWriter writer(path, rate);
        QCOMPARE(writer.sampleRate(), rate);
        // Any chunk size must work, including 937, which does not divide the tone, so the last
        // write is shorter.
        const size_t step = chunk > 0 ? size_t(chunk) : tone.size();
        for (size_t off = 0; off < tone.size(); off += step)
            writer.write(tone.data() + off, qint64(std::min(step, tone.size() - off)));
        writer.finish();
        // finish is called twice on purpose; the test expects the second call to be harmless.
        writer.finish(); // a second finish does nothing
    }
    QByteArray head;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        head = file.read(12);
    }
    // An MP4 file opens with a 4-byte box size, then "ftyp" and the major brand, so bytes 4 to 11
    // must read "ftypM4A ".
    QCOMPARE(head.mid(4, 8), QByteArray("ftypM4A "));

    AudioFileDecoder decoder(path);
    QCOMPARE(decoder.codecName(), u"aac"_s);
    QCOMPARE(decoder.fileChannels(), 1);
    QCOMPARE(decoder.channels(), 1);
    QCOMPARE(decoder.sampleRate(), rate);
    // AAC adds the encoder's priming (1024 samples) and pads the last frame (up to 1023).
    const double slack = 2048.0 / rate;
    QVERIFY2(decoder.duration() >= 2.5 && decoder.duration() <= 2.5 + slack,
             qPrintable(QString::number(decoder.duration())));
    const std::vector<float> back = decodeAll(decoder);
    QVERIFY2(back.size() >= tone.size() && back.size() <= tone.size() + 2048, qPrintable(QString::number(back.size())));
    // The amplitude is measured over one second starting half a second in, away from the priming
    // and padding at either end.
    const double amplitude = toneAmplitude(back, rate, 440, size_t(rate / 2), size_t(rate));
    QVERIFY2(std::abs(amplitude - 0.5) < 0.05, qPrintable(QString::number(amplitude)));
}

void TestMedia::unfinishedFileHoldsAllButTheLastSecond()
{
    // What a recording that is killed leaves behind: the writer is never finished.
    constexpr int rate = 48000;
    const QString path = m_dir.filePath(u"unfinished.m4a"_s);
    const std::vector<float> tone = sineWave(440, 0.5, 3.5, rate);
    // The writer is deliberately never finished, and the decoder opens the file while it is still
    // alive.
    M4aFileWriter writer(path, rate);
    for (size_t off = 0; off < tone.size(); off += 4096)
        writer.write(tone.data() + off, qint64(std::min<size_t>(4096, tone.size() - off)));

    AudioFileDecoder decoder(path);
    const std::vector<float> back = decodeAll(decoder);
    const double seconds = double(back.size()) / rate;
    // Anything from about 2.46 s to the full 3.5 s passes; the test expects at most the last
    // second to be missing from a file that was never finished.
    QVERIFY2(seconds >= 2.5 - 2048.0 / rate && seconds <= 3.5, qPrintable(QString::number(seconds)));
}

void TestMedia::writerSetupFailureCarriesFfmpegText()
{
    // The folders do not exist, so opening fails before any byte is written.
    const QString path = m_dir.filePath(u"missing/folder/x.m4a"_s);
    try {
        M4aFileWriter writer(path, 48000);
        QFAIL("no error");
    } catch (const MediaError &error) {
        // The error text is expected to be the plain system message for a missing path, with no
        // added prefix.
        QCOMPARE(QString::fromUtf8(error.what()), u"No such file or directory"_s);
    }
    // A failed setup must leave no file at the path.
    QVERIFY(!QFile::exists(path));
}

void TestMedia::writerOnAFullDisk_data()
{
    QTest::addColumn<qint64>("room"); // bytes left free for the file
    QTest::newRow("no room for the header") << qint64(0);
    QTest::newRow("fills during the recording") << qint64(48 * 1024);
}

void TestMedia::writerOnAFullDisk()
{
    QFETCH(qint64, room);
    // A 256 KiB file system of its own, so filling it affects nothing else; the test is skipped
    // where it cannot be mounted.
    SmallFileSystem disk(m_dir.filePath(u"disk"_s), 256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    // Only room bytes stay free for the recording.
    disk.fill(room);
    const QString path = disk.path() + u"/full.m4a"_s;
    const int rate = 48000;
    std::optional<M4aFileWriter> writer;
    try {
        writer.emplace(path, rate);
    } catch (const MediaError &error) {
        // Only the row with no room may fail as early as the constructor, and then it must report
        // a full disk and leave no file.
        QCOMPARE(room, 0);
        QVERIFY2(error.isDiskFull(), error.what());
        QVERIFY(!QFile::exists(path));
        return;
    }
    QVERIFY(room > 0);

    // A tone in tap-sized buffers until the disk refuses.
    const std::vector<float> tone = sineWave(440, 0.5, 1.0, rate);
    qint64 written = 0;
    try {
        for (; written < 60 * rate; written += 4096)
            writer->write(tone.data() + written % (rate - 4096), 4096);
        // Sixty seconds of audio cannot fit in 48 KiB, so the disk should fill well before the
        // loop ends.
        QFAIL("the disk never filled");
    } catch (const MediaError &error) {
        QVERIFY2(error.isDiskFull(), error.what());
    }
    QVERIFY(writer->failure());
    // Once a write has failed, every later write is expected to throw rather than be dropped
    // silently.
    QVERIFY_THROWS_EXCEPTION(MediaError, writer->write(tone.data(), 4096)); // writing has ended
    // finish must still work after the failure, and samplesOnDisk then says how much audio
    // survived.
    writer->finish();
    const double kept = double(writer->samplesOnDisk()) / rate;
    // More than one second must survive, but less than was handed to the writer.
    QVERIFY2(kept > 1.0 && kept < double(written) / rate, qPrintable(QString::number(kept)));

    // Cut back to its last whole fragment: every packet decodes, and they hold what was kept.
    AudioFileDecoder decoder(path);
    const std::vector<float> back = decodeAll(decoder);
    // An error code of 0 means no packet failed to decode, so the cut was made on a packet
    // boundary.
    QCOMPARE(decoder.lastDecodeError(), 0);
    const double decoded = double(back.size()) / rate;
    QVERIFY2(std::abs(decoded - kept) <= 2048.0 / rate, qPrintable(u"%1 of %2"_s.arg(decoded).arg(kept)));
    // The window is a quarter second starting half a second before the end, checking that the
    // audio kept near the cut is still the tone.
    const double amplitude = toneAmplitude(back, rate, 440, back.size() - size_t(rate / 2), size_t(rate / 4));
    QVERIFY2(std::abs(amplitude - 0.5) < 0.05, qPrintable(QString::number(amplitude)));
}

void TestMedia::supportedSampleRate_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("expected");
    QTest::newRow("48000 kept") << 48000 << 48000;
    QTest::newRow("44100 kept") << 44100 << 44100;
    QTest::newRow("7350 kept") << 7350 << 7350;
    QTest::newRow("47999 to 48000") << 47999 << 48000;
    QTest::newRow("50000 to 48000") << 50000 << 48000;
    // 56000 lies exactly halfway between 48000 and 64000, and a tie takes the higher rate.
    QTest::newRow("tie takes the higher") << 56000 << 64000;
    QTest::newRow("192000 to 96000") << 192000 << 96000;
    // Below the lowest rate in the table, the result is that lowest rate.
    QTest::newRow("1000 to 7350") << 1000 << 7350;
}

void TestMedia::supportedSampleRate()
{
    QFETCH(int, rate);
    QFETCH(int, expected);
    QCOMPARE(M4aFileWriter::supportedSampleRate(rate), expected);
}

void TestMedia::decoderFailures_data()
{
    // Selects what is placed at the path before the decoder opens it.
    QTest::addColumn<QString>("kind"); // what stands at the path
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    const QString missing = u"No such file or directory"_s;
    QTest::newRow("missing") << u"nothing"_s << QByteArray() << missing;
    // Text repeated 20 times gives the format probe more than a few bytes to reject.
    QTest::newRow("not audio") << u"file"_s << QByteArray("just some text, not audio at all\n").repeated(20)
                               << u"Invalid data found when processing input"_s;
    // Anything but a regular file reads as no file, at once: a pipe nobody writes to would
    // otherwise hold the open for good.
    QTest::newRow("named pipe") << u"pipe"_s << QByteArray() << missing;
    // A socket, a folder and a link to a device all give the same text as a path with nothing at
    // it.
    QTest::newRow("socket") << u"socket"_s << QByteArray() << missing;
    QTest::newRow("folder") << u"folder"_s << QByteArray() << missing;
    QTest::newRow("link to a device") << u"device"_s << QByteArray() << missing;
}

void TestMedia::decoderFailures()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    // The data tag goes into the name so that every row gets a path of its own.
    const QString path = m_dir.filePath(u"bad-%1.m4a"_s.arg(QTest::currentDataTag()));
    std::optional<SilentPipe> pipe;
    if (kind == u"file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    } else if (kind == u"pipe") {
        pipe.emplace(path);
        QVERIFY(pipe->isMade());
    } else if (kind == u"socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        // The guard closes the descriptor when this block ends, but the bound socket stays on disk
        // as a socket node at the path.
        const auto closing = qScopeGuard([fd] { ::close(fd); });
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // Strictly less than the buffer size, so the zeroed address keeps a terminating zero after
        // the name.
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QVERIFY(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
        QVERIFY(::listen(fd, 1) == 0);
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"device") {
        // /dev/null is a character device, so the link points to something that is not a regular
        // file.
        QVERIFY(QFile::link(u"/dev/null"_s, path));
    }
    try {
        AudioFileDecoder decoder(path);
        QFAIL("no error");
    } catch (const MediaError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), text);
    }
    if (pipe)
        QVERIFY2(!pipe->wasWaitedOn(), "the decoder waited to open the pipe");
}

// A path swapped for a pipe after the check still reads the file that was checked.
void TestMedia::regularFileIsReadThroughItsCheckedDescriptor()
{
    const QString path = m_dir.filePath(u"swapped.m4a"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("checked");
    }
    // RegularFile opens and checks the path once, before it is swapped.
    const RegularFile checked(path);
    QVERIFY(checked.isOpen());
    QVERIFY(QFile::remove(path));
    SilentPipe pipe(path);
    QVERIFY(pipe.isMade());
    // name() gives a path that still reaches the checked file even though a pipe now sits at the
    // original path.
    QFile again(QFile::decodeName(checked.name()));
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), QByteArray("checked"));
    QVERIFY(!pipe.wasWaitedOn());

    // The same path now holds a pipe, so it is refused with ENOENT and no name, just like a
    // missing file.
    const RegularFile refused(path);
    QVERIFY(!refused.isOpen());
    QCOMPARE(refused.error(), ENOENT);
    QVERIFY(refused.name().isEmpty());
}

void TestMedia::decoderMixesDownToStereoAtMost()
{
    const QString path = m_dir.filePath(u"six.wav"_s);
    // 8000 frames of six channels at a constant 0.25.
    writeFloatWav(path, std::vector<float>(6 * 8000, 0.25f), 8000, 6);
    AudioFileDecoder decoder(path);
    QCOMPARE(decoder.fileChannels(), 6);
    QCOMPARE(decoder.channels(), 2);
    // Six channels come out as two, so one second at 8000 Hz yields 2 * 8000 interleaved samples.
    QCOMPARE(decodeAll(decoder).size(), size_t(2 * 8000));
}

void TestMedia::seekLandsOnTheExactSample_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("to");
    QTest::addColumn<qint64>("firstSample"); // -1: nothing left to decode
    // At 10000 Hz, 1.2345 s lands on frame 12345; in stereo, 0.5 s lands on frame 5000.
    QTest::newRow("mono, mid-file") << 1 << 1.2345 << qint64(12345);
    QTest::newRow("mono, start") << 1 << 0.0 << qint64(0);
    // A negative time is expected to land on the first frame.
    QTest::newRow("mono, before the start") << 1 << -3.0 << qint64(0);
    QTest::newRow("stereo, mid-file") << 2 << 0.5 << qint64(5000);
    // The file holds exactly 3 s, so seeking to 3.0 or beyond leaves nothing to decode.
    QTest::newRow("at the end") << 1 << 3.0 << qint64(-1);
    QTest::newRow("past the end") << 1 << 99.0 << qint64(-1);
}

void TestMedia::seekLandsOnTheExactSample()
{
    QFETCH(int, channels);
    QFETCH(double, to);
    QFETCH(qint64, firstSample);
    const int rate = 10000;
    // Each sample holds its own index, so the first sample after the seek says where it landed.
    std::vector<float> samples(size_t(3 * rate * channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i / size_t(channels)) / float(1 << 20);
    const QString path = m_dir.filePath(u"index-%1.wav"_s.arg(channels));
    writeFloatWav(path, samples, rate, channels);

    AudioFileDecoder decoder(path);
    std::vector<float> first;
    // Seeking after some decoding, not from a fresh decoder, checks that buffered data is dropped.
    QVERIFY(decoder.decode(first)); // decode a little before seeking, as a player does
    decoder.seek(to);
    std::vector<float> out;
    if (firstSample < 0) {
        QVERIFY(!decoder.decode(out));
        return;
    }
    QVERIFY(decoder.decode(out));
    // Multiplying by 2^20 and rounding turns the first sample back into the frame index it was
    // written with.
    QCOMPARE(qint64(std::lround(out[0] * (1 << 20))), firstSample);
    if (channels == 2)
        QCOMPARE(out[1], out[0]);
}

void TestMedia::tempoKeepsThePitch_data()
{
    QTest::addColumn<double>("tempo");
    QTest::addColumn<double>("applied");
    QTest::addColumn<int>("channels");
    QTest::newRow("double speed") << 2.0 << 2.0 << 1;
    QTest::newRow("half speed") << 0.5 << 0.5 << 1;
    QTest::newRow("normal, stereo") << 1.0 << 1.0 << 2;
    // Tempos outside 0.5 to 2.0 are expected to be clamped, so 0.25 becomes 0.5 and 3.0 becomes
    // 2.0.
    QTest::newRow("below the range") << 0.25 << 0.5 << 1;
    QTest::newRow("above the range") << 3.0 << 2.0 << 1;
}

void TestMedia::tempoKeepsThePitch()
{
    QFETCH(double, tempo);
    QFETCH(double, applied);
    QFETCH(int, channels);
    const int rate = 48000;
    const std::vector<float> mono = sineWave(440, 0.5, 2.0, rate);
    std::vector<float> input;
    for (float sample : mono)
        input.insert(input.end(), size_t(channels), sample);
    TempoFilter filter(rate, channels, tempo);
    QCOMPARE(filter.tempo(), applied);
    std::vector<float> out;
    // frame counts frames; the push offset multiplies it by the channel count to find the
    // interleaved position.
    for (size_t frame = 0; frame < mono.size(); frame += 4096) {
        const size_t n = std::min<size_t>(4096, mono.size() - frame);
        filter.push(input.data() + frame * size_t(channels), qint64(n));
        filter.pull(out);
    }
    // finish flushes what the filter still holds, and the last pull collects it.
    filter.finish();
    filter.pull(out);
    std::vector<float> left;
    for (size_t i = 0; i < out.size(); i += size_t(channels))
        left.push_back(out[i]);
    const double seconds = double(left.size()) / rate;
    // Two seconds at tempo 2.0 should last 1 s, and at 0.5 should last 4 s, within 50 ms.
    QVERIFY2(std::abs(seconds - 2.0 / applied) < 0.05, qPrintable(QString::number(seconds)));
    const size_t middle = left.size() / 2;
    // Half a second centred on the middle of the output.
    const double at440 = toneAmplitude(left, rate, 440, middle - rate / 4, rate / 2);
    QVERIFY2(at440 > 0.4, qPrintable(QString::number(at440)));
    if (applied != 1.0)
        QVERIFY(toneAmplitude(left, rate, 440 * applied, middle - rate / 4, rate / 2) < 0.05);
}

void TestMedia::tempoChangesWithoutAGap()
{
    const int rate = 48000;
    const std::vector<float> tone = sineWave(440, 0.5, 2.0, rate);
    TempoFilter filter(rate, 1, 1.0);
    std::vector<float> out;
    filter.push(tone.data(), rate); // one second at normal speed
    filter.pull(out);
    filter.setTempo(2.0); // the second second at double speed
    filter.push(tone.data() + rate, rate);
    filter.finish();
    filter.pull(out);
    // One second at 1.0 plus one second at 2.0 gives about 1.5 s of output.
    QVERIFY2(std::abs(double(out.size()) / rate - 1.5) < 0.05, qPrintable(QString::number(out.size())));
    // No silence where the tempo changed.
    for (size_t i = size_t(rate) / 2; i + 480 < out.size() - size_t(rate) / 4; i += 480) {
        float peak = 0;
        for (size_t k = i; k < i + 480; ++k)
            peak = std::max(peak, std::abs(out[k]));
        QVERIFY2(peak > 0.3f, qPrintable(QString::number(i)));
    }

    // reset empties the filter, as after a seek, but keeps the tempo of 2.0.
    filter.reset(); // after a seek: empty, the tempo kept
    QCOMPARE(filter.tempo(), 2.0);
    std::vector<float> after;
    filter.push(tone.data(), rate);
    filter.finish();
    filter.pull(after);
    // With the tempo kept at 2.0, one second of input now yields about half a second.
    QVERIFY(std::abs(double(after.size()) / rate - 0.5) < 0.05);
}

// A filter is built anew at every seek, on the player's thread: one that started a pool of
// threads, one per core, each time would have that thread wait for all of them to start and end.
void TestMedia::tempoFilterStartsNoThreads()
{
    // On Linux, each thread of the process has its own folder under /proc/self/task.
    const auto threads = [] { return QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    const int rate = 48000;
    const std::vector<float> tone = sineWave(440, 0.5, 1.0, rate);
    const qsizetype before = threads();
    TempoFilter filter(rate, 2, 1.5);
    std::vector<float> out;
    filter.push(tone.data(), rate / 2);
    filter.pull(out);
    filter.reset();
    // Less than or equal, so a thread that ends during the test cannot cause a failure.
    QCOMPARE_LE(threads(), before);
}

void TestMedia::withoutFfmpegEveryPartFailsClearly_data()
{
    const ff::LibraryFiles installed = ff::installedLibraryFiles();
    const std::string avutil = installed[size_t(ff::Library::avutil)];
    QTest::addColumn<QString>("avfilter"); // the file loaded as libavfilter
    QTest::addColumn<QString>("reason");
    QTest::newRow("a library missing") << u"libvantrell-absent.so.8"_s
                                       << u"libvantrell-absent.so.8: cannot open shared object file: "
                                          "No such file or directory"_s;
    // A library that loads but lacks what is called, as one of another version would.
    QTest::newRow("a function missing") << QString::fromStdString(avutil)
                                        << QString::fromStdString(avutil + " has no function av_buffersink_get_frame");
}

void TestMedia::withoutFfmpegEveryPartFailsClearly()
{
    QFETCH(QString, avfilter);
    QFETCH(QString, reason);
    // A real recording, made while FFmpeg loads, to be read without it.
    const QString recorded = m_dir.filePath(u"recorded.m4a"_s);
    {
        // Written first, while the installed libraries are still loaded, so later the decoder has
        // a valid file to fail on.
        M4aFileWriter writer(recorded, 16000);
        const std::vector<float> tone = sineWave(440, 0.5, 1.0, 16000);
        writer.write(tone.data(), qint64(tone.size()));
        writer.finish();
    }
    ff::LibraryFiles files = ff::installedLibraryFiles();
    files[size_t(ff::Library::avfilter)] = avfilter.toStdString();
    // Loads the library set again with one file replaced; every part below is expected to fail
    // with the same error.
    ff::reloadForTesting(files);
    // Restores the installed libraries when the test ends, even after a failed check, so later
    // tests load normally.
    const auto restore = qScopeGuard([] { ff::reloadForTesting(ff::installedLibraryFiles()); });

    const QString expected = u"FFmpeg could not be loaded: "_s + reason;
    const auto verifyFailure = [&](const MediaError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), expected);
        // AVERROR(ELIBACC) is the negated system code for a library that cannot be accessed.
        QCOMPARE(error.code(), AVERROR(ELIBACC));
    };
    const QString path = m_dir.filePath(u"new.m4a"_s);
    try {
        M4aFileWriter writer(path, 48000);
        QFAIL("recording: no error");
    } catch (const MediaError &error) {
        verifyFailure(error);
    }
    // A failed recording leaves no file behind.
    QVERIFY(!QFile::exists(path));
    // The rate asked for stands; the writer says what is wrong.
    QCOMPARE(M4aFileWriter::supportedSampleRate(47999), 47999);
    try {
        AudioFileDecoder decoder(recorded);
        QFAIL("playback: no error");
    } catch (const MediaError &error) {
        verifyFailure(error);
    }
    try {
        TempoFilter filter(48000, 1, 1.5);
        QFAIL("tempo: no error");
    } catch (const MediaError &error) {
        verifyFailure(error);
    }
    // Unlike the other parts, this reader is expected not to throw: read returns false and error()
    // carries the message with a prefix of its own.
    SpeechAudioReader reader(recorded);
    std::vector<int16_t> samples;
    QVERIFY(!reader.read(samples));
    QVERIFY(reader.error());
    QCOMPARE(reader.error()->localizedDescription, u"Could not open the audio file: "_s + expected);
}

VANTRELL_TEST_MAIN(TestMedia)
#include "tst_media.moc"
