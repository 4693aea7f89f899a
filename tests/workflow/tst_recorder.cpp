// The recorder view model without a sound server: loading, the participants line, edits,
// delete, export, and the failure paths of a start and of a transcription.
#include "AwaitTask.h"
#include "CaptureLog.h"
#include "CaptureStdout.h"
#include "ChangedWhileRead.h"
#include "QueuedCalls.h"
#include "SilentPipe.h"
#include "SmallFileSystem.h"
#include "SpeechAudio.h"
#include "StoredList.h"
#include "TestEnvironment.h"
#include "ThreadPoolHold.h"

#include "audio/AudioCaptureLog.h"
#include "audio/RunBlocking.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/RecordJson.h"
#include "model/StorageService.h"
#include "platform/media/M4aFileWriter.h"
#include "workflow/DetectedParticipants.h"
#include "workflow/RecorderViewModel.h"
#include "workflow/TranscriptionLog.h"
#include "workflow/TranscriptionService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::SilentPipe;
using vantrell::test::SmallFileSystem;
using vantrell::test::TestEnvironment;
using Log = const QLoggingCategory &(*)();

Q_DECLARE_METATYPE(Log)

namespace {
Recording stored(const QString &title, const QDateTime &date)
{
    return Recording{.title = title,
                     .date = date,
                     .duration = 61,
                     .audioFileName = title + u".m4a"_s,
                     .status = RecordingStatus::completed,
                     .transcriptSegments = {TranscriptSegment{.timestamp = 0, .text = u"hello"_s}}};
}

QList<Recording> storedList()
{
    return vantrell::test::storedRecordings();
}

const Recording *byId(const QList<Recording> &list, const QUuid &id)
{
    for (const Recording &r : list) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

QByteArray listFileBytes()
{
    QFile file(AppSettings::shared().storageURL() + u"/recordings.json"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList titles(const RecorderViewModel &vm)
{
    QStringList shown;
    for (const Recording &r : vm.recordings())
        shown << r.title;
    return shown;
}

// Rewrites the settings file in place with one value changed, as a hand edit does: the
// application hears of it only from the file.
void editSettingsFile(const QString &key, const QString &value)
{
    QFile file(AppSettings::filePath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QList<QByteArray> lines = file.readAll().split('\n');
    const QByteArray line = key.toUtf8() + '=' + value.toUtf8();
    const auto it =
        std::find_if(lines.begin(), lines.end(), [&](const QByteArray &l) { return l.startsWith(key.toUtf8() + '='); });
    if (it != lines.end())
        *it = line;
    else
        lines.insert(1, line);
    QVERIFY(file.resize(0));
    QVERIFY(file.seek(0));
    file.write(lines.join('\n'));
}

// Two storage folders holding the same recordings with their audio files, as a copy of one
// folder makes them; the window shows the first.
struct TwoFolders
{
    QString first = TestEnvironment::home() + u"/first"_s;
    QString second = TestEnvironment::home() + u"/second"_s;
    QList<Recording> list;

    TwoFolders()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        list = {stored(u"one"_s, now), stored(u"two"_s, now.addSecs(-60)), stored(u"three"_s, now.addSecs(-120))};
        for (const QString &folder : {second, first}) {
            AppSettings::shared().setStorageDirectory(folder);
            for (const Recording &r : std::as_const(list)) {
                QFile audio(*vantrell::test::storedAudioFile(r));
                QVERIFY(audio.open(QIODevice::WriteOnly));
                audio.write("aac");
            }
            QVERIFY(!StorageService::shared().saveRecordings(list));
        }
    }
    QString listOf(const QString &folder) const { return folder + u"/recordings.json"_s; }
    QString audioOf(const QString &folder, const Recording &r) const
    {
        return folder + u"/Recordings/"_s + r.audioFileName;
    }
};

// Returns once the view model's list is read.
void waitForList(RecorderViewModel &vm)
{
    if (vm.isLoading())
        QVERIFY(QSignalSpy(&vm, &RecorderViewModel::isLoadingChanged).wait(30000));
}

// A view model made the given way, once its list is read.
std::shared_ptr<RecorderViewModel> loadedViewModel(bool inBackground)
{
    auto vm = RecorderViewModel::create(inBackground ? RecorderViewModel::InitialLoad::inBackground
                                                     : RecorderViewModel::InitialLoad::now);
    if (vm->isLoading())
        QSignalSpy(vm.get(), &RecorderViewModel::isLoadingChanged).wait(10000);
    return vm;
}
}

class TestRecorder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { TestEnvironment::reset(); }

    void loadsNewestFirstStably();
    void interruptedEntriesComeBackFinished_data();
    void interruptedEntriesComeBackFinished();
    void unreadableListIsNamedInTheAlertOnce_data();
    void unreadableListIsNamedInTheAlertOnce();
    void unreadableListThatStaysIsNeverSavedOver();
    void listThatKeepsChangingIsToldAndNeverSavedOver();
    void changesWhileTheListIsReadLoseNothing();
    void quitWhileTheListIsReadDoesNotWaitForAPipe();
    void quitWaitsForTheLastSave();
    void parseParticipants_data();
    void parseParticipants();
    void detectedNamesJoinOnce_data();
    void detectedNamesJoinOnce();
    void editsSaveAndRefreshSelection();
    void editsOfAnotherRecordingLeaveSelection();
    void missingRecordOrParticipantSavesNothing();
    void deleteClearsOnlyItsOwnSelection();
    void deleteNeverLeavesTheAudioFolder_data();
    void deleteNeverLeavesTheAudioFolder();
    void repeatedIdsBecomeEntriesOfTheirOwn();
    void deleteKeepsAudioAnotherEntryNames_data();
    void deleteKeepsAudioAnotherEntryNames();
    void editsTakeElementsOfListsTheyRebuild();
    void exportWritesChosenFileOrShowsWriteError();
    void exportToAFullDiskSaysSoAndKeepsTheFile();
    void failedStartRemovesEntryAndShowsError();
    void errorsRaisedWhileAnAlertIsDueComeInTurn();
    void germanWithoutModelFails();
    void changingTheStorageFolderShowsItsListAndWritesNothing();
    void storageFolderStaysWhileWorkRuns();
    void outsideFolderChangeMovesTheWindow();
    void outsideFolderChangeWaitsForRunningWork();
    void halfWrittenSettingsFileIsNotFollowed_data();
    void halfWrittenSettingsFileIsNotFollowed();
    void failedSettingsWritesShowOneAlert_data();
    void failedSettingsWritesShowOneAlert();
    void cutSettingsFileIsToldOnce_data();
    void cutSettingsFileIsToldOnce();
    void aLinkPointedElsewhereKeepsEachListInItsFolder();
    void failedSavesShowOneAlertAndKeepTheList_data();
    void failedSavesShowOneAlertAndKeepTheList();
    void deleteCancelsItsTranscription_data();
    void deleteCancelsItsTranscription();
    void logsShowFailuresOnlyUnlessEnabled_data();
    void logsShowFailuresOnlyUnlessEnabled();
};

void TestRecorder::initTestCase()
{
    // No sound server: a start must fail with the capture's own error.
    qputenv("PULSE_SERVER", "unix:/nonexistent/vantrell-test");
}

void TestRecorder::loadsNewestFirstStably()
{
    const QDateTime t(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    StorageService::shared().saveRecordings({stored(u"old"_s, t.addDays(-1)), stored(u"same1"_s, t),
                                             stored(u"new"_s, t.addDays(1)), stored(u"same2"_s, t)});
    const auto vm = RecorderViewModel::create();
    QStringList titles;
    for (const Recording &r : vm->recordings())
        titles << r.title;
    QCOMPARE(titles, (QStringList{u"new"_s, u"same1"_s, u"same2"_s, u"old"_s}));
    QVERIFY(!vm->selectedRecording());
}

void TestRecorder::interruptedEntriesComeBackFinished_data()
{
    QTest::addColumn<bool>("inBackground");
    QTest::newRow("read at once") << false;
    QTest::newRow("read in the background") << true;
}

// Entries a crash left running: no capture or step of that process runs any more, so each comes
// back with the actions of a finished one. The file changes only with the next save.
void TestRecorder::interruptedEntriesComeBackFinished()
{
    QFETCH(bool, inBackground);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto entry = [&](const QString &title, RecordingStatus status, int age) {
        Recording r = stored(title, now.addSecs(-age));
        r.status = status;
        r.duration = 0;
        return r;
    };
    const Recording withAudio = entry(u"with audio"_s, RecordingStatus::recording, 0);
    const Recording withoutAudio = entry(u"without audio"_s, RecordingStatus::recording, 1);
    const Recording emptyAudio = entry(u"empty audio"_s, RecordingStatus::recording, 2);
    const Recording transcribing = entry(u"transcribing"_s, RecordingStatus::transcribing, 3);
    Recording summarizing = entry(u"summarizing"_s, RecordingStatus::summarizing, 4);
    summarizing.summary = u"kept"_s;
    const Recording failed = entry(u"failed"_s, RecordingStatus::failed, 5);
    // A pipe nobody writes to where the audio should be is no audio: the list does not wait for it.
    const Recording pipeAudio = entry(u"pipe audio"_s, RecordingStatus::recording, 6);
    const SilentPipe pipe(*vantrell::test::storedAudioFile(pipeAudio));
    QVERIFY(pipe.isMade());
    {
        const int rate = 48000;
        std::vector<float> tone(size_t(2.5 * rate));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(0.2 * std::sin(0.05 * double(i)));
        M4aFileWriter writer(*vantrell::test::storedAudioFile(withAudio), rate);
        writer.write(tone.data(), int64_t(tone.size()));
        writer.finish();
    }
    QFile empty(*vantrell::test::storedAudioFile(emptyAudio));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    StorageService::shared().saveRecordings(
        {withAudio, withoutAudio, emptyAudio, transcribing, summarizing, failed, pipeAudio});
    const QByteArray before = listFileBytes();

    const auto vm = loadedViewModel(inBackground);
    QVERIFY(!vm->isLoading());
    QList<Recording> loaded = vm->recordings();
    QCOMPARE(loaded.size(), 7);
    QCOMPARE(loaded[0].status, RecordingStatus::completed);
    QVERIFY2(qAbs(loaded[0].duration - 2.5) < 0.1, qPrintable(QString::number(loaded[0].duration)));
    QCOMPARE(loaded[1].status, RecordingStatus::failed);
    QCOMPARE(loaded[2].status, RecordingStatus::failed);
    QCOMPARE(loaded[3].status, RecordingStatus::completed);
    QCOMPARE(loaded[4].status, RecordingStatus::completed);
    QCOMPARE(loaded[4].summary, summarizing.summary);
    QCOMPARE(loaded[5].status, RecordingStatus::failed);
    QCOMPARE(loaded[6].status, RecordingStatus::failed);
    QVERIFY2(!pipe.wasWaitedOn(), "the list waited to open the pipe");
    StorageService::shared().waitForSaves();
    QCOMPARE(listFileBytes(), before);

    vm->renameRecording(failed, u"renamed"_s);
    const QList<Recording> saved = storedList();
    QCOMPARE(saved.size(), 7);
    for (int i = 0; i < 7; ++i)
        QCOMPARE(saved[i].status, loaded[i].status);
    QCOMPARE(saved[0].duration, loaded[0].duration);
}

void TestRecorder::unreadableListIsNamedInTheAlertOnce_data()
{
    QTest::addColumn<bool>("inBackground");
    QTest::addColumn<AppLanguage>("language");
    QTest::newRow("read at once") << false << AppLanguage::english;
    QTest::newRow("read in the background, German") << true << AppLanguage::german;
}

void TestRecorder::unreadableListIsNamedInTheAlertOnce()
{
    QFETCH(bool, inBackground);
    QFETCH(AppLanguage, language);
    AppSettings::shared().setAppLanguage(language);
    const QString folder = AppSettings::shared().storageURL();
    QFile file(folder + u"/recordings.json"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[{\"title\": ");
    file.close();

    {
        const auto vm = loadedViewModel(inBackground);
        QVERIFY(vm->recordings().isEmpty());
        const QStringList aside = QDir(folder).entryList({u"recordings.json.unreadable-*"_s});
        QCOMPARE(aside.size(), 1);
        QVERIFY(vm->showError());
        QCOMPARE(vm->errorMessage(), std::optional(L10n::recordingsSetAside(folder + u'/' + aside[0])));
        QVERIFY(vm->errorMessage()->contains(folder + u'/' + aside[0]));
    }
    // The next start finds no list, and no error.
    const auto next = loadedViewModel(inBackground);
    QVERIFY(!next->showError());
}

// An unreadable list that cannot be moved aside (here its folder is read-only while it is read)
// is named in the alert, and no save of the window replaces it, also once the folder can be
// written again; once the file is gone, the window's list is saved again.
void TestRecorder::unreadableListThatStaysIsNeverSavedOver()
{
    SmallFileSystem disk(TestEnvironment::home() + u"/store"_s, 1024 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    AppSettings::shared().setStorageDirectory(disk.path());
    QDir().mkpath(disk.path() + u"/Recordings"_s);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Recording> forty;
    for (int i = 0; i < 40; ++i)
        forty.append(stored(QString::number(i), now.addSecs(-i)));
    QByteArray unreadable = *recordjson::encodeRecordings(forty, nullptr);
    unreadable.replace(unreadable.lastIndexOf("\"completed\""), 11, "\"archived\"");
    const QString list = disk.path() + u"/recordings.json"_s;
    {
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(unreadable);
    }
    QVERIFY(disk.setReadOnly(true));
    const auto vm = RecorderViewModel::create();
    QVERIFY(disk.setReadOnly(false));
    QVERIFY(vm->recordings().isEmpty());
    QCOMPARE(vm->errorMessage(), std::optional(L10n::recordingsKeptUnreadable(list)));
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QVERIFY(L10n::recordingsKeptUnreadable(list).startsWith(u"Die Liste deiner Aufnahmen \""_s + list));
    vm->setShowError(false);

    // A recording whose entry could not be kept does not start, and the alert says why.
    vm->toggleRecording();
    QVERIFY(vm->showError());
    QCOMPARE(vm->errorMessage(), std::optional(L10n::recordingNotStarted(L10n::listKeptInPlace(list))));
    QVERIFY(vm->errorMessage()->startsWith(u"Die Aufnahme wurde nicht gestartet. Die Liste deiner Aufnahmen \""_s));
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    QCOMPARE(L10n::recordingNotStarted(L10n::listKeptInPlace(list)),
             u"The recording was not started. The list of your recordings \""_s + list
                 + u"\" could not be read, nor kept under another name, and nothing is saved until it is "
                   u"removed or another storage folder is chosen."_s);
    QVERIFY(vm->recordings().isEmpty());
    QVERIFY(!vm->selectedRecording());
    QVERIFY(!vm->isRecording());
    StorageService::shared().waitForSaves();
    QCOMPARE(fileBytes(list), unreadable);
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{u"recordings.json"_s});
    QVERIFY(QDir(disk.path() + u"/Recordings"_s).isEmpty());

    // Gone: the next save writes the window's list.
    QVERIFY(QFile::remove(list));
    vm->toggleRecording();
    QTRY_VERIFY(QFile::exists(list));
    StorageService::shared().waitForSaves();
}

// A list file that changes at every read (written over again and again from outside) is told, and,
// like an unreadable one, stays as it is: no recording starts, since its entry could not be kept.
void TestRecorder::listThatKeepsChangingIsToldAndNeverSavedOver()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Recording> list;
    for (int i = 0; i < 1200; ++i) {
        list.append(stored(QString::number(i), now.addSecs(-i)));
        list.last().summary = QString(10000, u's');
    }
    const QByteArray first = *recordjson::encodeRecordings(list, nullptr);
    list.removeLast();
    const QByteArray second = *recordjson::encodeRecordings(list, nullptr);
    const QString path = AppSettings::shared().storageURL() + u"/recordings.json"_s;
    QByteArray written = first;
    QVERIFY(vantrell::test::ChangedWhileRead::overwrite(path, written));
    std::atomic<bool> changed{true};
    vantrell::test::ChangedWhileRead calls([&](int call) {
        written = call % 2 ? first : second;
        if (!vantrell::test::ChangedWhileRead::overwrite(path, written))
            changed = false;
    });
    StorageService::setFileCalls(&calls);
    auto restore = qScopeGuard([] { StorageService::setFileCalls(nullptr); });
    const auto vm = RecorderViewModel::create();
    StorageService::setFileCalls(nullptr);
    QVERIFY(changed);
    QVERIFY(vm->recordings().isEmpty());
    QCOMPARE(vm->errorMessage(), std::optional(L10n::recordingsChangedWhileRead(path)));
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QVERIFY(L10n::recordingsChangedWhileRead(path).startsWith(u"Die Liste deiner Aufnahmen \""_s + path));
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    vm->setShowError(false);

    vm->toggleRecording();
    QVERIFY(vm->showError());
    QCOMPARE(vm->errorMessage(), std::optional(L10n::recordingNotStarted(L10n::listKeptInPlace(path))));
    QVERIFY(vm->recordings().isEmpty());
    StorageService::shared().waitForSaves();
    QCOMPARE(fileBytes(path), written);
}

// A change while a long list is read saves neither the part of the list known so far nor loses
// the change: a capture that starts and fails meanwhile leaves the stored list as it was.
void TestRecorder::changesWhileTheListIsReadLoseNothing()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    StorageService::shared().saveRecordings(
        {stored(u"a"_s, now), stored(u"b"_s, now.addSecs(-1)), stored(u"c"_s, now.addSecs(-2))});
    // The list's reading and the start's probe of the sound server (refused at once: there is
    // none) wait on the pool of blocking work until the start has been looked at.
    vantrell::test::ThreadPoolHold hold(blockingPool());
    const auto vm = RecorderViewModel::create(RecorderViewModel::InitialLoad::inBackground);
    QVERIFY(vm->isLoading());
    QList<qsizetype> shown;
    const QMetaObject::Connection watch =
        connect(vm.get(), &RecorderViewModel::recordingsChanged, this, [&] { shown << vm->recordings().size(); });
    vm->toggleRecording();
    disconnect(watch);
    // The new entry shows first; the failed start may take it away already before the call returns.
    QCOMPARE(shown.value(0), 1);
    QCOMPARE(storedList().size(), 3);
    hold.release();
    QTRY_VERIFY(vm->showError());
    QTRY_VERIFY(!vm->isLoading());
    QCOMPARE(vm->recordings().size(), 3);
    QCOMPARE(storedList().size(), 3);
}

// Quitting while the list is read, with a save waiting for it, reads the list at once: an entry a
// crash left whose audio is a pipe nobody writes to settles as one without audio, and the quit
// ends with the list saved.
void TestRecorder::quitWhileTheListIsReadDoesNotWaitForAPipe()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Recording crashed = stored(u"crashed"_s, now.addSecs(-1));
    crashed.status = RecordingStatus::recording;
    const SilentPipe pipe(*vantrell::test::storedAudioFile(crashed));
    QVERIFY(pipe.isMade());
    StorageService::shared().saveRecordings({stored(u"a"_s, now), crashed});
    // The background read and the start's probe of the sound server wait until the quit is over.
    vantrell::test::ThreadPoolHold hold(blockingPool());
    const auto vm = RecorderViewModel::create(RecorderViewModel::InitialLoad::inBackground);
    QVERIFY(vm->isLoading());
    vm->toggleRecording(); // its entry's save waits for the list
    vm->finishRecordingForQuit();
    QVERIFY2(!pipe.wasWaitedOn(), "the quit waited to open the pipe");
    const QList<Recording> saved = storedList();
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved[0].title, u"a"_s);
    QCOMPARE(saved[1].id, crashed.id);
    QCOMPARE(saved[1].status, RecordingStatus::failed);
    hold.release();
    // The quit gave the start up: it ends without a word once the probe answers (there is no
    // sound server).
    blockingPool()->waitForDone();
    QVERIFY(vantrell::test::runQueuedCalls());
    QVERIFY(!vm->showError());
    QCOMPARE(vm->recordings().size(), 2);
}

// Saves run on the store's writer thread; quitting returns only once the newest list is in the
// file. The file is read here past the store, which would wait for the writer by itself.
void TestRecorder::quitWaitsForTheLastSave()
{
    QList<Recording> library;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 300; ++i) {
        Recording r = stored(QString::number(i), now.addSecs(-i));
        r.summary = QString(20000, u'x');
        library.append(r);
    }
    StorageService::shared().saveRecordings(library);
    const auto vm = RecorderViewModel::create();
    for (int i = 0; i < 5; ++i)
        vm->renameRecording(vm->recordings().first(), u"renamed %1"_s.arg(i));
    vm->finishRecordingForQuit();
    const QList<Recording> onDisk = recordjson::decodeRecordings(listFileBytes());
    QCOMPARE(onDisk.size(), 300);
    QCOMPARE(onDisk.first().title, u"renamed 4"_s);
}

