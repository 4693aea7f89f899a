// What an end that could not write the list leaves for the next start: the changes it could not
// write, kept in the user's data folder and taken back, and audio files no entry names, listed as
// recovered recordings.
#include "CaptureStdout.h"
#include "SmallFileSystem.h"
#include "StoredList.h"
#include "TestEnvironment.h"

#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/RecordJson.h"
#include "model/StorageService.h"
#include "platform/media/M4aFileWriter.h"
#include "workflow/RecorderViewModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>

#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::CaptureStdout;
using vantrell::test::completedRecording;
using vantrell::test::SmallFileSystem;
using vantrell::test::TestEnvironment;
using vantrell::test::titlesOf;

namespace {
void writeAudio(const QString &path, double seconds)
{
    const int rate = 48000;
    std::vector<float> tone(size_t(seconds * rate));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.2 * std::sin(0.05 * double(i)));
    M4aFileWriter writer(path, rate);
    writer.write(tone.data(), int64_t(tone.size()));
    writer.finish();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList keptFiles()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/vantrell/unsaved"_s)
        .entryList(QDir::Files);
}

std::shared_ptr<RecorderViewModel> viewModel()
{
    auto vm = RecorderViewModel::create(RecorderViewModel::InitialLoad::inBackground);
    if (vm->isLoading())
        QSignalSpy(vm.get(), &RecorderViewModel::isLoadingChanged).wait(30000);
    return vm;
}
}

class TestUnsaved : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnvironment::reset(); }

    void forcedEndKeepsWhatItCouldNotWrite();
    void audioNoEntryNamesComesBack();
};

