#include "CaptureStdout.h"
#include "SilentPipe.h"
#include "SoundTools.h"
#include "TestEnvironment.h"

#include "audio/AudioPlayerService.h"
#include "audio/RunBlocking.h"
#include "model/AppSettings.h"
#include "platform/media/M4aFileWriter.h"
#include "platform/pulse/PulseContext.h"
#include "platform/pulse/PulseRecordStream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::CaptureStdout;
using vantrell::test::PrivateSoundServer;
using vantrell::test::SilentPipe;
using vantrell::test::toneAmplitude;
using vantrell::test::TonePlayer;

namespace {
constexpr int rate = 48000;

// Records the system audio (the output sink's monitor) on a thread while it lives.
class MonitorRecorder
{
public:
    MonitorRecorder() : m_stream(PulseContext::shared(), "ci_speaker.monitor", rate, "test monitor")
    {
        m_thread = std::thread([this] {
            std::vector<float> chunk;
            while (m_stream.read(chunk)) {
                m_samples.insert(m_samples.end(), chunk.begin(), chunk.end());
                m_recorded = m_samples.size();
                chunk.clear();
            }
        });
    }
    ~MonitorRecorder() { stop(); }

    // How many samples it has recorded so far: the sound server's own clock.
    size_t recorded() const { return m_recorded; }

    const std::vector<float> &stop()
    {
        if (m_thread.joinable()) {
            m_stream.stop();
            m_thread.join();
        }
        return m_samples;
    }

private:
    PulseRecordStream m_stream;
    std::vector<float> m_samples;
    std::atomic<size_t> m_recorded = 0;
    std::thread m_thread;
};

// The stretch of the recording that is louder than a whisper, as [first, last) sample.
std::pair<size_t, size_t> audibleRange(const std::vector<float> &samples)
{
    size_t first = samples.size(), last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.05f) {
            first = std::min(first, i);
            last = i + 1;
        }
    }
    return {first, last};
}

// The longest stretch of silence inside [from, to), in seconds: a playback stream that ran dry
// leaves the sink silent until it is fed again. A sine is never that quiet for a millisecond.
double longestSilence(const std::vector<float> &samples, size_t from, size_t to)
{
    size_t longest = 0, current = 0;
    for (size_t i = from; i < to; ++i) {
        current = std::abs(samples[i]) < 0.001f ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    return double(longest) / rate;
}

// A file whose sound tells where in it one is: a tone that steps up every half second.
constexpr double stepSeconds = 0.5;
double stepFrequency(int step)
{
    return 400 + 100 * step;
}

// The step of the file heard in the 50 ms from `from` on: the loudest of the steps' tones.
int heardStep(const std::vector<float> &samples, size_t from, int steps)
{
    int best = 0;
    double loudest = 0;
    for (int step = 0; step < steps; ++step) {
        const double amplitude = toneAmplitude(samples, rate, stepFrequency(step), from, rate / 20);
        if (amplitude > loudest) {
            loudest = amplitude;
            best = step;
        }
    }
    return best;
}

// Keeps every thread of the blocking pool busy while it lives, as a loaded machine does: work
// handed to the pool meanwhile waits until it is let go.
class HeldPool
{
public:
    HeldPool()
    {
        QThreadPool *pool = blockingPool();
        m_threads = pool->maxThreadCount();
        for (int i = 0; i < m_threads; ++i)
            pool->start([gate = m_gate] {
                gate->started.release();
                gate->release.acquire();
            });
        m_gate->started.acquire(m_threads);
    }
    ~HeldPool() { m_gate->release.release(m_threads); }
    HeldPool(const HeldPool &) = delete;
    HeldPool &operator=(const HeldPool &) = delete;

private:
    // Shared with the held threads, which may still be inside acquire() when this object goes.
    struct Gate
    {
        QSemaphore started;
        QSemaphore release;
    };
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    int m_threads = 0;
};

// The stretches that are louder than a whisper, as [first, last) samples, split at silences of
// at least 0.2 s.
QList<std::pair<size_t, size_t>> audibleStretches(const std::vector<float> &samples)
{
    QList<std::pair<size_t, size_t>> stretches;
    size_t quiet = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.05f) {
            if (stretches.isEmpty() || quiet >= size_t(rate / 5))
                stretches.append({i, i + 1});
            stretches.last().second = i + 1;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return stretches;
}
}