void TestRecorder::parseParticipants_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("heading, sentence, blank, line") << u"## Weekly\nWe met.\n\nPARTICIPANTS: Ann, Bo"_s
                                                    << u"## Weekly\nWe met."_s << QStringList{u"Ann"_s, u"Bo"_s};
    QTest::newRow("lower case, indented, blanks, empty pieces")
        << u"Text\n  \tparticipants:  Ann Lee ,, Bo ,\t"_s << u"Text"_s << QStringList{u"Ann Lee"_s, u"Bo"_s};
    QTest::newRow("mixed case prefix") << u"PaRtIcIpAnTs:X"_s << QString() << QStringList{u"X"_s};
    QTest::newRow("heading is no participants line")
        << u"## Participants\n- Ann"_s << u"## Participants\n- Ann"_s << QStringList();
    QTest::newRow("prefix without colon stays") << u"PARTICIPANTS Ann"_s << u"PARTICIPANTS Ann"_s << QStringList();
    QTest::newRow("later line wins") << u"PARTICIPANTS: A, B\nMiddle\nPARTICIPANTS: C"_s << u"Middle"_s
                                     << QStringList{u"C"_s};
    QTest::newRow("empty later line drops earlier names")
        << u"PARTICIPANTS: A\nPARTICIPANTS:"_s << QString() << QStringList();
    QTest::newRow("no line: trimmed whole") << u"\n  Sum\n\n"_s << u"Sum"_s << QStringList();
    QTest::newRow("carriage returns stay in lines and names")
        << u"Line one\r\nPARTICIPANTS: Ann, Bo\r\nEnd\r"_s << u"Line one\r\nEnd"_s << QStringList{u"Ann"_s, u"Bo\r"_s};
    QTest::newRow("untrimmed summary lines")
        << u"  indented\n\tPARTICIPANTS: A"_s << u"indented"_s << QStringList{u"A"_s};
    QTest::newRow("inner lines keep blanks") << u"a\n   b  \nc"_s << u"a\n   b  \nc"_s << QStringList();
}

