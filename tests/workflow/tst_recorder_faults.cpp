// A capture that ends by itself or cannot start, against real parts: a sound server of the
// test's own that it kills, a small real file system that fills up, and FFmpeg's libraries
// loaded from a file that is not there.
#include "QueuedCalls.h"
#include "SmallFileSystem.h"
#include "SoundTools.h"
#include "TestEnvironment.h"

#include "audio/AudioCaptureService.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "platform/media/AudioFileDecoder.h"
#include "platform/media/FfmpegLibraries.h"
#include "platform/pulse/PulseContext.h"
#include "workflow/RecorderViewModel.h"

#include <QFile>
#include <QScopeGuard>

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

}

class TestRecorderFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_server.reset(); }

    void fullDiskStopsTheRecording();
    void diskFullBeforeTheFirstSecondKeepsNothing();
    void lostSoundServerStopsTheRecording();
    void withoutFfmpegNothingIsRecorded();

private:
    // After a failure: stopped, the alert up, the level at rest, the entry selected, and no
    // transcription started.
    void verifyStopped(RecorderViewModel &vm, const QUuid &id, const QString &message);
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

void TestRecorderFaults::verifyStopped(RecorderViewModel &vm, const QUuid &id, const QString &message)
{
    QVERIFY(!vm.isRecording());
    QVERIFY(!vm.audioCaptureService().isRecording());
    QVERIFY(vm.showError());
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
    const Decoded audio = decodeFile(*StorageService::shared().audioFileURL(entry));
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
    const QList<Recording> stored = StorageService::shared().loadRecordings();
    QCOMPARE(stored.size(), 1);
    if (stored.first().status != RecordingStatus::recording) {
        QCOMPARE(stored.first().status, RecordingStatus::completed);
        QCOMPARE(stored.first().duration, entry.duration);
    }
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
    QCOMPARE(vm->errorMessage(), std::optional<QString>(u"The disk is full. The recording was stopped."_s));
    QVERIFY(!vm->isRecording());
    QVERIFY(!vm->audioCaptureService().isRecording());
    QVERIFY(vm->recordings().isEmpty());
    QVERIFY(StorageService::shared().loadRecordings().isEmpty());
    QVERIFY(!QFile::exists(*StorageService::shared().audioFileURL(started)));
}

void TestRecorderFaults::lostSoundServerStopsTheRecording()
{
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    const auto vm = recorder();

    vm->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    const QUuid id = vm->recordings().first().id;
    QTRY_VERIFY_WITH_TIMEOUT(vm->recordingDuration() >= 2, 10000);
    m_server->kill();
    QTRY_VERIFY_WITH_TIMEOUT(!vm->isRecording(), 10000);
    verifyStopped(*vm, id, u"Die Verbindung zum Audiosystem wurde unterbrochen. Die Aufnahme wurde beendet."_s);
    QCOMPARE(vm->recordings().first().status, RecordingStatus::completed);
    verifyKeptAudio(vm->recordings().first());
    if (QTest::currentTestFailed())
        return;

    // What the window shows is what is stored.
    const QList<Recording> stored = StorageService::shared().loadRecordings();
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
    QVERIFY(StorageService::shared().loadRecordings().isEmpty());
    QVERIFY(!QFile::exists(*StorageService::shared().audioFileURL(started)));
}

VANTRELL_TEST_MAIN(TestRecorderFaults)
#include "tst_recorder_faults.moc"