// Runs against the sound server of scripts/dev-services: playback goes to "ci_speaker", whose
// monitor the tests record to hear what was played.
class TestPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { vantrell::test::TestEnvironment::reset(); }

    void playsTheFileToTheEnd();
    void ridesOutAWriterHeldUp();
    void playsAtTheRateWithThePitchKept_data();
    void playsAtTheRateWithThePitchKept();
    void positionFollowsPlaybackAndSeeks();
    void pauseHoldsThePosition();
    void pauseAndSeekAreHeardWhereTheyShow();
    void stopIsSilentAtOnce();
    void seekAndSkipClamp_data();
    void seekAndSkipClamp();
    void progress();
    void formatTime_data();
    void formatTime();
    void failedLoadLeavesTheServiceEmpty_data();
    void failedLoadLeavesTheServiceEmpty();
    void playTwiceKeepsOneTimer();
    void loadNeedsNoSoundServer();
    void soundServerLostWhilePlaying();
    void destroyingWhilePlaying();

private:
    QString toneFile(double seconds);
    QString stepsFile(int steps);

    QTemporaryDir m_dir;
};

void TestPlayer::initTestCase()
{
    const PulseServerInfo server = PulseContext::shared()->serverInfo();
    QCOMPARE(server.defaultSinkName, std::string("ci_speaker"));
}

QString TestPlayer::toneFile(double seconds)
{
    const QString path = m_dir.filePath(u"tone-%1.m4a"_s.arg(seconds));
    if (!QFile::exists(path)) {
        const std::vector<float> tone = vantrell::test::sineWave(440, 0.5, seconds, rate);
        M4aFileWriter writer(path, rate);
        writer.write(tone.data(), qint64(tone.size()));
        writer.finish();
    }
    return path;
}

QString TestPlayer::stepsFile(int steps)
{
    const QString path = m_dir.filePath(u"steps-%1.m4a"_s.arg(steps));
    if (!QFile::exists(path)) {
        M4aFileWriter writer(path, rate);
        for (int step = 0; step < steps; ++step) {
            const std::vector<float> tone = vantrell::test::sineWave(stepFrequency(step), 0.5, stepSeconds, rate);
            writer.write(tone.data(), qint64(tone.size()));
        }
        writer.finish();
    }
    return path;
}

void TestPlayer::playsTheFileToTheEnd()
{
    AudioPlayerService player;
    player.load(toneFile(3));
    QVERIFY(std::abs(player.duration() - 3.0) < 0.05);
    QCOMPARE(player.currentTime(), 0.0);
    QVERIFY(!player.isPlaying());

    MonitorRecorder monitor;
    QSignalSpy playing(&player, &AudioPlayerService::isPlayingChanged);
    player.play();
    QVERIFY(player.isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 30000);
    const std::vector<float> heard = monitor.stop();

    // The end: not playing, the length kept, and the next play starts from the beginning.
    QCOMPARE(playing.size(), 2);
    QVERIFY(std::abs(player.duration() - 3.0) < 0.05);
    QCOMPARE(player.currentTime(), 0.0);

    const auto [first, last] = audibleRange(heard);
    QVERIFY2(last > first, "nothing was heard");
    const double seconds = double(last - first) / rate;
    QVERIFY2(std::abs(seconds - 3.0) < 0.1, qPrintable(QString::number(seconds)));
    const double amplitude = toneAmplitude(heard, rate, 440, first + rate, rate);
    QVERIFY2(std::abs(amplitude - 0.5) < 0.05, qPrintable(QString::number(amplitude)));
}