void TestRecorder::parseParticipants()
{
    QFETCH(QString, text);
    QFETCH(QString, summary);
    QFETCH(QStringList, names);
    const auto parsed = RecorderViewModel::parseParticipants(text);
    QCOMPARE(parsed.summary, summary);
    QCOMPARE(parsed.names, names);
}

void TestRecorder::detectedNamesJoinOnce_data()
{
    QTest::addColumn<QList<Participant>>("listed");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<bool>>("detected");

    const Participant ann{.name = u"Ann"_s, .isDetectedByAI = false};
    QTest::newRow("new names in their order") << QList<Participant>{} << QStringList{u"Bo"_s, u"Ann"_s}
                                              << QStringList{u"Bo"_s, u"Ann"_s} << QList<bool>{true, true};
    QTest::newRow("listed in another letter case") << QList<Participant>{ann} << QStringList{u"ANN"_s, u"bo"_s}
                                                   << QStringList{u"Ann"_s, u"bo"_s} << QList<bool>{false, true};
    QTest::newRow("twice in one line: the first spelling")
        << QList<Participant>{} << QStringList{u"Ærø Lind"_s, u"æRØ LIND"_s, u"Cy"_s}
        << QStringList{u"Ærø Lind"_s, u"Cy"_s} << QList<bool>{true, true};
    QTest::newRow("listed twice by hand stays twice") << QList<Participant>{ann, ann} << QStringList{u"ann"_s}
                                                      << QStringList{u"Ann"_s, u"Ann"_s} << QList<bool>{false, false};

    QStringList crowd;
    QStringList shouted;
    for (int i = 0; i < 20000; ++i) {
        crowd << u"Dörte %1"_s.arg(i);
        shouted << u"DÖRTE %1"_s.arg(i);
    }
    QTest::newRow("a crowd, then all of it again in capitals")
        << QList<Participant>{} << crowd + shouted << crowd << QList<bool>(crowd.size(), true);
}

void TestRecorder::detectedNamesJoinOnce()
{
    QFETCH(QList<Participant>, listed);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    QFETCH(QList<bool>, detected);
    QList<Participant> participants = listed;
    addDetectedParticipants(participants, names);
    QStringList shownNames;
    QList<bool> shownDetected;
    for (const Participant &p : std::as_const(participants)) {
        shownNames << p.name;
        shownDetected << p.isDetectedByAI;
    }
    QCOMPARE(shownNames, expected);
    QCOMPARE(shownDetected, detected);
    // Those listed before keep their ids.
    for (qsizetype i = 0; i < listed.size(); ++i)
        QCOMPARE(participants[i].id, listed[i].id);
}

void TestRecorder::editsSaveAndRefreshSelection()
{
    const Recording r = stored(u"a"_s, QDateTime::currentDateTimeUtc());
    StorageService::shared().saveRecordings({r});
    const auto vm = RecorderViewModel::create();
    vm->setSelectedRecording(vm->recordings().first());

    vm->renameRecording(r, u"  "_s);
    QCOMPARE(vm->selectedRecording()->title, u"  "_s);
    QCOMPARE(storedList().first().title, u"  "_s);
    vm->renameRecording(r, QString());
    QCOMPARE(storedList().first().title, QString());

    vm->addParticipant(r, u"Ann"_s);
    vm->addParticipant(r, u"Ann"_s, true);
    QCOMPARE(vm->selectedRecording()->participants.size(), 2);
    QVERIFY(vm->selectedRecording()->participants[0].id != vm->selectedRecording()->participants[1].id);
    QVERIFY(vm->selectedRecording()->participants[1].isDetectedByAI);

    const QUuid ai = vm->selectedRecording()->participants[1].id;
    vm->updateParticipant(r, ai, u"Bo"_s);
    QCOMPARE(vm->selectedRecording()->participants[1].name, u"Bo"_s);
    QVERIFY(vm->selectedRecording()->participants[1].isDetectedByAI);

    vm->removeParticipant(r, vm->selectedRecording()->participants[0].id);
    QCOMPARE(storedList().first().participants.size(), 1);
    QCOMPARE(storedList().first().participants[0].name, u"Bo"_s);
}