// A full disk: a rename and a delete are not saved, and the end cannot save them either. They are
// kept outside the storage folder, standard error says where, and the next start takes them back,
// says so, and saves them; the kept file goes once they are on disk, not before.
void TestUnsaved::forcedEndKeepsWhatItCouldNotWrite()
{
    SmallFileSystem disk(TestEnvironment::home() + u"/store"_s, 256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    AppSettings::shared().setStorageDirectory(disk.path());
    const Recording renamed = completedRecording(u"before"_s, 60), deleted = completedRecording(u"deleted"_s, 120),
                    kept = completedRecording(u"kept"_s, 180);
    QVERIFY(!StorageService::shared().saveRecordings({renamed, deleted, kept}));
    // The deleted one has no audio: its removal would make room on the disk.
    for (const Recording &r : {renamed, kept})
        writeFile(*vantrell::test::storedAudioFile(r), "aac");
    {
        const auto vm = viewModel();
        QCOMPARE(vm->recordings().size(), 3);
        disk.fill(0);
        QSignalSpy alerts(vm.get(), &RecorderViewModel::errorMessageChanged);
        vm->renameRecording(vm->recordings().at(0), u"after"_s);
        vm->deleteRecording(vm->recordings().at(1));
        QVERIFY(alerts.wait(30000));
        QVERIFY(vm->saveForQuit());
        CaptureStdout err(STDERR_FILENO);
        vm->keepUnsavedForNextStart();
        QCOMPARE(keptFiles().size(), 1);
        const QString keptAt = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + u"/vantrell/unsaved/"_s + keptFiles().first();
        QCOMPARE(err.text(),
                 u"vantrell: the recordings could not be saved into "_s + disk.path()
                     + u"; what was not saved is kept in "_s + keptAt + u" and taken back at the next start.\n"_s);
    }
    QCOMPARE(titlesOf(vantrell::test::storedRecordings()), (QStringList{u"before"_s, u"deleted"_s, u"kept"_s}));

    // Still full: taken back and shown, and kept on while it cannot be saved.
    {
        const auto vm = viewModel();
        QCOMPARE(titlesOf(vm->recordings()), (QStringList{u"after"_s, u"kept"_s}));
        QCOMPARE(vm->errorMessage(), std::optional(L10n::unsavedChangesTakenBack()));
        vm->setShowError(false);
        QTRY_VERIFY_WITH_TIMEOUT(vm->showError(), 30000);
        QCOMPARE(vm->errorMessage(), std::optional(L10n::recordingsNotSaved(L10n::noSpaceLeft())));
        QVERIFY(vm->saveForQuit());
    }
    QCOMPARE(keptFiles().size(), 1);

    QVERIFY(QFile::remove(disk.path() + u"/.filler"_s));
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    const auto vm = viewModel();
    QCOMPARE(titlesOf(vm->recordings()), (QStringList{u"after"_s, u"kept"_s}));
    QCOMPARE(vm->errorMessage(), std::optional(L10n::unsavedChangesTakenBack()));
    QVERIFY(vm->errorMessage()->startsWith(u"Vantrell wurde zuletzt beendet"_s));
    QTRY_COMPARE_WITH_TIMEOUT(titlesOf(vantrell::test::storedRecordings()), (QStringList{u"after"_s, u"kept"_s}),
                              30000);
    QTRY_VERIFY_WITH_TIMEOUT(keptFiles().isEmpty(), 30000);
}

// Audio files of ours that no entry names (an end before their entries reached the list) are
// listed as recovered recordings, the same ones at every read; a file another entry names later
// (a capture of another copy whose entry lands) is listed once, as that entry.
void TestUnsaved::audioNoEntryNamesComesBack()
{
    const Recording listed = completedRecording(u"listed"_s, 60);
    QVERIFY(!StorageService::shared().saveRecordings({listed}));
    const QString audio = AppSettings::shared().audioDirectory();
    writeAudio(audio + u"/meeting_2024-05-01_10-00-00.m4a"_s, 2.5);
    writeFile(audio + u"/meeting_2024-05-01_10-00-00_2.m4a"_s, QByteArray());
    writeFile(audio + u"/notes.m4a"_s, "not ours");
    writeFile(*vantrell::test::storedAudioFile(listed), "aac");

    const QDateTime started(QDate(2024, 5, 1), QTime(10, 0));
    Recording recovered;
    {
        const auto vm = viewModel();
        QCOMPARE(vm->recordings().size(), 3);
        QCOMPARE(vm->recordings().at(0).id, listed.id);
        recovered = vm->recordings().at(1);
        QCOMPARE(recovered.audioFileName, u"meeting_2024-05-01_10-00-00.m4a"_s);
        QCOMPARE(recovered.title, L10n::meetingTitle(u"01.05.2024 10:00"_s));
        QCOMPARE(recovered.date, started);
        QVERIFY2(std::abs(recovered.duration - 2.5) < 0.1, qPrintable(QString::number(recovered.duration)));
        QCOMPARE(recovered.status, RecordingStatus::completed);
        const Recording &empty = vm->recordings().at(2);
        QCOMPARE(empty.audioFileName, u"meeting_2024-05-01_10-00-00_2.m4a"_s);
        QCOMPARE(empty.status, RecordingStatus::failed);
        // Nothing is written by reading.
        StorageService::shared().waitForSaves();
        QCOMPARE(titlesOf(vantrell::test::storedRecordings()), QStringList{u"listed"_s});
    }
    // Another read makes the same entry; a save keeps it.
    const auto vm = viewModel();
    QCOMPARE(vm->recordings().at(1).id, recovered.id);
    vm->renameRecording(vm->recordings().at(0), u"listed, renamed"_s);
    QTRY_COMPARE_WITH_TIMEOUT(vantrell::test::storedRecordings().size(), 3, 10000);

    // Another copy saves the entry of its own that names the file.
    Recording real{.title = u"recorded elsewhere"_s,
                   .date = started,
                   .duration = 2.5,
                   .audioFileName = recovered.audioFileName,
                   .status = RecordingStatus::completed};
    QList<Recording> theirs = vantrell::test::storedRecordings();
    theirs.insert(1, real);
    QVERIFY(vantrell::test::replaceAsAnotherProgram(AppSettings::shared().storageURL() + u"/recordings.json"_s,
                                                    *recordjson::encodeRecordings(theirs, nullptr)));
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(vm->recordings().cbegin(), vm->recordings().cend(),
                                         [&real](const Recording &r) { return r.id == real.id; }),
                             10000);
    QCOMPARE(titlesOf(vm->recordings()),
             (QStringList{u"listed, renamed"_s, u"recorded elsewhere"_s, vm->recordings().at(2).title}));
    QCOMPARE(vm->recordings().at(2).audioFileName, u"meeting_2024-05-01_10-00-00_2.m4a"_s);
    vm->renameRecording(vm->recordings().at(0), u"listed"_s);
    QTRY_COMPARE_WITH_TIMEOUT(titlesOf(vantrell::test::storedRecordings()), titlesOf(vm->recordings()), 10000);
}

VANTRELL_TEST_MAIN(TestUnsaved)
#include "tst_unsaved.moc"