void TestPlayer::ridesOutAWriterHeldUp()
{
    // A connection of the player's own, so that holding it holds up nothing but the player.
    auto context = std::make_shared<PulseContext>();
    AudioPlayerService player(context);
    player.load(toneFile(4));
    MonitorRecorder monitor;
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() >= 0.5, 10000);
    {
        // The thread that feeds the stream gets no turn while the server plays 0.6 s, as on a
        // machine too busy to give it a core.
        PulseContext::Locker held(*context);
        const size_t until = monitor.recorded() + size_t(0.6 * rate);
        while (monitor.recorded() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 15000);
    const std::vector<float> heard = monitor.stop();

    // Every bit of the file heard once, without a gap.
    const auto [first, last] = audibleRange(heard);
    QVERIFY2(last > first, "nothing was heard");
    const double silence = longestSilence(heard, first, last);
    QVERIFY2(silence < 0.001, qPrintable(u"%1 s of silence"_s.arg(silence)));
    const double seconds = double(last - first) / rate;
    QVERIFY2(std::abs(seconds - 4.0) < 0.1, qPrintable(QString::number(seconds)));
    QCOMPARE(player.playbackError(), QString());
}

void TestPlayer::playsAtTheRateWithThePitchKept_data()
{
    QTest::addColumn<double>("fileSeconds");
    QTest::addColumn<float>("rate");
    QTest::addColumn<QString>("when");
    QTest::addColumn<double>("after"); // seconds of the file played before the change
    QTest::newRow("2.0 before play") << 2.0 << 2.0f << u"before"_s << 0.0;
    QTest::newRow("1.5 kept across a load") << 1.5 << 1.5f << u"load"_s << 0.0;
    QTest::newRow("0.5 while playing") << 1.0 << 0.5f << u"playing"_s << 0.0;
    // What was queued at the old rate is not played out first.
    QTest::newRow("2.0 a second into the file") << 3.0 << 2.0f << u"playing"_s << 1.0;
}

void TestPlayer::playsAtTheRateWithThePitchKept()
{
    QFETCH(double, fileSeconds);
    QFETCH(float, rate);
    QFETCH(QString, when);
    QFETCH(double, after);
    AudioPlayerService player;
    if (when == u"load"_s) {
        player.load(toneFile(3));
        player.setRate(rate); // while paused: stored, applied at the next play
        QVERIFY(!player.isPlaying());
    } else if (when == u"before"_s) {
        player.setRate(rate);
    }
    player.load(toneFile(fileSeconds));
    QCOMPARE(player.playbackRate(), when == u"playing"_s ? 1.0f : rate);

    MonitorRecorder monitor;
    QElapsedTimer clock;
    clock.start();
    player.play();
    double changedAt = 0;
    if (when == u"playing"_s) {
        if (after > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() >= after, 10000);
            changedAt = player.currentTime();
        }
        player.setRate(rate);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 10000);
    const double wall = clock.elapsed() / 1000.0;
    const std::vector<float> heard = monitor.stop();

    // The position shown at the change may be one poll behind what was heard.
    const double expected = changedAt + (fileSeconds - changedAt) / rate;
    const auto [first, last] = audibleRange(heard);
    QVERIFY2(last > first, "nothing was heard");
    const double seconds = double(last - first) / ::rate;
    QVERIFY2(std::abs(seconds - expected) < (after > 0 ? 0.2 : 0.15),
             qPrintable(u"%1 s heard, %2 s expected"_s.arg(seconds).arg(expected)));
    // Not ended before the audio had time to play; how soon after depends on the machine's load.
    QVERIFY2(wall > expected - 0.1, qPrintable(QString::number(wall)));
    // The pitch stays: 440 Hz, not 880 or 220. Heard three quarters in, well past a change.
    const size_t at = first + (last - first) * 3 / 4;
    const double at440 = toneAmplitude(heard, ::rate, 440, at - ::rate / 8, ::rate / 4);
    QVERIFY2(at440 > 0.35, qPrintable(QString::number(at440)));
    QVERIFY(toneAmplitude(heard, ::rate, 440 * rate, at - ::rate / 8, ::rate / 4) < 0.05);
}