void TestRecorder::editsOfAnotherRecordingLeaveSelection()
{
    const Recording a = stored(u"a"_s, QDateTime::currentDateTimeUtc());
    const Recording b = stored(u"b"_s, QDateTime::currentDateTimeUtc().addSecs(-60));
    StorageService::shared().saveRecordings({a, b});
    const auto vm = RecorderViewModel::create();
    vm->setSelectedRecording(vm->recordings()[0]);
    QSignalSpy selection(vm.get(), &RecorderViewModel::selectedRecordingChanged);
    vm->renameRecording(b, u"B2"_s);
    vm->addParticipant(b, u"X"_s);
    QCOMPARE(selection.count(), 0);
    QCOMPARE(vm->selectedRecording()->title, u"a"_s);
    QCOMPARE(byId(storedList(), b.id)->title, u"B2"_s);
}

void TestRecorder::missingRecordOrParticipantSavesNothing()
{
    const Recording a = stored(u"a"_s, QDateTime::currentDateTimeUtc());
    StorageService::shared().saveRecordings({a});
    const auto vm = RecorderViewModel::create();
    const QString file = AppSettings::shared().storageURL() + u"/recordings.json"_s;
    QFile::remove(file);

    const Recording stranger = stored(u"x"_s, QDateTime::currentDateTimeUtc());
    vm->renameRecording(stranger, u"y"_s);
    vm->addParticipant(stranger, u"y"_s);
    vm->updateParticipant(a, QUuid::createUuid(), u"y"_s);
    StorageService::shared().waitForSaves();
    QVERIFY(!QFile::exists(file));

    // Removing an id the record does not have still saves.
    vm->removeParticipant(a, QUuid::createUuid());
    StorageService::shared().waitForSaves();
    QVERIFY(QFile::exists(file));
}

void TestRecorder::deleteClearsOnlyItsOwnSelection()
{
    const Recording a = stored(u"a"_s, QDateTime::currentDateTimeUtc());
    const Recording b = stored(u"b"_s, QDateTime::currentDateTimeUtc().addSecs(-60));
    StorageService::shared().saveRecordings({a, b});
    QFile audio(*vantrell::test::storedAudioFile(a));
    QVERIFY(audio.open(QIODevice::WriteOnly));
    audio.close();

    const auto vm = RecorderViewModel::create();
    vm->setSelectedRecording(vm->recordings()[0]);
    // A recording the list does not hold: nothing listed goes.
    vm->deleteRecording(stored(u"absent"_s, QDateTime::currentDateTimeUtc()));
    QCOMPARE(titles(*vm), (QStringList{u"a"_s, u"b"_s}));
    // One without its audio file goes all the same.
    vm->deleteRecording(b);
    QCOMPARE(vm->selectedRecording()->id, a.id);
    vm->deleteRecording(a);
    QVERIFY(!vm->selectedRecording());
    QVERIFY(vm->recordings().isEmpty());
    QVERIFY(storedList().isEmpty());
    QVERIFY(!audio.exists());
}

void TestRecorder::deleteNeverLeavesTheAudioFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << u"."_s;
    QTest::newRow("dot dot") << u".."_s;
    QTest::newRow("parent path") << u"../recordings.json"_s;
    QTest::newRow("absolute") << TestEnvironment::home() + u"/outside.m4a"_s;
    QTest::newRow("sub path") << u"sub/x.m4a"_s;
    QTest::newRow("nul") << u"x\0.m4a"_s;
}

// The stored file name is outside input: deleting its recording removes the entry and no file
// but one in the audio folder.
void TestRecorder::deleteNeverLeavesTheAudioFolder()
{
    QFETCH(QString, name);
    const QString audioFolder = AppSettings::shared().audioDirectory();
    QVERIFY(QDir(audioFolder).mkpath(u"sub"_s));
    const QStringList kept{audioFolder + u"/keep.m4a"_s, audioFolder + u"/sub/x.m4a"_s,
                           TestEnvironment::home() + u"/outside.m4a"_s};
    for (const QString &path : kept) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    Recording bad = stored(u"bad"_s, QDateTime::currentDateTimeUtc());
    bad.audioFileName = name;
    QVERIFY(!StorageService::shared().saveRecordings({bad, stored(u"other"_s, bad.date.addSecs(-60))}));

    const auto vm = RecorderViewModel::create();
    QCOMPARE(titles(*vm), (QStringList{u"bad"_s, u"other"_s}));
    QVERIFY(!vm->audioFileURL(vm->recordings().at(0)));
    vm->deleteRecording(vm->recordings().at(0));
    QCOMPARE(titles(*vm), QStringList{u"other"_s});
    StorageService::shared().waitForSaves();
    QCOMPARE(storedList().size(), 1);
    for (const QString &path : kept)
        QVERIFY2(QFile::exists(path), qPrintable(path));
    QVERIFY(QFileInfo(audioFolder).isDir());
}

// A hand-edited list may give two entries one id: each stays an entry of its own, so deleting
// one leaves the other listed and stored, with its audio file.
void TestRecorder::repeatedIdsBecomeEntriesOfTheirOwn()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const Recording first = stored(u"first"_s, now);
    Recording second = stored(u"second"_s, now.addSecs(-60));
    second.id = first.id;
    QVERIFY(!StorageService::shared().saveRecordings({first, second}));
    for (const Recording &r : {first, second}) {
        QFile audio(*vantrell::test::storedAudioFile(r));
        QVERIFY(audio.open(QIODevice::WriteOnly));
        audio.write("aac");
    }

    const auto vm = RecorderViewModel::create();
    QCOMPARE(titles(*vm), (QStringList{u"first"_s, u"second"_s}));
    // The first in the file keeps its id.
    QCOMPARE(vm->recordings().at(0).id, first.id);

    vm->deleteRecording(vm->recordings().at(0));
    QCOMPARE(titles(*vm), QStringList{u"second"_s});
    QVERIFY(vm->recordings().at(0).id != first.id);
    StorageService::shared().waitForSaves();
    const QList<Recording> onDisk = storedList();
    QCOMPARE(onDisk.size(), 1);
    QCOMPARE(onDisk.at(0).title, u"second"_s);
    QCOMPARE(onDisk.at(0).id, vm->recordings().at(0).id);
    QVERIFY(!QFile::exists(*vantrell::test::storedAudioFile(first)));
    QVERIFY(QFile::exists(*vantrell::test::storedAudioFile(second)));
}

void TestRecorder::deleteKeepsAudioAnotherEntryNames_data()
{
    QTest::addColumn<bool>("sameId");
    QTest::newRow("a copied entry, its id renumbered at load") << true;
    QTest::newRow("two ids for one file") << false;
}

// Two entries name one audio file: deleting either leaves the file to the other, and deleting
// the last that names it removes it.
void TestRecorder::deleteKeepsAudioAnotherEntryNames()
{
    QFETCH(bool, sameId);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const Recording original = stored(u"shared"_s, now);
    Recording copy = stored(u"shared"_s, now.addSecs(-60));
    copy.title = u"copy"_s;
    if (sameId)
        copy.id = original.id;
    QVERIFY(!StorageService::shared().saveRecordings({original, copy}));
    const QString audio = *vantrell::test::storedAudioFile(original);
    {
        QFile file(audio);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("aac");
    }

    const auto vm = RecorderViewModel::create();
    QCOMPARE(titles(*vm), (QStringList{u"shared"_s, u"copy"_s}));
    vm->deleteRecording(vm->recordings().at(0));
    QCOMPARE(titles(*vm), QStringList{u"copy"_s});
    StorageService::shared().waitForSaves();
    QCOMPARE(storedList().size(), 1);
    QVERIFY(QFile::exists(audio));
    QCOMPARE(fileBytes(audio), QByteArray("aac"));

    vm->deleteRecording(vm->recordings().at(0));
    QVERIFY(vm->recordings().isEmpty());
    QVERIFY(!QFile::exists(audio));
}

void TestRecorder::editsTakeElementsOfListsTheyRebuild()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    StorageService::shared().saveRecordings(
        {stored(u"a"_s, now), stored(u"b"_s, now.addSecs(-1)), stored(u"c"_s, now.addSecs(-2))});
    const auto vm = RecorderViewModel::create();
    vm->setSelectedRecording(vm->recordings()[1]);
    // A screen's copy of the list, rebuilt at every change notice, as the sidebar's model is.
    QList<Recording> screen = vm->recordings();
    connect(vm.get(), &RecorderViewModel::recordingsChanged, this, [&] { screen = vm->recordings(); });

    vm->renameRecording(screen[1], u"B"_s);
    QCOMPARE(vm->selectedRecording()->title, u"B"_s);
    vm->addParticipant(screen[1], u"Ann"_s);
    QCOMPARE(vm->selectedRecording()->participants.size(), 1);
    vm->deleteRecording(vm->recordings()[0]);
    QCOMPARE(vm->recordings().size(), 2);
    QCOMPARE(vm->recordings()[0].title, u"B"_s);
    QCOMPARE(vm->recordings()[1].title, u"c"_s);
    vm->deleteRecording(screen[0]);
    QVERIFY(!vm->selectedRecording());
    QCOMPARE(storedList().size(), 1);
}

