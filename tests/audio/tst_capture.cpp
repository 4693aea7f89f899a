#include "AwaitTask.h"
#include "CaptureLog.h"
#include "SoundTools.h"
#include "TestEnvironment.h"

#include "audio/AudioCaptureError.h"
#include "audio/AudioCaptureService.h"
#include "model/AppSettings.h"
#include "platform/media/AudioFileDecoder.h"
#include "platform/media/MediaError.h"
#include "platform/pulse/PulseContext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::await;
using vantrell::test::CaptureLog;
using vantrell::test::findTone;
using vantrell::test::heardUntil;
using vantrell::test::PrivateSoundServer;
using vantrell::test::SampleSpan;
using vantrell::test::steadyAmplitude;
using vantrell::test::TestEnvironment;
using vantrell::test::toneGaps;
using vantrell::test::TonePlayer;

namespace {
const char *captureCategory = "com.vantrell.app.AudioCapture";

struct Decoded
{
    QString codec;
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;
    double seconds() const { return rate ? double(samples.size()) / rate : 0; }
};

// Once a stop has been asked for: true when it has finished the file (stopFinished sent).
bool stopFinishes(AudioCaptureService &service)
{
    QSignalSpy finished(&service, &AudioCaptureService::stopFinished);
    return !service.isStopping() || finished.wait(30000);
}

Decoded decodeFile(const QString &path)
{
    AudioFileDecoder decoder(path);
    Decoded result{decoder.codecName(), decoder.fileChannels(), decoder.sampleRate(), {}};
    while (decoder.decode(result.samples)) {}
    return result;
}

// How much of a file that is still being written can be read: 0 while not even its first
// fragment can.
double readableSeconds(const QString &path)
{
    try {
        return decodeFile(path).seconds();
    } catch (const MediaError &) {
        return 0;
    }
}

QString recordingPath(const QString &name)
{
    QDir().mkpath(TestEnvironment::home() + u"/rec"_s);
    return TestEnvironment::home() + u"/rec/"_s + name;
}
}

// Runs against the sound server of scripts/dev-services: tones played into "ci_mic_feed" are
// heard on the microphone "ci_mic", tones played into "ci_speaker" on its monitor, the system
// audio. Cases that need another server start one of their own.
class TestCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { TestEnvironment::reset(); }

    void recordsMicrophoneAndSystemAudio();
    void microphoneAloneWithoutOutputDevice_data();
    void microphoneAloneWithoutOutputDevice();
    void lostOutputDeviceLeavesTheMicrophone();
    void noAudioInput_data();
    void noAudioInput();
    void fileCreationFailureIsReported();
    void stopWhileIdle();
    void killedRecordingStaysPlayable();
    void destroyingWhileRecordingFinishesTheFile();
};

void TestCapture::initTestCase()
{
    // Fail loudly, not skip, when the sound server is missing.
    const PulseServerInfo server = PulseContext::shared()->serverInfo();
    QCOMPARE(server.defaultSinkName, std::string("ci_speaker"));
    QCOMPARE(server.defaultSourceName, std::string("ci_mic"));
}