void TestPlayer::positionFollowsPlaybackAndSeeks()
{
    AudioPlayerService player;
    player.load(toneFile(30));
    // Every position published, with the time since play() when it came.
    QList<std::pair<double, double>> published;
    QElapsedTimer clock;
    connect(&player, &AudioPlayerService::currentTimeChanged, &player, [&](double position) {
        published.append({position, clock.elapsed() / 1000.0});
    });
    clock.start();
    player.play();
    QTRY_VERIFY(std::any_of(published.cbegin(), published.cend(), [](const auto &p) { return p.first >= 1.0; }));
    // It moves on with the clock, never ahead of it.
    for (qsizetype i = 0; i < published.size(); ++i) {
        const auto [position, at] = published[i];
        QVERIFY2(position <= at + 0.05, qPrintable(u"%1 s after %2 s"_s.arg(position).arg(at)));
        QVERIFY(i == 0 || position >= published[i - 1].first);
    }

    player.seek(29.5); // lands at once, and playing goes on from there
    QCOMPARE(player.currentTime(), 29.5);
    QVERIFY(player.isPlaying());
    published.clear();
    clock.restart();
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 10000);
    // What was left played out, every position on the way between the seek and the end, and the
    // end took the position back to the start (the tick that sees the end may come one before
    // the tick that sees playing stop).
    QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!published.isEmpty());
    QCOMPARE(published.last().first, 0.0);
    while (!published.isEmpty() && published.last().first == 0.0)
        published.removeLast();
    for (const auto &[position, at] : published)
        QVERIFY2(position >= 29.5 && position <= 30.05, qPrintable(QString::number(position)));
}

void TestPlayer::pauseHoldsThePosition()
{
    AudioPlayerService player;
    player.load(toneFile(30));
    player.play();
    QTRY_VERIFY(player.currentTime() >= 0.5);
    player.pause();
    QVERIFY(!player.isPlaying());
    const double paused = player.currentTime();
    // No position is published while paused: a timer of the test's own, due after the next few
    // polls of a running player, comes first.
    QSignalSpy positions(&player, &AudioPlayerService::currentTimeChanged);
    QElapsedTimer held;
    held.start();
    bool due = false;
    QTimer::singleShot(1000, Qt::PreciseTimer, this, [&due] { due = true; });
    QVERIFY(QTest::qWaitFor([&due] { return due; }, 30000));
    QVERIFY(positions.isEmpty());
    QCOMPARE(player.currentTime(), paused);

    // Resumes where it was: every position from there on. The time it was held paused is not
    // played: the first position after the resume lies closer to where it paused than that.
    player.play();
    const double heldFor = held.elapsed() / 1000.0;
    QTRY_VERIFY(!positions.isEmpty());
    const double first = positions.first().at(0).toDouble();
    QVERIFY2(first >= paused && first < paused + heldFor,
             qPrintable(u"%1 after %2, held %3 s"_s.arg(first).arg(paused).arg(heldFor)));
    QTRY_VERIFY(player.currentTime() > paused);
    for (const QList<QVariant> &position : positions)
        QVERIFY2(position.at(0).toDouble() >= paused, qPrintable(position.at(0).toString()));
    player.stop();
}