void TestRecorder::exportWritesChosenFileOrShowsWriteError()
{
    Recording a = stored(u"Team/Sync"_s, QDateTime::currentDateTimeUtc());
    StorageService::shared().saveRecordings({a});
    const auto vm = RecorderViewModel::create();

    // Without a chooser nothing happens.
    vm->exportRecording(a);

    QString proposed;
    std::optional<QString> answer;
    vm->setSaveLocationChooser([&](const QString &name, std::function<void(std::optional<QString>)> done) {
        proposed = name;
        done(answer);
    });

    answer = std::nullopt; // cancelled
    vm->exportRecording(a);
    QCOMPARE(proposed, u"Team-Sync.md"_s);
    QVERIFY(!vm->showError());

    answer = TestEnvironment::home() + u"/out.md"_s;
    vm->exportRecording(a);
    QFile out(*answer);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(out.readAll()), StorageService::markdownDocument(a, AppLanguage::english));
    QVERIFY(!vm->showError());

    answer = TestEnvironment::home() + u"/missing/out.md"_s;
    vm->exportRecording(a);
    QVERIFY(vm->showError());
    QVERIFY(vm->errorMessage() && !vm->errorMessage()->isEmpty());

    a.title.clear();
    vm->exportRecording(a);
    QCOMPARE(proposed, u".md"_s);
}