void TestCapture::recordsMicrophoneAndSystemAudio()
{
    // Both tones play before the recording starts and until the test ends.
    TonePlayer microphone(u"ci_mic_feed"_s, 440, 0.3);
    TonePlayer output(u"ci_speaker"_s, 1000, 0.3);

    CaptureLog log(captureCategory);
    AudioCaptureService service;
    QSignalSpy recording(&service, &AudioCaptureService::isRecordingChanged);
    QSignalSpy system(&service, &AudioCaptureService::hasSystemAudioChanged);
    const QString path = recordingPath(u"both.m4a"_s);
    QElapsedTimer clock;
    clock.start();
    await(service.startRecording(path));
    const double started = clock.elapsed() / 1000.0;
    QVERIFY(service.isRecording());
    QVERIFY(service.hasSystemAudio());
    QCOMPARE(recording.size(), 1);
    QCOMPARE(system.last().at(0).toBool(), true);

    // The level history fills up (2.5 s at 20 values a second) and the level shows the tones.
    QTRY_COMPARE_WITH_TIMEOUT(service.audioLevels().size(), AudioCaptureService::maxLevelSamples, 20000);
    QTRY_VERIFY2(service.audioLevel() > 0.6f, qPrintable(QString::number(service.audioLevel())));

    const double stopping = clock.elapsed() / 1000.0;
    QCOMPARE(service.stopRecording(), std::optional<QString>(path));
    // Idle at once; the file is finished off this thread.
    QVERIFY(!service.isRecording());
    QVERIFY(!service.hasSystemAudio());
    QVERIFY(service.isStopping());
    QVERIFY(stopFinishes(service));
    const double ended = clock.elapsed() / 1000.0;
    QVERIFY(!service.isRecording());
    QVERIFY(!service.hasSystemAudio());
    QCOMPARE(service.audioLevel(), 0.0f);
    QVERIFY(service.audioLevels().isEmpty());

    const Decoded file = decodeFile(path);
    QCOMPARE(file.codec, u"aac"_s);
    QCOMPARE(file.channels, 1);
    QCOMPARE(file.rate, 48000);
    // The streams ran from before the start returned until the stop: the file holds that time,
    // less at most the fragment the server had not handed over yet.
    QVERIFY2(
        file.seconds() > stopping - started - 0.1 && file.seconds() < ended + 0.1,
        qPrintable(
            u"%1 s, started %2 s, stopped %3 s to %4 s"_s.arg(file.seconds()).arg(started).arg(stopping).arg(ended)));
    // Each tone at the level it was played, from where it is first heard (the microphone's from
    // the start, the system audio's once its stream ran) without a gap until at most 50 ms
    // before the file ends: both played until the stop.
    const size_t rate = size_t(file.rate);
    const SampleSpan mic = findTone(file.samples, file.rate, 440, 0.15);
    const SampleSpan out = findTone(file.samples, file.rate, 1000, 0.15);
    for (const auto &[tone, heard] : {std::pair(440, mic), std::pair(1000, out)}) {
        const int gaps = toneGaps(file.samples, file.rate, tone, 0.15);
        const size_t until = heardUntil(file.samples, file.rate, tone, 0.15);
        QVERIFY2(heard.count >= rate && gaps == 0 && until + rate / 20 >= file.samples.size(),
                 qPrintable(u"%1 Hz heard from %2 s to %3 s of %4 s, last at %5 s, %6 windows missing"_s.arg(tone)
                                .arg(double(heard.from) / rate)
                                .arg(double(heard.end()) / rate)
                                .arg(file.seconds())
                                .arg(double(until) / rate)
                                .arg(gaps)));
    }
    QVERIFY2(mic.from <= rate / 4, qPrintable(QString::number(double(mic.from) / rate)));
    const double micLevel = steadyAmplitude(file.samples, file.rate, 440, mic);
    const double outLevel = steadyAmplitude(file.samples, file.rate, 1000, out);
    QVERIFY2(micLevel > 0.2 && micLevel < 0.4, qPrintable(QString::number(micLevel)));
    QVERIFY2(outLevel > 0.2 && outLevel < 0.4, qPrintable(QString::number(outLevel)));

    const QStringList lines = log.lines();
    QCOMPARE(lines.first(), u"info: Mic: 48000.000000Hz 1ch"_s);
    QVERIFY(lines.contains(u"info: Mic recording started"_s));
    QVERIFY(lines.contains(u"info: System audio capture started via PulseAudio monitor"_s));
    QVERIFY(lines.contains(u"info: Tap 1: 4096f total=0"_s));
    QCOMPARE(log.linesStartingWith(u"info: SysAudio #"_s).size(), 3);
    const QStringList stopped = log.linesStartingWith(u"info: Stopped. Frames: "_s);
    QCOMPARE(stopped.size(), 1);
    const qint64 frames = stopped[0].mid(23).toLongLong();
    QVERIFY(frames > 0 && qint64(file.samples.size()) >= frames);
    QCOMPARE(log.linesStartingWith(u"info: File: "_s),
             QStringList{u"info: File: %1 bytes"_s.arg(QFileInfo(path).size())});
    QVERIFY(log.linesStartingWith(u"critical: "_s).isEmpty());
}

