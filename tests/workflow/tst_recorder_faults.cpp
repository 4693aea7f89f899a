// A capture that ends by itself or cannot start, against real parts: a sound server of the
// test's own that it kills, a small real file system that fills up, and FFmpeg's libraries
// loaded from a file that is not there.
#include "CaptureLog.h"
#include "QueuedCalls.h"
#include "SmallFileSystem.h"
#include "SoundTools.h"
#include "StoredList.h"
#include "TestEnvironment.h"

#include "audio/AudioCaptureService.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "model/TimeText.h"
#include "platform/media/AudioFileDecoder.h"
#include "platform/media/FfmpegLibraries.h"
#include "platform/pulse/PulseContext.h"
#include "workflow/RecorderViewModel.h"

#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::PrivateSoundServer;
using vantrell::test::SmallFileSystem;
using vantrell::test::TestEnvironment;
using vantrell::test::toneAmplitude;

namespace {
struct Decoded
{
    int rate = 0;
    std::vector<float> samples;
    double seconds() const { return rate ? double(samples.size()) / rate : 0; }
};

Decoded decodeFile(const QString &path)
{
    AudioFileDecoder decoder(path);
    Decoded result{decoder.sampleRate(), {}};
    while (decoder.decode(result.samples)) {}
    return result;
}

// The capture's tap hands the writer buffers of this many frames.
constexpr int tapFrames = 4096;

// `buffers` tap buffers of a quiet tone at 48 kHz.
std::vector<float> quietTone(int buffers)
{
    return vantrell::test::sineWave(440, 0.2, double(buffers) * tapFrames / 48000, 48000);
}

// The writing end of a pipe source's pipe: the microphone delivers what the test feeds it, and
// nothing else. Held open while it lives: without a writer the source would stand still.
class PipeMicrophone
{
public:
    explicit PipeMicrophone(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK))
    {
        // Opened without waiting (there is a reader, the source), written blocking.
        if (m_fd >= 0 && ::fcntl(m_fd, F_SETFL, 0) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~PipeMicrophone()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PipeMicrophone(const PipeMicrophone &) = delete;
    PipeMicrophone &operator=(const PipeMicrophone &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Returns once the source has taken all but what the pipe holds.
    bool feed(const std::vector<float> &samples)
    {
        const auto *bytes = reinterpret_cast<const char *>(samples.data());
        for (size_t done = 0, size = samples.size() * sizeof(float); done < size;) {
            const ssize_t written = ::write(m_fd, bytes + done, size - done);
            if (written <= 0)
                return false;
            done += size_t(written);
        }
        return true;
    }

private:
    int m_fd;
};

}

class TestRecorderFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_server.reset(); }

    void fullDiskStopsTheRecording();
    void fullDiskAtTheStopIsTold_data();
    void fullDiskAtTheStopIsTold();
    void diskFullBeforeTheFirstSecondKeepsNothing();
    void lostSoundServerStopsTheRecording_data();
    void lostSoundServerStopsTheRecording();
    void withoutFfmpegNothingIsRecorded();

private:
    // After a failure: stopped, the alert up saying `reason` and how long the kept part is, the
    // level at rest, the entry selected, and no transcription started.
    void verifyStopped(RecorderViewModel &vm, const QUuid &id, const QString &reason);
    // The entry's length is that of the audio its file holds, the tone up to its end.
    void verifyKeptAudio(const Recording &entry);
    // A view model that captures from the test's sound server.
    std::shared_ptr<RecorderViewModel> recorder() const;

    // Its microphone plays a steady tone; it has no output device.
    std::unique_ptr<PrivateSoundServer> m_server;
};

void TestRecorderFaults::init()
{
    TestEnvironment::reset();
    AppSettings::shared().setAutoTranscribe(true);
    m_server = std::make_unique<PrivateSoundServer>(
        QStringList{u"load-module module-sine-source source_name=sine rate=48000 frequency=440"_s});
    QVERIFY(m_server->isRunning());
}

std::shared_ptr<RecorderViewModel> TestRecorderFaults::recorder() const
{
    return RecorderViewModel::create(std::make_shared<PulseContext>(m_server->server().toStdString()));
}

void TestRecorderFaults::verifyStopped(RecorderViewModel &vm, const QUuid &id, const QString &reason)
{
    QVERIFY(!vm.isRecording());
    QVERIFY(!vm.audioCaptureService().isRecording());
    QVERIFY(vm.showError());
    const QString kept = timetext::hoursMinutesSeconds(vm.recordings().first().duration);
    const QString message = AppSettings::shared().appLanguage() == AppLanguage::german
        ? u"%1 Die ersten %2 der Aufnahme blieben erhalten."_s.arg(reason, kept)
        : u"%1 The first %2 of the recording were kept."_s.arg(reason, kept);
    QCOMPARE(vm.errorMessage(), std::optional<QString>(message));
    QTRY_VERIFY(vm.audioLevels().isEmpty()); // the level does not freeze at its last value
    QCOMPARE(vm.audioLevel(), 0.0f);
    QCOMPARE(vm.recordings().first().id, id);
    QCOMPARE(vm.selectedRecording()->id, id);
    QCOMPARE(vm.selectedRecording()->duration, vm.recordings().first().duration);
    QVERIFY(vantrell::test::runQueuedCalls());
    QVERIFY(!vm.isProcessing());
}