void TestRecorder::exportToAFullDiskSaysSoAndKeepsTheFile()
{
    SmallFileSystem disk(TestEnvironment::home() + u"/small"_s, 128 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    Recording a = stored(u"a"_s, QDateTime::currentDateTimeUtc());
    a.summary = QString(60000, u's');
    StorageService::shared().saveRecordings({a});
    const auto vm = RecorderViewModel::create();
    const QString target = disk.path() + u"/a.md"_s;
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the earlier export");
    old.close();
    disk.fill(8 * 1024);
    vm->setSaveLocationChooser(
        [&](const QString &, std::function<void(std::optional<QString>)> done) { done(target); });
    // Said in the interface language.
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    vm->exportRecording(a);
    QVERIFY(vm->showError());
    QCOMPARE(vm->errorMessage(),
             std::optional(u"Die Datei konnte nicht geschrieben werden: Auf dem Datenträger ist kein Platz mehr."_s));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the earlier export"));
}

void TestRecorder::failedStartRemovesEntryAndShowsError()
{
    const Recording old = stored(u"old"_s, QDateTime::currentDateTimeUtc().addDays(-1));
    StorageService::shared().saveRecordings({old});
    const auto vm = RecorderViewModel::create();
    // The refusal of the sound server's probe comes at once: the probe waits on the pool of
    // blocking work until the entry has been looked at, or the start could fail before that.
    vantrell::test::ThreadPoolHold hold(blockingPool());
    vm->toggleRecording();
    // Saved with status recording before the capture was asked to start.
    QCOMPARE(storedList().size(), 2);
    QCOMPARE(storedList().first().status, RecordingStatus::recording);
    QVERIFY(storedList().first().title.startsWith(u"Meeting "_s));
    const QUuid newId = vm->selectedRecording()->id;
    hold.release();

    QTRY_VERIFY(vm->showError());
    QCOMPARE(*vm->errorMessage(),
             u"The audio system is not running. Start the sound server (PulseAudio or PipeWire) and try again."_s);
    QVERIFY(!vm->isRecording());
    QCOMPARE(vm->recordings().size(), 1);
    QCOMPARE(storedList().size(), 1);
    QCOMPARE(storedList().first().id, old.id);
    QVERIFY(!byId(vm->recordings(), newId));
    QVERIFY(QDir(AppSettings::shared().audioDirectory()).isEmpty());
}

// An error raised while an alert is due neither replaces it nor is lost: each comes once the one
// before is dismissed, in the order they were raised.
void TestRecorder::errorsRaisedWhileAnAlertIsDueComeInTurn()
{
    Recording untranscribed = stored(u"a"_s, QDateTime::currentDateTimeUtc().addDays(-1));
    untranscribed.transcriptSegments.clear();
    StorageService::shared().saveRecordings({untranscribed});
    const auto vm = RecorderViewModel::create();
    QSignalSpy messages(vm.get(), &RecorderViewModel::errorMessageChanged);
    vm->setSaveLocationChooser([](const QString &, std::function<void(std::optional<QString>)> done) {
        done(TestEnvironment::home() + u"/missing/a.md"_s);
    });

    vm->exportRecording(untranscribed);
    vantrell::test::await(vm->summarizeRecording(untranscribed));
    vm->toggleRecording(); // no sound server: the start fails
    QTRY_COMPARE(vm->recordings().size(), 1);
    QCOMPARE(messages.size(), 1);

    const QStringList expected{
        u"The file could not be written: The folder or the file does not exist."_s, u"No transcript available."_s,
        u"The audio system is not running. Start the sound server (PulseAudio or PipeWire) and try again."_s};
    for (const QString &message : expected) {
        QVERIFY(vm->showError());
        QCOMPARE(vm->errorMessage(), std::optional(message));
        vm->setShowError(false);
    }
    QVERIFY(!vm->showError());
    QCOMPARE(messages.size(), 3);
    // The next error is shown at once.
    vm->exportRecording(untranscribed);
    QVERIFY(vm->showError());
    QCOMPARE(vm->errorMessage(), std::optional(expected.first()));
}

void TestRecorder::germanWithoutModelFails()
{
    vantrell::test::SpeechAudio speech(TestEnvironment::home());
    speech.say(u"hello"_s);
    Recording r = stored(u"r"_s, QDateTime::currentDateTimeUtc());
    QDir().mkpath(AppSettings::shared().audioDirectory());
    r.audioFileName = QFileInfo(speech.writeM4a(u"r.m4a"_s)).fileName();
    QVERIFY(QFile::rename(TestEnvironment::home() + u"/r.m4a"_s, *vantrell::test::storedAudioFile(r)));
    StorageService::shared().saveRecordings({r});
    AppSettings::shared().setTranscriptionLanguage(TranscriptionLanguage::german);

    const auto vm = RecorderViewModel::create();
    vm->setSelectedRecording(vm->recordings().first());
    vantrell::test::await(vm->transcribeRecording(r));
    QCOMPARE(*vm->errorMessage(), u"Speech recognition is not available for this language."_s);
    QCOMPARE(storedList().first().status, RecordingStatus::failed);
    QCOMPARE(storedList().first().transcriptSegments.size(), 1); // old lines stay
    QCOMPARE(vm->selectedRecording()->status, RecordingStatus::completed); // not refreshed on failure
    QVERIFY(!vm->isProcessing());
    QCOMPARE(vm->processingStatus(), QString());
}

void TestRecorder::changingTheStorageFolderShowsItsListAndWritesNothing()
{
    const QDateTime t = QDateTime::currentDateTimeUtc();
    const QString a = TestEnvironment::home() + u"/A"_s;
    const QString b = TestEnvironment::home() + u"/B"_s;
    AppSettings::shared().setStorageDirectory(b);
    QDir().mkpath(b);
    StorageService::shared().saveRecordings({stored(u"b1"_s, t)});
    AppSettings::shared().setStorageDirectory(a);
    QDir().mkpath(a);
    StorageService::shared().saveRecordings({stored(u"a1"_s, t), stored(u"a2"_s, t.addSecs(-60))});
    const auto fileOf = [](const QString &folder) {
        QFile file(folder + u"/recordings.json"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray listA = fileOf(a);
    const QByteArray listB = fileOf(b);
    const auto titles = [](const RecorderViewModel &vm) {
        QStringList shown;
        for (const Recording &r : vm.recordings())
            shown << r.title;
        return shown;
    };

    const auto vm = RecorderViewModel::create();
    QCOMPARE(titles(*vm), (QStringList{u"a1"_s, u"a2"_s}));
    vm->setSelectedRecording(vm->recordings().first());
    QSignalSpy listChanged(vm.get(), &RecorderViewModel::recordingsChanged);

    // B's list is read off the window's thread; A's leaves the view at once.
    QVERIFY(vm->changeStorageFolder(b));
    QCOMPARE(AppSettings::shared().storageDirectory(), b);
    QVERIFY(vm->isLoading());
    QVERIFY(vm->recordings().isEmpty());
    waitForList(*vm);
    QCOMPARE(titles(*vm), QStringList{u"b1"_s});
    QCOMPARE(listChanged.size(), 2);
    // The old folder's recording is no longer selectable: an edit would land in B's list.
    QVERIFY(!vm->selectedRecording());
    QCOMPARE(fileOf(a), listA);
    QCOMPARE(fileOf(b), listB);

    // An edit now saves into B only; going back shows A as it was.
    vm->setSelectedRecording(vm->recordings().first());
    vm->renameRecording(vm->recordings().first(), u"b1 renamed"_s);
    QCOMPARE(fileOf(a), listA);
    QVERIFY(vm->changeStorageFolder(a));
    waitForList(*vm);
    QCOMPARE(titles(*vm), (QStringList{u"a1"_s, u"a2"_s}));
    QVERIFY(!vm->selectedRecording());
    QVERIFY(vm->changeStorageFolder(b));
    waitForList(*vm);
    QCOMPARE(titles(*vm), QStringList{u"b1 renamed"_s});

    // A folder without a list shows none, and creates none.
    const QString empty = TestEnvironment::home() + u"/C"_s;
    QVERIFY(vm->changeStorageFolder(empty));
    waitForList(*vm);
    QVERIFY(vm->recordings().isEmpty());
    QVERIFY(!QFile::exists(empty + u"/recordings.json"_s));

    // A folder chosen while the window's first list is still being read: the read of the old
    // folder lands afterwards and must not take the new folder's place.
    AppSettings::shared().setStorageDirectory(a);
    const auto loading = RecorderViewModel::create(RecorderViewModel::InitialLoad::inBackground);
    QVERIFY(loading->isLoading());
    QVERIFY(loading->changeStorageFolder(b));
    waitForList(*loading);
    QCOMPARE(titles(*loading), QStringList{u"b1 renamed"_s});
    QVERIFY(blockingPool()->waitForDone(30000));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(titles(*loading), QStringList{u"b1 renamed"_s});
    QCOMPARE(fileOf(a), listA);
}

void TestRecorder::storageFolderStaysWhileWorkRuns()
{
    const Recording r = stored(u"r"_s, QDateTime::currentDateTimeUtc());
    StorageService::shared().saveRecordings({r});
    const QString folder = AppSettings::shared().storageURL();
    const QString other = TestEnvironment::home() + u"/other"_s;
    const auto vm = RecorderViewModel::create();
    QVERIFY(vm->canChangeStorageFolder());
    QSignalSpy lock(vm.get(), &RecorderViewModel::canChangeStorageFolderChanged);

    // A transcription step (its audio file is missing, so it fails in the end).
    AppSettings::shared().setTranscriptionLanguage(TranscriptionLanguage::english);
    auto step = vm->transcribeRecording(r);
    QVERIFY(!step.isReady());
    QVERIFY(!vm->canChangeStorageFolder());
    QVERIFY(!vm->changeStorageFolder(other));
    QCOMPARE(AppSettings::shared().storageDirectory(), folder);
    QCOMPARE(vm->recordings().size(), 1);
    vantrell::test::await(std::move(step));
    QVERIFY(vm->canChangeStorageFolder());
    QVERIFY(vm->showError());
    vm->setShowError(false);

    // A capture that is starting (it fails here: no sound server). Its probe of the sound server
    // waits on the pool of blocking work until the lock has been looked at: the refusal comes at
    // once and could otherwise end the start before that.
    vantrell::test::ThreadPoolHold hold(blockingPool());
    vm->toggleRecording();
    QVERIFY(!vm->canChangeStorageFolder());
    QVERIFY(!vm->changeStorageFolder(other));
    hold.release();
    QTRY_VERIFY(vm->showError());
    QVERIFY(vm->canChangeStorageFolder());
    QCOMPARE(lock.size(), 4);
    for (int i = 0; i < lock.size(); ++i)
        QCOMPARE(lock.at(i).at(0).toBool(), i % 2 == 1);
    QVERIFY(vm->changeStorageFolder(other));
}

// A hand edit of the settings file moves the window as the settings sheet does: its list comes
// from the new folder, and nothing is written to either folder.
void TestRecorder::outsideFolderChangeMovesTheWindow()
{
    TwoFolders folders;
    const auto vm = RecorderViewModel::create();
    QCOMPARE(vm->storageFolder(), folders.first);
    vm->setSelectedRecording(vm->recordings().first());
    // The second folder's list differs from the first's now.
    vm->renameRecording(vm->recordings().first(), u"first only"_s);
    StorageService::shared().waitForSaves();
    const QByteArray firstList = fileBytes(folders.listOf(folders.first));
    const QByteArray secondList = fileBytes(folders.listOf(folders.second));

    QSignalSpy moved(vm.get(), &RecorderViewModel::storageFolderChanged);
    editSettingsFile(u"storageDirectory"_s, folders.second);
    QVERIFY(moved.wait(10000));
    QCOMPARE(vm->storageFolder(), folders.second);
    waitForList(*vm);
    QCOMPARE(titles(*vm), (QStringList{u"one"_s, u"two"_s, u"three"_s}));
    // The selected recording is kept here too: the selection shows this folder's entry.
    QCOMPARE(vm->selectedRecording()->title, u"one"_s);
    QVERIFY(!vm->showError());
    StorageService::shared().waitForSaves();
    QCOMPARE(fileBytes(folders.listOf(folders.first)), firstList);
    QCOMPARE(fileBytes(folders.listOf(folders.second)), secondList);
    // Nothing was written to the settings either.
    QCOMPARE(QSettings(AppSettings::filePath(), QSettings::IniFormat).value(u"storageDirectory"_s).toString(),
             folders.second);

    // Edits and deletions land in the second folder, whose recordings all stay listed.
    vm->deleteRecording(vm->recordings().last());
    vm->renameRecording(vm->recordings().first(), u"second one"_s);
    StorageService::shared().waitForSaves();
    QStringList stored;
    for (const Recording &r : StorageService::loadRecordingsFrom(folders.second).recordings)
        stored << r.title;
    QCOMPARE(stored, (QStringList{u"second one"_s, u"two"_s}));
    QVERIFY(!QFile::exists(folders.audioOf(folders.second, folders.list[2])));
    QVERIFY(QFile::exists(folders.audioOf(folders.first, folders.list[2])));
    QCOMPARE(fileBytes(folders.listOf(folders.first)), firstList);
}

// While a capture is starting the window keeps its folder, says so once, and every change goes
// on into the folder it shows.
void TestRecorder::outsideFolderChangeWaitsForRunningWork()
{
    TwoFolders folders;
    const auto vm = RecorderViewModel::create();
    const QByteArray secondList = fileBytes(folders.listOf(folders.second));

    // The capture's start waits for the held pool (and fails afterwards: no sound server).
    vantrell::test::ThreadPoolHold hold(blockingPool());
    vm->toggleRecording();
    QVERIFY(!vm->canChangeStorageFolder());
    QSignalSpy told(vm.get(), &RecorderViewModel::errorMessageChanged);
    editSettingsFile(u"storageDirectory"_s, folders.second);
    QVERIFY(told.wait(10000));
    QCOMPARE(vm->errorMessage(), std::optional(L10n::storageFolderKeptWhileBusy(folders.first, folders.second)));
    QVERIFY(vm->errorMessage()->startsWith(u"The storage folder stays \""_s + folders.first));
    QCOMPARE(vm->storageFolder(), folders.first);
    QCOMPARE(AppSettings::shared().storageDirectory(), folders.second);

    // The window's own recordings: deleting one removes its audio from the folder shown.
    vm->deleteRecording(*byId(vm->recordings(), folders.list[0].id));
    QVERIFY(!QFile::exists(folders.audioOf(folders.first, folders.list[0])));
    QVERIFY(QFile::exists(folders.audioOf(folders.second, folders.list[0])));

    // Another setting changing meanwhile brings no second alert.
    AppSettings::shared().setAutoSummarize(false);
    QCOMPARE(told.size(), 1);

    hold.release();
    QTRY_VERIFY(vm->canChangeStorageFolder());
    QCOMPARE(vm->storageFolder(), folders.first);
    StorageService::shared().waitForSaves();
    QStringList stored;
    for (const Recording &r : StorageService::loadRecordingsFrom(folders.first).recordings)
        stored << r.title;
    QCOMPARE(stored, (QStringList{u"two"_s, u"three"_s}));
    QCOMPARE(fileBytes(folders.listOf(folders.second)), secondList);
}

void TestRecorder::halfWrittenSettingsFileIsNotFollowed_data()
{
    QTest::addColumn<bool>("cutFileLookedAt");
    QTest::newRow("rest written at once") << false;
    QTest::newRow("rest written after the cut file was looked at") << true;
}

// The settings file rewritten in place with a pause inside the storage folder's value: the
// window follows the whole value only, and no folder is made at the cut one.
void TestRecorder::halfWrittenSettingsFileIsNotFollowed()
{
    QFETCH(bool, cutFileLookedAt);
    AppSettings &settings = AppSettings::shared();
    const QString first = TestEnvironment::home() + u"/first"_s;
    settings.setStorageDirectory(first);
    const auto vm = RecorderViewModel::create();
    QCOMPARE(vm->storageFolder(), first);
    auto *watcher = settings.findChild<QFileSystemWatcher *>();
    QVERIFY(watcher);

    const QString path = AppSettings::filePath();
    const QString wanted = TestEnvironment::home() + u"/Meetings/Team"_s;
    const QString cut = TestEnvironment::home() + u"/Mee"_s;
    const QByteArray whole = "[General]\nstorageDirectory=" + QFile::encodeName(wanted) + '\n';
    const qsizetype pause = whole.indexOf('=') + 1 + QFile::encodeName(cut).size();
    QSignalSpy moved(vm.get(), &RecorderViewModel::storageFolderChanged);
    vantrell::test::CaptureLog log("com.vantrell.app.Settings");

    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(whole.left(pause)), pause);
    QVERIFY(file.flush());
    // Connected after the settings' own handler: a notice seen here has been seen by them, with
    // the file cut as it is now.
    QSignalSpy noticed(watcher, &QFileSystemWatcher::fileChanged);
    QVERIFY(noticed.wait(10000));
    if (cutFileLookedAt)
        QTRY_VERIFY_WITH_TIMEOUT(
            !log.linesStartingWith(u"info: The settings file "_s + path).filter(u"stay as they were"_s).isEmpty(),
            10000);
    QCOMPARE(file.write(whole.mid(pause)), whole.size() - pause);
    file.close();

    QTRY_COMPARE_WITH_TIMEOUT(vm->storageFolder(), wanted, 10000);
    QVERIFY(!QFileInfo::exists(cut));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(settings.storageDirectory(), wanted);
    QVERIFY(vantrell::test::runQueuedCalls());
    QCOMPARE(moved.size(), 1);
    QVERIFY(!vm->showError());
}

void TestRecorder::failedSettingsWritesShowOneAlert_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("read-only settings folder") << true;
    QTest::newRow("full disk") << false;
}

// A setting that cannot be written holds for this run; the window says so once, until a write
// reaches the file again. The file keeps what it held.
void TestRecorder::failedSettingsWritesShowOneAlert()
{
    QFETCH(bool, readOnly);
    AppSettings &settings = AppSettings::shared();
    const QString path = AppSettings::filePath();
    SmallFileSystem disk(QFileInfo(path).path(), 64 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    settings.reload();
    settings.setAutoTranscribe(true);
    const auto vm = RecorderViewModel::create();
    const QByteArray before = fileBytes(path);
    QVERIFY(before.contains("autoTranscribe=true"));
    QSignalSpy alerts(vm.get(), &RecorderViewModel::errorMessageChanged);
    const auto breakDisk = [&] {
        if (readOnly)
            QVERIFY(disk.setReadOnly(true));
        else
            disk.fill(0);
    };
    const auto mendDisk = [&] {
        if (readOnly)
            QVERIFY(disk.setReadOnly(false));
        else
            QVERIFY(QFile::remove(disk.path() + u"/.filler"_s));
    };
    const auto storedValue = [&path](const char *key) {
        return QSettings(path, QSettings::IniFormat).value(QLatin1String(key)).toString();
    };

    breakDisk();
    settings.setAutoTranscribe(false);
    settings.setAutoSummarize(false);
    QVERIFY(vantrell::test::runQueuedCalls());
    QCOMPARE(alerts.size(), 1);
    QVERIFY(vm->showError());
    QCOMPARE(vm->errorMessage(), std::optional(L10n::settingsNotSaved(readOnly ? EROFS : ENOSPC)));
    QVERIFY(vm->errorMessage()->startsWith(u"Your settings could not be saved. "_s
                                           + (readOnly ? L10n::readOnlyDisk() : L10n::noSpaceLeft())));
    QVERIFY(!settings.autoTranscribe());
    QVERIFY(!settings.autoSummarize());
    QCOMPARE(fileBytes(path), before);

    // Writable again: the next setting saves, and the ones kept meanwhile with it.
    mendDisk();
    vm->setShowError(false);
    settings.setHasCompletedSetup(true);
    QVERIFY(vantrell::test::runQueuedCalls());
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(storedValue("hasCompletedSetup"), u"true"_s);
    QCOMPARE(storedValue("autoTranscribe"), u"false"_s);
    QCOMPARE(storedValue("autoSummarize"), u"false"_s);

    // After a success, the next failure is told again, in the language of the moment.
    settings.setAppLanguage(AppLanguage::german);
    breakDisk();
    settings.setAutoTranscribe(true);
    QVERIFY(vantrell::test::runQueuedCalls());
    QCOMPARE(alerts.size(), 2);
    QVERIFY(vm->errorMessage()->startsWith(u"Deine Einstellungen konnten nicht gespeichert werden. "_s));
    mendDisk();
}

void TestRecorder::cutSettingsFileIsToldOnce_data()
{
    QTest::addColumn<bool>("german");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("kept beside it") << false << false;
    QTest::newRow("kept beside it, in German") << true << false;
    QTest::newRow("in a read-only folder: left as it is") << false << true;
}

// A settings file found cut off at the start is told in the window's alert, in the language of
// its whole lines, once.
void TestRecorder::cutSettingsFileIsToldOnce()
{
    QFETCH(bool, german);
    QFETCH(bool, readOnly);
    const QString path = AppSettings::filePath();
    SmallFileSystem disk(QFileInfo(path).path(), 64 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    const QByteArray cut = "[General]\n" + QByteArray(german ? "appLanguage=de\n" : "")
        + "hasCompletedSetup=true\nstorageDirectory=" + TestEnvironment::home().toUtf8() + "/storage-fol";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(cut), cut.size());
    }
    if (readOnly)
        QVERIFY(disk.setReadOnly(true));
    const auto writable = qScopeGuard([&] { disk.setReadOnly(false); });
    AppSettings &settings = AppSettings::shared();
    settings.reload();
    vantrell::test::CaptureLog log("com.vantrell.app.Settings");

    const auto vm = RecorderViewModel::create();
    QVERIFY(vm->showError());
    const QStringList kept = QDir(disk.path()).entryList({u"Vantrell.conf.cut-off-*"_s}, QDir::Files);
    QCOMPARE(kept.size(), readOnly ? 0 : 1);
    QCOMPARE(vm->errorMessage(),
             readOnly ? L10n::settingsFileCutNotKept(path)
                      : L10n::settingsFileCutKept(disk.path() + u'/' + kept.value(0)));
    QVERIFY(vm->errorMessage()->startsWith(german ? u"Deine Einstellungsdatei "_s : u"Your settings file "_s));
    QVERIFY(settings.hasCompletedSetup());
    if (readOnly) {
        // The run keeps its settings in memory; the file stays as it was.
        settings.setAutoSummarize(false);
        QVERIFY(!settings.autoSummarize());
        QCOMPARE(fileBytes(path), cut);
    }
    vm->setShowError(false);
    QVERIFY(!RecorderViewModel::create()->showError());
}

// The storage folder is a link that is pointed at another folder while the window runs: the
// window's edits and deletions still go into the folder whose list it read, and then the window
// shows the other folder's list, whose file it leaves whole.
void TestRecorder::aLinkPointedElsewhereKeepsEachListInItsFolder()
{
    TwoFolders folders;
    // The second folder's list differs from the first's, and stays as it is.
    QList<Recording> other = folders.list.mid(0, 1);
    other[0].title = u"second's own"_s;
    StorageService::shared().saveRecordingsInBackground(other, folders.second);
    StorageService::shared().waitForSaves();
    const QByteArray secondList = fileBytes(folders.listOf(folders.second));
    const QString link = TestEnvironment::home() + u"/link"_s;
    QVERIFY(QFile::link(folders.first, link));
    AppSettings::shared().setStorageDirectory(link);
    const auto vm = RecorderViewModel::create();
    QCOMPARE(titles(*vm), (QStringList{u"one"_s, u"two"_s, u"three"_s}));

    // Pointed elsewhere at once, as `ln -sfn` does.
    const QString retargeted = link + u".new"_s;
    QVERIFY(QFile::link(folders.second, retargeted));
    QCOMPARE(::rename(QFile::encodeName(retargeted).constData(), QFile::encodeName(link).constData()), 0);

    QSignalSpy moved(vm.get(), &RecorderViewModel::storageFolderChanged);
    vm->renameRecording(*byId(vm->recordings(), folders.list[0].id), u"renamed"_s);
    vm->deleteRecording(*byId(vm->recordings(), folders.list[2].id));
    QVERIFY(moved.wait(10000));
    waitForList(*vm);
    QCOMPARE(titles(*vm), QStringList{u"second's own"_s});
    StorageService::shared().waitForSaves();
    QCOMPARE(fileBytes(folders.listOf(folders.second)), secondList);
    QStringList first;
    for (const Recording &r : StorageService::loadRecordingsFrom(folders.first).recordings)
        first << r.title;
    QCOMPARE(first, (QStringList{u"renamed"_s, u"two"_s}));
    QVERIFY(!QFile::exists(folders.audioOf(folders.first, folders.list[2])));
    QVERIFY(QFile::exists(folders.audioOf(folders.second, folders.list[2])));

    // From now on the window works on the folder the link names.
    vm->renameRecording(vm->recordings().first(), u"second renamed"_s);
    StorageService::shared().waitForSaves();
    QCOMPARE(StorageService::loadRecordingsFrom(folders.second).recordings.first().title, u"second renamed"_s);
    QCOMPARE(StorageService::loadRecordingsFrom(folders.first).recordings.size(), 2);
}

void TestRecorder::failedSavesShowOneAlertAndKeepTheList_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("folder removed") << false;
    QTest::newRow("read-only folder") << true;
}