void TestCapture::microphoneAloneWithoutOutputDevice_data()
{
    QTest::addColumn<int>("sourceRate");
    QTest::addColumn<int>("fileRate");
    QTest::newRow("44.1 kHz") << 44100 << 44100;
    QTest::newRow("a rate AAC does not take") << 50000 << 48000;
}

void TestCapture::microphoneAloneWithoutOutputDevice()
{
    QFETCH(int, sourceRate);
    QFETCH(int, fileRate);
    // A server with a microphone (a sine source) and no output device at all.
    PrivateSoundServer server(
        {u"load-module module-sine-source source_name=sine rate=%1 frequency=440"_s.arg(sourceRate)});
    QVERIFY(server.isRunning());
    CaptureLog log(captureCategory);
    AudioCaptureService service(std::make_shared<PulseContext>(server.server().toStdString()));
    const QString path = recordingPath(u"mic-only.m4a"_s);
    QElapsedTimer clock;
    clock.start();
    await(service.startRecording(path));
    const double started = clock.elapsed() / 1000.0;
    QVERIFY(service.isRecording());
    QVERIFY(!service.hasSystemAudio());
    QTRY_VERIFY_WITH_TIMEOUT(service.audioLevels().size() >= 40, 20000); // two seconds of levels
    const double stopping = clock.elapsed() / 1000.0;
    service.stopRecording();
    QVERIFY(stopFinishes(service));

    QCOMPARE(log.linesStartingWith(u"critical: "_s),
             QStringList{u"critical: No output device found for system audio"_s});
    QVERIFY(log.lines().contains(u"info: Mic: %1.000000Hz 1ch"_s.arg(fileRate)));
    const Decoded file = decodeFile(path);
    QCOMPARE(file.rate, fileRate);
    QCOMPARE(file.channels, 1);
    QVERIFY2(file.seconds() > stopping - started - 0.1,
             qPrintable(u"%1 s, recorded from %2 s to %3 s"_s.arg(file.seconds()).arg(started).arg(stopping)));
    // The sine is heard throughout, but for the encoder's edges.
    const SampleSpan heard = findTone(file.samples, file.rate, 440, 0.1);
    QVERIFY2(heard.count + size_t(fileRate / 5) >= file.samples.size(),
             qPrintable(u"heard %1 s of %2 s"_s.arg(double(heard.count) / fileRate).arg(file.seconds())));
}