void TestRecorderFaults::verifyKeptAudio(const Recording &entry)
{
    const Decoded audio = decodeFile(*vantrell::test::storedAudioFile(entry));
    QVERIFY2(audio.seconds() > 1.0, qPrintable(QString::number(audio.seconds())));
    QVERIFY2(std::abs(entry.duration - audio.seconds()) < 1.0,
             qPrintable(u"entry %1 s, audio %2 s"_s.arg(entry.duration).arg(audio.seconds())));
    const double tone = toneAmplitude(audio.samples, audio.rate, 440, audio.samples.size() - size_t(audio.rate / 2),
                                      size_t(audio.rate / 4));
    QVERIFY2(tone > 0.05, qPrintable(QString::number(tone)));
}

void TestRecorderFaults::fullDiskStopsTheRecording()
{
    // Room for the list and about five seconds of audio.
    SmallFileSystem disk(TestEnvironment::home() + u"/disk"_s, 96 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    AppSettings::shared().setStorageDirectory(disk.path());
    const auto vm = recorder();

    vm->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    const QUuid id = vm->recordings().first().id;
    QTRY_VERIFY_WITH_TIMEOUT(!vm->isRecording(), 60000);
    verifyStopped(*vm, id, u"The disk is full. The recording was stopped."_s);
    const Recording entry = vm->recordings().first();
    QCOMPARE(entry.status, RecordingStatus::completed);
    verifyKeptAudio(entry);
    if (QTest::currentTestFailed())
        return;

    // Saved in the room that cutting the file back gave; on a disk without even that room the
    // list stays as it was stored at the start, whole.
    const QList<Recording> stored = vantrell::test::storedRecordings();
    QCOMPARE(stored.size(), 1);
    if (stored.first().status != RecordingStatus::recording) {
        QCOMPARE(stored.first().status, RecordingStatus::completed);
        QCOMPARE(stored.first().duration, entry.duration);
    }
}

// The disk fills at the end of a recording: only the stop's last write fails (the part of a
// second that waits in the writer), or a write fails just before the stop and its report is still
// on its way when the stop comes. Either way the user is told, and the entry keeps what the file
// holds. The microphone is a pipe the test feeds, so it knows what reached the writer.
void TestRecorderFaults::fullDiskAtTheStopIsTold_data()
{
    QTest::addColumn<int>("before"); // tap buffers fed before the disk fills; the last is loud
    QTest::addColumn<int>("after"); // fed after, each written before the stop comes
    // The file is flushed after every 12th buffer, once a second of audio has come together.
    QTest::newRow("the stop's last write") << 32 << 0;
    QTest::newRow("a write just before the stop") << 24 << 12;
}

void TestRecorderFaults::fullDiskAtTheStopIsTold()
{
    QFETCH(int, before);
    QFETCH(int, after);
    const QString pipe = TestEnvironment::home() + u"/microphone"_s;
    m_server = std::make_unique<PrivateSoundServer>(QStringList{
        u"load-module module-pipe-source source_name=fed file=%1 format=float32le rate=48000 channels=1"_s.arg(pipe)});
    QVERIFY(m_server->isRunning());
    PipeMicrophone microphone(pipe);
    QVERIFY2(microphone.isOpen(), std::strerror(errno));
    SmallFileSystem disk(TestEnvironment::home() + u"/disk"_s, 256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    AppSettings::shared().setStorageDirectory(disk.path());
    vantrell::test::CaptureLog log("com.vantrell.app.AudioCapture");
    const auto vm = recorder();
    vm->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    const QUuid id = vm->recordings().first().id;

    // Quiet but the last buffer: once the level shows it, every buffer has reached the writer.
    std::vector<float> first = quietTone(before);
    const std::vector<float> loud = vantrell::test::sineWave(440, 1.0, double(tapFrames) / 48000, 48000);
    std::copy(loud.begin(), loud.end(), first.end() - tapFrames);
    QVERIFY(microphone.feed(first));
    QTRY_VERIFY_WITH_TIMEOUT(vm->audioLevel() > 0.85f, 10000);
    disk.fill(0);
    if (after > 0) {
        QVERIFY(microphone.feed(quietTone(after)));
        // Waited for without running the event loop, so the report of the failure, queued for
        // it, comes only after the stop.
        QVERIFY(log.waitForLineStartingWith(u"critical: Write failed"_s, 30000));
    }
    vm->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(!vm->isRecording(), 30000);

    verifyStopped(*vm, id, u"The disk is full. The recording was stopped."_s);
    const Recording entry = vm->recordings().first();
    QCOMPARE(entry.status, RecordingStatus::completed);
    verifyKeptAudio(entry);
    if (QTest::currentTestFailed())
        return;
    const double fed = double(before + after) * tapFrames / 48000;
    QVERIFY2(entry.duration < fed - 0.5, qPrintable(u"entry %1 s of %2 s"_s.arg(entry.duration).arg(fed)));

    // Told once; the list cannot be saved on the full disk either, and that alert comes after.
    const std::optional<QString> shown = vm->errorMessage();
    StorageService::shared().waitForSaves();
    QVERIFY(vantrell::test::runQueuedCalls());
    QCOMPARE(vm->errorMessage(), shown);
    vm->setShowError(false);
    QVERIFY(vm->showError());
    QCOMPARE(vm->errorMessage(),
             std::optional<QString>(u"Your recordings could not be saved. There is no space left on the disk. They "
                                    "stay in the window, and your next change saves them again."_s));
    vm->setShowError(false);
    QVERIFY(!vm->showError());
}

void TestRecorderFaults::diskFullBeforeTheFirstSecondKeepsNothing()
{
    // Room for the list and the file's header, not for a second of audio. Whether the disk fills
    // before the start has returned or after, the outcome is that of a failed start.
    SmallFileSystem disk(TestEnvironment::home() + u"/disk"_s, 16 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    AppSettings::shared().setStorageDirectory(disk.path());
    const auto vm = recorder();

    vm->toggleRecording();
    const Recording started = vm->recordings().first();
    QTRY_VERIFY_WITH_TIMEOUT(vm->showError(), 30000);
    // The list's save of the new entry and the audio race for the last room. When the audio takes
    // it first (the store's writer got no core for a second), the failed save is told first, and
    // the capture's end is the next alert.
    if (vm->errorMessage()->startsWith(u"Your recordings could not be saved. "_s)) {
        vm->setShowError(false);
        QTRY_VERIFY_WITH_TIMEOUT(vm->showError(), 30000);
    }
    QCOMPARE(vm->errorMessage(), std::optional<QString>(u"The disk is full. The recording was stopped."_s));
    QVERIFY(!vm->isRecording());
    QVERIFY(!vm->audioCaptureService().isRecording());
    QVERIFY(vm->recordings().isEmpty());
    QVERIFY(vantrell::test::storedRecordings().isEmpty());
    QVERIFY(!QFile::exists(*vantrell::test::storedAudioFile(started)));
}

void TestRecorderFaults::lostSoundServerStopsTheRecording_data()
{
    QTest::addColumn<bool>("stopFirst"); // the user stops before the report of the loss is handled
    QTest::newRow("ended by the capture") << false;
    QTest::newRow("stopped before the report") << true;
}

void TestRecorderFaults::lostSoundServerStopsTheRecording()
{
    QFETCH(bool, stopFirst);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    vantrell::test::CaptureLog log("com.vantrell.app.AudioCapture");
    const auto vm = recorder();

    vm->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    const QUuid id = vm->recordings().first().id;
    QTRY_VERIFY_WITH_TIMEOUT(vm->recordingDuration() >= 2, 10000);
    m_server->kill();
    if (stopFirst) {
        // Waited for without running the event loop, so the report queued for it comes after.
        QVERIFY(log.waitForLineStartingWith(u"critical: Microphone stream failed"_s, 30000));
        vm->toggleRecording();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!vm->isRecording(), 10000);
    verifyStopped(*vm, id, u"Die Verbindung zum Audiosystem wurde unterbrochen. Die Aufnahme wurde beendet."_s);
    QCOMPARE(vm->recordings().first().status, RecordingStatus::completed);
    verifyKeptAudio(vm->recordings().first());
    if (QTest::currentTestFailed())
        return;

    // What the window shows is what is stored.
    const QList<Recording> stored = vantrell::test::storedRecordings();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().status, RecordingStatus::completed);
    QCOMPARE(stored.first().duration, vm->recordings().first().duration);
}

void TestRecorderFaults::withoutFfmpegNothingIsRecorded()
{
    ff::LibraryFiles files = ff::installedLibraryFiles();
    files[size_t(ff::Library::avcodec)] = "libvantrell-absent.so.59";
    ff::reloadForTesting(files);
    const auto restore = qScopeGuard([] { ff::reloadForTesting(ff::installedLibraryFiles()); });
    const auto vm = recorder();

    vm->toggleRecording();
    const Recording started = vm->recordings().first();
    QTRY_VERIFY_WITH_TIMEOUT(vm->showError(), 30000);
    QCOMPARE(vm->errorMessage(),
             std::optional<QString>(u"The recording file could not be created: FFmpeg could not be loaded: "
                                    "libvantrell-absent.so.59: cannot open shared object file: No such file or "
                                    "directory"_s));
    QVERIFY(!vm->isRecording());
    QVERIFY(vm->recordings().isEmpty());
    QVERIFY(vantrell::test::storedRecordings().isEmpty());
    QVERIFY(!QFile::exists(*vantrell::test::storedAudioFile(started)));
}

VANTRELL_TEST_MAIN(TestRecorderFaults)
#include "tst_recorder_faults.moc"