// A save that fails shows the alert with the reason, once until a save succeeds again; the list
// stays as the user left it, and the next save that can write writes it.
void TestRecorder::failedSavesShowOneAlertAndKeepTheList()
{
    QFETCH(bool, readOnly);
    std::optional<SmallFileSystem> disk;
    QString folder = TestEnvironment::home() + u"/store"_s;
    if (readOnly) {
        // A read-only file system stops root as well as anyone else.
        disk.emplace(folder, 256 * 1024);
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->problem()));
    }
    AppSettings::shared().setStorageDirectory(folder);
    QVERIFY(QDir().mkpath(folder));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(!StorageService::shared().saveRecordings(
        {stored(u"a"_s, now), stored(u"b"_s, now.addSecs(-60)), stored(u"c"_s, now.addSecs(-120))}));
    const auto vm = RecorderViewModel::create();
    QCOMPARE(vm->recordings().size(), 3);
    const auto breakFolder = [&] {
        if (readOnly)
            QVERIFY(disk->setReadOnly(true));
        else
            QVERIFY(QDir(folder).removeRecursively());
    };
    const auto mendFolder = [&] {
        if (readOnly)
            QVERIFY(disk->setReadOnly(false));
        else
            QVERIFY(QDir().mkpath(folder));
    };
    // Every save handed over is answered once the writer is done with it.
    const auto settle = [&] {
        StorageService::shared().waitForSaves();
        QCoreApplication::sendPostedEvents(vm.get());
    };
    QSignalSpy alerts(vm.get(), &RecorderViewModel::errorMessageChanged);

    breakFolder();
    vm->deleteRecording(vm->recordings().at(0));
    settle();
    vm->deleteRecording(vm->recordings().at(0));
    settle();
    QCOMPARE(alerts.size(), 1);
    QVERIFY(vm->showError());
    const QString reason = readOnly ? L10n::storageFolderNotWritable(folder) : L10n::storageFolderMissing(folder);
    QCOMPARE(vm->errorMessage(), std::optional(L10n::recordingsNotSaved(reason)));
    QCOMPARE(titles(*vm), QStringList{u"c"_s});

    // Writable again: the next change saves the list as the window shows it.
    mendFolder();
    vm->setShowError(false);
    vm->renameRecording(vm->recordings().at(0), u"c renamed"_s);
    settle();
    QCOMPARE(alerts.size(), 1);
    QStringList onDisk;
    for (const Recording &r : storedList())
        onDisk << r.title;
    QCOMPARE(onDisk, QStringList{u"c renamed"_s});

    // After a success, the next failure is told again, in the language of the moment.
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    breakFolder();
    vm->renameRecording(vm->recordings().at(0), u"c again"_s);
    settle();
    QCOMPARE(alerts.size(), 2);
    QVERIFY(vm->errorMessage()->startsWith(u"Deine Aufnahmen konnten nicht gespeichert werden. "_s));
    QVERIFY(vm->errorMessage()->contains(readOnly ? u"keine Berechtigung"_s : u"existiert nicht"_s));
    QCOMPARE(titles(*vm), QStringList{u"c again"_s});
    mendFolder();
}