void TestPlayer::pauseAndSeekAreHeardWhereTheyShow()
{
    constexpr int steps = 20;
    AudioPlayerService player;
    player.load(stepsFile(steps));
    MonitorRecorder monitor;
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() >= 1.2, 10000);
    player.pause();
    const double paused = player.currentTime();
    // A pause the server plays 0.4 s of, then resumed elsewhere: the sound goes on from the step
    // it shows, not from what was queued.
    const size_t until = monitor.recorded() + size_t(0.4 * rate);
    QTRY_VERIFY_WITH_TIMEOUT(monitor.recorded() >= until, 10000);
    player.seek(7.0);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() >= 7.6, 10000);
    const double shown = player.currentTime();
    player.pause();
    const std::vector<float> heard = monitor.stop();

    const QList<std::pair<size_t, size_t>> stretches = audibleStretches(heard);
    QVERIFY2(stretches.size() == 2, qPrintable(u"%1 stretches heard"_s.arg(stretches.size())));
    // The last sound before the pause is the step the position showed, not one further on.
    const size_t window = rate / 20;
    const int endOfFirst = heardStep(heard, stretches[0].second - 2 * window, steps);
    QVERIFY2(std::abs(endOfFirst * stepSeconds + stepSeconds / 2 - paused) <= stepSeconds,
             qPrintable(u"step %1 heard last, paused at %2 s"_s.arg(endOfFirst).arg(paused)));
    QCOMPARE(heardStep(heard, stretches[1].first + window, steps), 14);
    const int endOfSecond = heardStep(heard, stretches[1].second - 2 * window, steps);
    QVERIFY2(std::abs(endOfSecond * stepSeconds + stepSeconds / 2 - shown) <= stepSeconds,
             qPrintable(u"step %1 heard last, showing %2 s"_s.arg(endOfSecond).arg(shown)));
}

void TestPlayer::stopIsSilentAtOnce()
{
    constexpr int markerFrequency = 1040; // a whole number of cycles from 440 in a 10 ms window
    AudioPlayerService player;
    player.load(toneFile(30));
    MonitorRecorder monitor;
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() >= 0.5, 10000);
    {
        // The player's end waits for its turn on the blocking pool, as on a busy machine.
        HeldPool held;
        player.stop();
        QVERIFY(!player.isPlaying());
        // The server answers a connection's requests in order: past this, it has taken whatever
        // stop() asked of it.
        PulseContext::shared()->serverInfo();
        // A marker of another pitch, played once stop() has returned, and heard for half a second
        // by the server's clock.
        TonePlayer marker(u"ci_speaker"_s, markerFrequency, 0.5);
        const size_t until = monitor.recorded() + size_t(0.5 * rate);
        QTRY_VERIFY_WITH_TIMEOUT(monitor.recorded() >= until, 10000);
    }
    const std::vector<float> heard = monitor.stop();

    const std::optional<size_t> markerFrom = vantrell::test::heardFrom(heard, rate, markerFrequency, 0.25);
    QVERIFY2(markerFrom, "the marker was not heard");
    const size_t recordingUntil = vantrell::test::heardUntil(heard, rate, 440, 0.1);
    QVERIFY2(recordingUntil > 0, "the recording was not heard");
    // Nothing of the recording after the marker began, but for the 10 ms windows at the seam.
    QVERIFY2(recordingUntil <= *markerFrom + rate / 50,
             qPrintable(u"the recording went on %1 s past the marker"_s.arg(
                 (double(recordingUntil) - double(*markerFrom)) / rate)));
}

void TestPlayer::seekAndSkipClamp_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<double>("from");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<double>("argument");
    QTest::addColumn<double>("expected"); // -1: the duration
    QTest::newRow("seek before the start") << true << 5.0 << u"seek"_s << -5.0 << 0.0;
    QTest::newRow("seek past the end") << true << 5.0 << u"seek"_s << 99.0 << -1.0;
    QTest::newRow("seek inside") << true << 0.0 << u"seek"_s << 12.25 << 12.25;
    QTest::newRow("skip back from 10") << true << 10.0 << u"skip"_s << -15.0 << 0.0;
    QTest::newRow("skip forward near the end") << true << 25.0 << u"skip"_s << 15.0 << -1.0;
    QTest::newRow("skip forward inside") << true << 3.0 << u"skip"_s << 15.0 << 18.0;
    QTest::newRow("seek with nothing loaded") << false << 0.0 << u"seek"_s << 12.0 << 0.0;
    QTest::newRow("skip with nothing loaded") << false << 0.0 << u"skip"_s << 15.0 << 0.0;
}