void TestCapture::lostOutputDeviceLeavesTheMicrophone()
{
    PrivateSoundServer server({u"load-module module-sine-source source_name=sine frequency=440"_s,
                               u"load-module module-null-sink sink_name=out"_s});
    QVERIFY(server.isRunning());
    CaptureLog log(captureCategory);
    AudioCaptureService service(std::make_shared<PulseContext>(server.server().toStdString()));
    QSignalSpy failed(&service, &AudioCaptureService::recordingFailed);
    const QString path = recordingPath(u"output-lost.m4a"_s);
    await(service.startRecording(path));
    QVERIFY(service.hasSystemAudio());
    QElapsedTimer recorded;
    recorded.start();

    // Its monitor goes with the output device: the recording goes on from the microphone alone.
    QVERIFY(server.pactl({u"unload-module"_s, u"module-null-sink"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(!service.hasSystemAudio(), 10000);
    const double lost = recorded.elapsed() / 1000.0;
    // The recording runs on from the microphone: its file grows on the disk twice more after the
    // loss (a fragment a second). What the file holds is measured by the clock.
    qint64 size = QFileInfo(path).size();
    int growths = 0;
    const auto grewTwice = [&] {
        const qint64 now = QFileInfo(path).size();
        if (now > size) {
            size = now;
            ++growths;
        }
        return growths >= 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(grewTwice(), 20000);
    QVERIFY(service.isRecording());
    const double stopping = recorded.elapsed() / 1000.0;
    service.stopRecording();
    QVERIFY(stopFinishes(service));
    QVERIFY(failed.isEmpty());
    QCOMPARE(log.linesStartingWith(u"critical: "_s),
             QStringList{u"critical: System audio failed: Entity killed \u2014 mic-only mode"_s});
    const Decoded file = decodeFile(path);
    QVERIFY2(file.seconds() > stopping - 0.1,
             qPrintable(u"%1 s, lost at %2 s, stopped at %3 s"_s.arg(file.seconds()).arg(lost).arg(stopping)));
    // The microphone is heard from the start, across the loss, to the end without a gap.
    const size_t rate = size_t(file.rate);
    const SampleSpan heard = findTone(file.samples, file.rate, 440, 0.05);
    QVERIFY2(heard.from <= rate / 4 && heard.end() + rate / 4 >= file.samples.size(),
             qPrintable(u"heard from %1 s to %2 s of %3 s, lost at %4 s"_s.arg(double(heard.from) / rate)
                            .arg(double(heard.end()) / rate)
                            .arg(file.seconds())
                            .arg(lost)));
}

void TestCapture::noAudioInput_data()
{
    QTest::addColumn<QStringList>("modules"); // of a server of the test's own; none: no server
    QTest::addColumn<AudioCaptureError::Kind>("kind");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    const QString noMicrophone = u"No microphone found."_s;
    const QString keinMikrofon = u"Kein Mikrofon gefunden."_s;
    // The missing server is what the user has to mend, not the device.
    QTest::newRow("no sound server")
        << QStringList() << AudioCaptureError::noSoundServer
        << u"The audio system is not running. Start the sound server (PulseAudio or PipeWire) and try again."_s
        << u"Das Audiosystem läuft nicht. Starte den Soundserver (PulseAudio oder PipeWire) und versuche es "
           u"erneut."_s;
    QTest::newRow("monitor as default source") << QStringList{u"load-module module-null-sink sink_name=out"_s}
                                               << AudioCaptureError::noAudioInput << noMicrophone << keinMikrofon;
    QTest::newRow("no input device") << QStringList{u""_s} << AudioCaptureError::noAudioInput << noMicrophone
                                     << keinMikrofon;
}

void TestCapture::noAudioInput()
{
    QFETCH(QStringList, modules);
    QFETCH(AudioCaptureError::Kind, kind);
    QFETCH(QString, english);
    QFETCH(QString, german);
    std::unique_ptr<PrivateSoundServer> server;
    std::string address = "unix:/nonexistent-vantrell-socket/native";
    if (!modules.isEmpty()) {
        server = std::make_unique<PrivateSoundServer>(modules);
        QVERIFY(server->isRunning());
        address = server->server().toStdString();
    }
    AudioCaptureService service(std::make_shared<PulseContext>(address));
    const QString path = recordingPath(u"none.m4a"_s);
    try {
        await(service.startRecording(path));
        QFAIL("no error");
    } catch (const AudioCaptureError &error) {
        QCOMPARE(error.kind(), kind);
        QCOMPARE(error.description(), english);
        AppSettings::shared().setAppLanguage(AppLanguage::german);
        QCOMPARE(error.description(), german);
        QCOMPARE(QString::fromUtf8(error.what()), german);
    }
    QVERIFY(!service.isRecording());
    QVERIFY(!QFileInfo::exists(path));
    // The stop after a failed start returns the failed start's location.
    QCOMPARE(service.stopRecording(), std::optional<QString>(path));
    QVERIFY(stopFinishes(service));
}

void TestCapture::fileCreationFailureIsReported()
{
    AudioCaptureService service;
    try {
        await(service.startRecording(TestEnvironment::home() + u"/missing/x.m4a"_s));
        QFAIL("no error");
    } catch (const AudioCaptureError &error) {
        QCOMPARE(error.kind(), AudioCaptureError::fileNotCreated);
        QCOMPARE(error.reason(), u"No such file or directory"_s);
        QCOMPARE(error.description(),
                 u"The recording file could not be created: The folder or the file does not exist."_s);
        AppSettings::shared().setAppLanguage(AppLanguage::german);
        QCOMPARE(error.description(),
                 u"Die Aufnahmedatei konnte nicht angelegt werden: Der Ordner oder die Datei existiert nicht."_s);
    }
    QVERIFY(!service.isRecording());
}

void TestCapture::stopWhileIdle()
{
    CaptureLog log(captureCategory);
    AudioCaptureService service;
    QSignalSpy recording(&service, &AudioCaptureService::isRecordingChanged);
    QSignalSpy levels(&service, &AudioCaptureService::audioLevelsChanged);
    QSignalSpy finished(&service, &AudioCaptureService::stopFinished);
    QCOMPARE(service.stopRecording(), std::nullopt);
    QVERIFY(stopFinishes(service));
    QCOMPARE(service.stopRecording(), std::nullopt);
    QVERIFY(stopFinishes(service));
    QCOMPARE(finished.size(), 2);
    // Every stop republishes the idle values.
    QCOMPARE(recording.size(), 2);
    QCOMPARE(levels.size(), 2);
    QCOMPARE(log.lines(), (QStringList{u"info: Stopped. Frames: 0"_s, u"info: Stopped. Frames: 0"_s}));
}

void TestCapture::killedRecordingStaysPlayable()
{
    TonePlayer microphone(u"ci_mic_feed"_s, 440, 0.3);
    const QString path = recordingPath(u"killed.m4a"_s);
    QProcess child;
    child.start(QStringLiteral(CAPTURE_CHILD), {path});
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() != QProcess::Running, 10000);
    QCOMPARE(child.readLine(), QByteArray("recording\n"));
    // The file is readable while it is written: a fragment reaches the disk every second.
    double flushed = 0;
    QTRY_VERIFY_WITH_TIMEOUT((flushed = readableSeconds(path)) >= 2.0, 30000);
    child.kill(); // SIGKILL: nothing of ours runs after this
    QVERIFY(child.waitForFinished());

    // All that had reached the disk stays, with the tone in it.
    const Decoded file = decodeFile(path);
    QCOMPARE(file.codec, u"aac"_s);
    QVERIFY2(file.seconds() >= flushed, qPrintable(u"%1 of %2"_s.arg(file.seconds()).arg(flushed)));
    const SampleSpan heard = findTone(file.samples, file.rate, 440, 0.15);
    QVERIFY2(heard.count >= size_t(file.rate), qPrintable(QString::number(double(heard.count) / file.rate)));
    QVERIFY(steadyAmplitude(file.samples, file.rate, 440, heard) > 0.2);
}

void TestCapture::destroyingWhileRecordingFinishesTheFile()
{
    TonePlayer microphone(u"ci_mic_feed"_s, 440, 0.3);
    const QString path = recordingPath(u"destroyed.m4a"_s);
    auto service = std::make_unique<AudioCaptureService>();
    QElapsedTimer clock;
    clock.start();
    await(service->startRecording(path));
    const double started = clock.elapsed() / 1000.0;
    QTRY_VERIFY_WITH_TIMEOUT(service->audioLevels().size() >= 30, 20000); // 1.5 seconds of levels
    const double stopping = clock.elapsed() / 1000.0;
    service.reset();
    // Finished, not cut off at the last flush.
    const Decoded file = decodeFile(path);
    QVERIFY2(file.seconds() > stopping - started - 0.1,
             qPrintable(u"%1 s, recorded from %2 s to %3 s"_s.arg(file.seconds()).arg(started).arg(stopping)));

    // Destroyed while its start is still under way: once the start has given up, nothing is left
    // running or half-made.
    auto starting = std::make_unique<AudioCaptureService>();
    auto task = starting->startRecording(recordingPath(u"abandoned.m4a"_s));
    starting.reset();
    await(std::move(task));
    QVERIFY(!QFileInfo::exists(recordingPath(u"abandoned.m4a"_s)));
}

VANTRELL_TEST_MAIN(TestCapture)
#include "tst_capture.moc"