// When the recording is deleted in its transcription step.
enum class DeletedWhen { stepStarts, modelLoads, recognising };

void TestRecorder::deleteCancelsItsTranscription_data()
{
    QTest::addColumn<DeletedWhen>("when");
    QTest::newRow("as the step starts") << DeletedWhen::stepStarts;
    QTest::newRow("while the recogniser loads") << DeletedWhen::modelLoads;
    QTest::newRow("while it recognises") << DeletedWhen::recognising;
}

void TestRecorder::deleteCancelsItsTranscription()
{
    QFETCH(DeletedWhen, when);
    // Minutes of speech: its recognition is still running when the recording is deleted.
    const auto meeting = vantrell::test::RepeatedMeeting::write(TestEnvironment::home(), u"long.m4a"_s,
                                                                when == DeletedWhen::recognising ? 30 : 1);
    Recording r = stored(u"long"_s, QDateTime::currentDateTimeUtc());
    r.audioFileName = u"long.m4a"_s;
    QDir().mkpath(AppSettings::shared().audioDirectory());
    QVERIFY(QFile::rename(meeting.file, *vantrell::test::storedAudioFile(r)));
    const Recording other = stored(u"other"_s, QDateTime::currentDateTimeUtc().addSecs(-60));
    StorageService::shared().saveRecordings({r, other});
    AppSettings::shared().setTranscriptionLanguage(TranscriptionLanguage::english);

    const auto vm = RecorderViewModel::create();
    QSignalSpy recognising(&vm->transcriptionService(), &TranscriptionService::isTranscribingChanged);
    // The user asked for the deletion: progress lines at most, no failure.
    vantrell::test::CaptureLog log("com.vantrell.app.Transcription");
    if (when == DeletedWhen::stepStarts) {
        connect(vm.get(), &RecorderViewModel::recordingsChanged, this, [&] {
            if (!vm->recordings().isEmpty() && vm->recordings().first().status == RecordingStatus::transcribing)
                vm->deleteRecording(r);
        });
    }
    QCoro::Task<> step = vm->transcribeRecording(r);
    if (when == DeletedWhen::modelLoads) {
        // The step waits for the recogniser to load.
        QVERIFY(recognising.isEmpty());
        vm->deleteRecording(r);
    } else if (when == DeletedWhen::recognising) {
        QVERIFY(recognising.wait(60000));
        QCOMPARE(vm->recordings().first().status, RecordingStatus::transcribing);
        // The recogniser ends with its cancellation, not after the minutes of audio.
        vm->deleteRecording(r);
    }
    vantrell::test::await(std::move(step));
    QTRY_VERIFY(!vm->transcriptionService().isTranscribing());
    QCOMPARE(log.linesStartingWith(u"critical: "_s), QStringList());
    QCOMPARE(log.linesStartingWith(u"warning: "_s), QStringList());
    if (when == DeletedWhen::stepStarts)
        QVERIFY(recognising.isEmpty()); // nothing left to recognise
    else
        QVERIFY2(log.lines().contains(u"info: Recognition cancelled"_s), qPrintable(log.lines().join(u'\n')));

    QVERIFY(!vm->isProcessing());
    QCOMPARE(vm->processingStatus(), QString());
    // Nothing to report on a recording the user removed.
    QVERIFY(!vm->showError());
    QVERIFY(!vm->errorMessage());
    QCOMPARE(vm->recordings().size(), 1);
    QCOMPARE(storedList().size(), 1);
    QCOMPARE(storedList().first().id, other.id);
    QCOMPARE(storedList().first().status, RecordingStatus::completed);
}

void TestRecorder::logsShowFailuresOnlyUnlessEnabled_data()
{
    QTest::addColumn<Log>("log");
    QTest::newRow("capture") << Log(&lcAudioCapture);
    QTest::newRow("transcription") << Log(&tLogger);
}

void TestRecorder::logsShowFailuresOnlyUnlessEnabled()
{
    QFETCH(Log, log);
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QSKIP("QT_LOGGING_RULES is set");
    const QLoggingCategory &category = log();
    QVERIFY(!category.isDebugEnabled());
    QVERIFY(!category.isInfoEnabled());
    QVERIFY(category.isWarningEnabled());
    QVERIFY(category.isCriticalEnabled());

    // The user's rules turn the progress lines on.
    QLoggingCategory::setFilterRules(QString::fromLatin1(category.categoryName()) + u".info=true"_s);
    QVERIFY(category.isInfoEnabled());
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(!category.isInfoEnabled());

    // So does the rule that the manual page and the README give, the same in both.
    const auto documented = [](const QString &file, const QRegularExpression &rule) {
        // From the sources: a build folder may hold older copies made by earlier configurations.
        QFile text(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../") + file);
        if (!text.open(QIODevice::ReadOnly))
            return QString();
        return rule.match(QString::fromUtf8(text.readAll())).captured(1);
    };
    const QString manual = documented(u"resources/linux/vantrell.1"_s,
                                      QRegularExpression(u"\\.B QT_LOGGING_RULES\n(?:.*\n)*?\\.BR (\\S+=true)"_s));
    const QString readme = documented(u"README.md"_s, QRegularExpression(u"QT_LOGGING_RULES=\"([^\"]+)\""_s));
    QVERIFY(!manual.isEmpty());
    QCOMPARE(readme, manual);
    QLoggingCategory::setFilterRules(manual);
    QVERIFY(category.isInfoEnabled());
    QLoggingCategory::setFilterRules(QString());
}

VANTRELL_TEST_MAIN(TestRecorder)
#include "tst_recorder.moc"