void TestPlayer::seekAndSkipClamp()
{
    QFETCH(bool, loaded);
    QFETCH(double, from);
    QFETCH(QString, operation);
    QFETCH(double, argument);
    QFETCH(double, expected);
    AudioPlayerService player;
    if (loaded)
        player.load(toneFile(30));
    player.seek(from);
    if (operation == u"seek"_s)
        player.seek(argument);
    else
        player.skip(argument);
    QCOMPARE(player.currentTime(), expected < 0 ? player.duration() : expected);
    QVERIFY(!player.isPlaying());
}

void TestPlayer::progress()
{
    AudioPlayerService player;
    QCOMPARE(player.progress(), 0.0);
    player.load(toneFile(30));
    QCOMPARE(player.progress(), 0.0);
    player.seek(player.duration() / 2);
    QCOMPARE(player.progress(), 0.5);
    player.seek(player.duration());
    QCOMPARE(player.progress(), 1.0);
}

void TestPlayer::formatTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << u"0:00"_s;
    QTest::newRow("fraction dropped") << 59.99 << u"0:59"_s;
    QTest::newRow("minutes unpadded") << 65.9 << u"1:05"_s;
    QTest::newRow("one hour") << 3600.0 << u"1:00:00"_s;
    QTest::newRow("hour, minutes, seconds") << 3725.0 << u"1:02:05"_s;
}

void TestPlayer::formatTime()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(AudioPlayerService::formatTime(seconds), text);
}

void TestPlayer::failedLoadLeavesTheServiceEmpty_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("printed"); // FFmpeg's text in the printed line
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    const QString missingEn = u"The audio cannot be played. The folder or the file does not exist."_s;
    const QString missingDe =
        u"Die Aufnahme kann nicht abgespielt werden. Der Ordner oder die Datei existiert nicht."_s;
    const QString notAudioEn = u"The audio cannot be played. The file is damaged or is not an audio file."_s;
    const QString notAudioDe =
        u"Die Aufnahme kann nicht abgespielt werden. Die Datei ist beschädigt oder keine Audiodatei."_s;
    const QString noSuchFile = u"No such file or directory"_s;
    const QString invalidData = u"Invalid data found when processing input"_s;
    QTest::newRow("missing") << u"missing.m4a"_s << noSuchFile << missingEn << missingDe;
    // A pipe nobody writes to is no audio file: it fails as a missing one, at once.
    QTest::newRow("named pipe") << u"pipe.m4a"_s << noSuchFile << missingEn << missingDe;
    QTest::newRow("folder") << u"folder.m4a"_s << noSuchFile << missingEn << missingDe;
    QTest::newRow("text") << u"text.m4a"_s << invalidData << notAudioEn << notAudioDe;
    QTest::newRow("empty") << u"empty.m4a"_s << invalidData << notAudioEn << notAudioDe;
}

void TestPlayer::failedLoadLeavesTheServiceEmpty()
{
    QFETCH(QString, name);
    QFETCH(QString, printed);
    QFETCH(QString, english);
    QFETCH(QString, german);
    const QString path = m_dir.filePath(name);
    std::optional<SilentPipe> silent;
    if (name == u"pipe.m4a"_s) {
        silent.emplace(path);
        QVERIFY(silent->isMade());
    } else if (name == u"folder.m4a"_s) {
        QVERIFY(QDir().mkpath(path));
    } else if (name != u"missing.m4a"_s) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (name == u"text.m4a"_s)
            file.write(QByteArray("These are the minutes of the meeting, not its audio.\n").repeated(200));
    }
    AudioPlayerService player;
    player.load(toneFile(3));
    player.seek(1.0);
    QVERIFY(player.duration() > 0);
    QSignalSpy errors(&player, &AudioPlayerService::playbackErrorChanged);
    {
        CaptureStdout out;
        player.load(path);
        QCOMPARE(out.text(), u"AudioPlayerService: failed to load %1: %2\n"_s.arg(name, printed));
    }
    if (silent)
        QVERIFY2(!silent->wasWaitedOn(), "the player waited to open the pipe");
    QCOMPARE(player.duration(), 0.0);
    QCOMPARE(player.currentTime(), 0.0);
    QCOMPARE(player.formattedCurrentTime(), u"0:00"_s);
    QCOMPARE(player.formattedDuration(), u"0:00"_s);
    // It says why, in the language of the moment.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(player.playbackError(), english);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QCOMPARE(player.playbackError(), german);
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    player.play(); // the earlier file no longer plays
    QVERIFY(!player.isPlaying());
    QCOMPARE(player.playbackError(), english);
    player.seek(2.0);
    QCOMPARE(player.currentTime(), 0.0);
    // A file that opens takes the message away.
    player.load(toneFile(3));
    QCOMPARE(player.playbackError(), QString());
    QCOMPARE(errors.size(), 2);
}

void TestPlayer::playTwiceKeepsOneTimer()
{
    AudioPlayerService player;
    player.load(toneFile(30));
    player.play();
    player.play();
    QVERIFY(player.isPlaying());
    const QList<QTimer *> timers = player.findChildren<QTimer *>();
    QCOMPARE(timers.size(), 1);
    QVERIFY(timers[0]->isActive());
    QCOMPARE(timers[0]->interval(), 100);
    // One poll: at most ten position updates a second (a busy machine gives fewer), not twenty.
    QSignalSpy ticks(&player, &AudioPlayerService::currentTimeChanged);
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY(ticks.size() >= 5);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(ticks.size() <= elapsed / 95 + 1, qPrintable(u"%1 in %2 ms"_s.arg(ticks.size()).arg(elapsed)));
    player.stop();
    QVERIFY(!timers[0]->isActive());
}

void TestPlayer::loadNeedsNoSoundServer()
{
    AudioPlayerService player(std::make_shared<PulseContext>("unix:/nonexistent-vantrell-socket/native"));
    player.load(toneFile(3));
    QVERIFY(std::abs(player.duration() - 3.0) < 0.05);
    player.play();
    QVERIFY(player.isPlaying());
    // The stream cannot be connected: not playing from the next tick on, and it says why.
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 30000);
    QCOMPARE(player.currentTime(), 0.0);
    QCOMPARE(player.playbackError(),
             u"The audio cannot be played. The audio system is not running. Start the sound server (PulseAudio or "
             u"PipeWire) and try again."_s);
}

void TestPlayer::soundServerLostWhilePlaying()
{
    PrivateSoundServer server({u"load-module module-null-sink sink_name=speaker norewinds=1"_s});
    QVERIFY(server.isRunning());
    AudioPlayerService player(std::make_shared<PulseContext>(server.server().toStdString()));
    player.load(toneFile(30));
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() >= 0.5, 10000);
    server.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 10000);
    // Not as at the end: it says why, stays where it was heard and keeps the file.
    QCOMPARE(player.playbackError(), u"The audio cannot be played. The connection to the audio system was lost."_s);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QCOMPARE(player.playbackError(),
             u"Die Aufnahme kann nicht abgespielt werden. Die Verbindung zum Audiosystem wurde unterbrochen."_s);
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    QVERIFY2(player.currentTime() >= 0.5 && player.currentTime() < 29,
             qPrintable(QString::number(player.currentTime())));
    QVERIFY(std::abs(player.duration() - 30.0) < 0.05);

    // Trying again takes the message away, and tells what it meets then: no sound server.
    player.play();
    QCOMPARE(player.playbackError(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 10000);
    QVERIFY2(player.playbackError().contains(u"The audio system is not running."_s),
             qPrintable(player.playbackError()));
}

void TestPlayer::destroyingWhilePlaying()
{
    auto player = std::make_unique<AudioPlayerService>();
    player->load(toneFile(30));
    player->play();
    QTRY_VERIFY(player->currentTime() > 0);
    player->setRate(1.25);
    player->seek(1.0);
    player.reset();
}

VANTRELL_TEST_MAIN(TestPlayer)
#include "tst_player.moc"
