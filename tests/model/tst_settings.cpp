/*
 * Tests how AppSettings reads, stores, watches and repairs its settings file, and how L10n texts
 * follow the app language those settings hold. The helpers in the anonymous namespace reach the
 * same native user-scope QSettings file directly, so the tests can plant raw values, pipes,
 * folders, oversized files or files cut off mid-line before AppSettings reads them. Qt Test calls
 * init before each test function, so every test starts from TestEnvironment::reset. Tests that
 * plant a file call reload afterwards so that the next read meets it. CaptureLog and a chained
 * message handler watch the "com.vantrell.app.Settings" category for the lines that mark what the
 * settings decided.
 */
#include "CaptureLog.h"
#include "TestEnvironment.h"

#include "model/AppSettings.h"
#include "model/L10n.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <utility>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::TestEnvironment;

namespace {

// Writes around AppSettings; sync flushes the value so that AppSettings finds it when it next
// reads the file.
void storeRaw(const QString &key, const QVariant &value)
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, u"Vantrell"_s, u"Vantrell"_s);
    s.setValue(key, value);
    s.sync();
}

QStringList storedKeys()
{
    // An empty list here shows that nothing at all was saved, not even a default.
    const QSettings s(QSettings::NativeFormat, QSettings::UserScope, u"Vantrell"_s, u"Vantrell"_s);
    return s.allKeys();
}

QString documents()
{
    // The default storage folder is expected under this path, as Documents/Vantrell.
    return TestEnvironment::home() + u"/Documents"_s;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QVERIFY and QCOMPARE in a void helper record the failure and return only from the helper.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so it compares equal to an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isPipe(const QString &path)
{
    // Reads the file type bits from stat; a path that fails to stat counts as not a pipe.
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// What can stand where the settings file belongs, other than a settings file.
enum class Odd { pipe, folder, tooLarge };

// Puts one at the settings file's place; the file's keys say what must not be read.
void makeOdd(Odd odd)
{
    // Takes the path from AppSettings itself so the odd thing sits exactly where the settings
    // read.
    const QString path = AppSettings::filePath();
    // mkfifo fails if the name already exists, so any earlier file is removed first.
    QFile::remove(path);
    // After a reset the configuration folder may not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    switch (odd) {
    case Odd::pipe:
        // A pipe that nobody writes to would block a reader that opens it, which is the case this
        // row covers.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case Odd::folder:
        QVERIFY(QDir().mkpath(path));
        break;
    case Odd::tooLarge:
        // The 48 bytes of valid lines plus maxFileSize filler bytes put the file over the limit.
        // Its keys are readable, so reading them would show up as German and as a completed setup.
        writeFile(path,
                  "[General]\nappLanguage=de\nhasCompletedSetup=true\n" + QByteArray(AppSettings::maxFileSize, ';'));
        break;
    }
}

// The odd thing left as it was.
void checkOddKept(Odd odd)
{
    const QString path = AppSettings::filePath();
    switch (odd) {
    case Odd::pipe:
        QVERIFY(isPipe(path));
        break;
    case Odd::folder:
        QVERIFY(QFileInfo(path).isDir());
        break;
    case Odd::tooLarge:
        // The three lines are 10, 15 and 23 bytes, which is 48; the size check proves not one byte
        // was added or removed.
        QVERIFY(readFile(path).startsWith("[General]\nappLanguage=de\nhasCompletedSetup=true\n;"));
        QCOMPARE(QFileInfo(path).size(), 48 + AppSettings::maxFileSize);
        break;
    }
}

// A user's settings as they are saved, to be cut off.
QByteArray wholeSettings()
{
    // Keys are in the order a save writes them, and the storage path lies under the test home, so
    // the cut points in the data rows fall on known bytes.
    return "[General]\nappLanguage=de\nautoSummarize=false\nhasCompletedSetup=true\nstorageDirectory="
        + TestEnvironment::home().toUtf8() + "/storage-folder\ntranscriptionLanguage=en-US\n";
}

// The settings file holding the first bytes of the whole settings, up to and with `end`.
QByteArray cutAfter(const QByteArray &end)
{
    // indexOf finds the first occurrence. For example, end "[Gen" keeps only those 4 bytes, and
    // "storageDir" ends the file inside that key.
    const QByteArray whole = wholeSettings();
    return whole.left(whole.indexOf(end) + end.size());
}

// When the cut file was last written, and the name it is kept under for that.
const QDateTime kCutWritten(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);

QString keptName()
{
    // The suffix is kCutWritten written compactly in UTC, because the kept copy is named after the
    // cut file's modification time.
    return AppSettings::filePath() + u".cut-off-20240506T070809Z"_s;
}

void writeCut(const QByteArray &cut)
{
    QDir().mkpath(QFileInfo(AppSettings::filePath()).path());
    writeFile(AppSettings::filePath(), cut);
    // Writing updates the modification time, so the fixed time is set afterwards. setFileTime
    // needs the file to be open.
    QFile file(AppSettings::filePath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(kCutWritten, QFileDevice::FileModificationTime));
}

// The files beside the settings file.
QStringList besideTheSettings()
{
    // Counts kept copies: any plain file whose name extends the settings file's name with a
    // suffix.
    return QDir(QFileInfo(AppSettings::filePath()).path()).entryList({u"Vantrell.conf.*"_s}, QDir::Files);
}

// The store of earlier steps back to a plain file: a pipe there would hang whoever opens it.
void removeOdd()
{
    const QString path = AppSettings::filePath();
    // A folder has to be removed with its contents. QFile::remove only unlinks a pipe and never
    // opens it.
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}
}

// Registered so that QFETCH can carry these types through the data rows.
Q_DECLARE_METATYPE(Odd)

using Setter = std::function<void(AppSettings &)>;
Q_DECLARE_METATYPE(Setter)

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so no stored keys or earlier state carry over.
    void init() { TestEnvironment::reset(); }

    void defaultsAreReadWithoutWriting();
    void unknownStoredTextsFallBackAndStay_data();
    void unknownStoredTextsFallBackAndStay();
    void firstStorageReadCreatesAndStoresDefaultFolder();
    void chosenMissingFolderIsReturnedAndCreatedByAudioDirectory();
    void everySetterStoresThenNotifies_data();
    void everySetterStoresThenNotifies();
    void relativeStorageFolderIsInTheHomeFolder_data();
    void relativeStorageFolderIsInTheHomeFolder();
    void readsFromOtherThreads();
    void outsideChangesReachTheKeptValues_data();
    void outsideChangesReachTheKeptValues();
    void onlyASettingsFileIsRead_data();
    void onlyASettingsFileIsRead();
    void fileCaughtMidRewriteKeepsTheValues_data();
    void fileCaughtMidRewriteKeepsTheValues();
    void watchesOnlyTheSettingsFile();
    void cutFileIsKeptAndItsLastLineUnused_data();
    void cutFileIsKeptAndItsLastLineUnused();
    void cutFileNeverReplacesAKeptCopy();
    void cutFileCompletedWhileWaitedForIsRead();
    void textsFollowLanguageAtReadTime();
    void composedTexts();
    void enumerationTexts();
};

void TestSettings::defaultsAreReadWithoutWriting()
{
    AppSettings &s = AppSettings::shared();
    QCOMPARE(s.appLanguage(), AppLanguage::english);
    QCOMPARE(s.audioSource(), AudioSource::systemAudio);
    // No speech layer has said that a German model is installed.
    QCOMPARE(s.transcriptionLanguage(), TranscriptionLanguage::english);
    QVERIFY(s.autoTranscribe());
    QVERIFY(s.autoSummarize());
    QVERIFY(!s.hasCompletedSetup());
    // The storage folder stays unset until storageURL is first asked for.
    QCOMPARE(s.storageDirectory(), QString());
    QVERIFY(!L10n::isGerman());
    // Reading every default left the file without a single key.
    QCOMPARE(storedKeys(), QStringList());
}

void TestSettings::unknownStoredTextsFallBackAndStay_data()
{
    // Each row stores one text that matches no known value: another language, the wrong case, a
    // short code, or an empty text.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("appLanguage other") << u"appLanguage"_s << u"fr"_s;
    QTest::newRow("appLanguage upper case") << u"appLanguage"_s << u"DE"_s;
    QTest::newRow("transcription de") << u"transcriptionLanguage"_s << u"de"_s;
    QTest::newRow("transcription en") << u"transcriptionLanguage"_s << u"en"_s;
    QTest::newRow("audioSource empty") << u"audioSource"_s << QString();
    QTest::newRow("audioSource case") << u"audioSource"_s << u"Microphone"_s;
}

void TestSettings::unknownStoredTextsFallBackAndStay()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    // Stored before AppSettings reads anything in this test.
    storeRaw(key, stored);
    AppSettings &s = AppSettings::shared();
    QCOMPARE(s.appLanguage(), AppLanguage::english);
    // A stored text falls back to German; a language never stored reads as English here.
    QCOMPARE(s.transcriptionLanguage(),
             key == u"transcriptionLanguage"_s ? TranscriptionLanguage::german : TranscriptionLanguage::english);
    QCOMPARE(s.audioSource(), AudioSource::systemAudio);
    const QSettings raw(QSettings::NativeFormat, QSettings::UserScope, u"Vantrell"_s, u"Vantrell"_s);
    // The unknown text is still on disk: the fallback lives only in memory and is never written
    // back.
    QCOMPARE(raw.value(key).toString(), stored);
}

void TestSettings::firstStorageReadCreatesAndStoresDefaultFolder()
{
    AppSettings &s = AppSettings::shared();
    QSignalSpy spy(&s, &AppSettings::changed);
    // The first call makes the default folder, stores it and emits changed once.
    const QString folder = s.storageURL();
    QCOMPARE(folder, documents() + u"/Vantrell"_s);
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(s.storageDirectory(), folder);
    QCOMPARE(spy.count(), 1);

    // A second call finds the folder stored already and emits nothing.
    QCOMPARE(s.storageURL(), folder);
    QCOMPARE(spy.count(), 1);
    // audioDirectory also makes the Recordings subfolder.
    QCOMPARE(s.audioDirectory(), folder + u"/Recordings"_s);
    QVERIFY(QFileInfo(folder + u"/Recordings"_s).isDir());
}

void TestSettings::chosenMissingFolderIsReturnedAndCreatedByAudioDirectory()
{
    AppSettings &s = AppSettings::shared();
    const QString chosen = TestEnvironment::home() + u"/elsewhere/store"_s;
    // storageURL returns a chosen folder as it is without making it; only audioDirectory makes it,
    // parents included.
    s.setStorageDirectory(chosen);
    QCOMPARE(s.storageURL(), chosen);
    QVERIFY(!QFileInfo::exists(chosen));
    QCOMPARE(s.audioDirectory(), chosen + u"/Recordings"_s);
    QVERIFY(QFileInfo(chosen + u"/Recordings"_s).isDir());

    // A folder that cannot be made is still returned, silently.
    QFile blocker(TestEnvironment::home() + u"/file"_s);
    // A plain file named "file" stands where the folder would go, so nothing can be made beneath
    // it.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    s.setStorageDirectory(blocker.fileName());
    // The path is returned without any warning or failure.
    QCOMPARE(s.audioDirectory(), blocker.fileName() + u"/Recordings"_s);
}

void TestSettings::everySetterStoresThenNotifies_data()
{
    // Each row holds a setter, the key it writes and the text expected on disk when changed fires.
    QTest::addColumn<Setter>("set");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("storageDirectory") << Setter([](AppSettings &s) { s.setStorageDirectory(u"/x"_s); })
                                      << u"storageDirectory"_s << QVariant(u"/x"_s);
    // true is already the default, so this row shows that the setter stores and notifies even when
    // the value does not change.
    QTest::newRow("autoTranscribe unchanged")
        << Setter([](AppSettings &s) { s.setAutoTranscribe(true); }) << u"autoTranscribe"_s << QVariant(true);
    QTest::newRow("autoSummarize") << Setter([](AppSettings &s) { s.setAutoSummarize(false); }) << u"autoSummarize"_s
                                   << QVariant(false);
    QTest::newRow("hasCompletedSetup") << Setter([](AppSettings &s) { s.setHasCompletedSetup(true); })
                                       << u"hasCompletedSetup"_s << QVariant(true);
    // Enumerations are stored as their raw texts, for example "de", "both" and "en-US".
    QTest::newRow("appLanguage") << Setter([](AppSettings &s) { s.setAppLanguage(AppLanguage::german); })
                                 << u"appLanguage"_s << QVariant(u"de"_s);
    QTest::newRow("audioSource") << Setter([](AppSettings &s) { s.setAudioSource(AudioSource::both); })
                                 << u"audioSource"_s << QVariant(u"both"_s);
    QTest::newRow("transcriptionLanguage")
        << Setter([](AppSettings &s) { s.setTranscriptionLanguage(TranscriptionLanguage::english); })
        << u"transcriptionLanguage"_s << QVariant(u"en-US"_s);
}

void TestSettings::everySetterStoresThenNotifies()
{
    QFETCH(Setter, set);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    AppSettings &s = AppSettings::shared();
    QVariant seen;
    // The slot reads the key through a separate QSettings when changed fires, so seen proves the
    // value was stored before the signal went out.
    auto c = connect(&s, &AppSettings::changed, this, [&] {
        const QSettings raw(QSettings::NativeFormat, QSettings::UserScope, u"Vantrell"_s, u"Vantrell"_s);
        seen = raw.value(key);
    });
    QSignalSpy spy(&s, &AppSettings::changed);
    set(s);
    // The settings object is shared across tests, so the lambda that captures locals must not stay
    // connected.
    disconnect(c);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(seen.toString(), value.toString());
}

void TestSettings::relativeStorageFolderIsInTheHomeFolder_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("folder");
    const QString home = TestEnvironment::home();
    // Dot segments are resolved, "~" and "~/" expand to home, and an absolute path stays as it is.
    QTest::newRow("relative") << u"Music/Meetings"_s << home + u"/Music/Meetings"_s;
    QTest::newRow("dot and dot dot") << u"./a/../Meetings"_s << home + u"/Meetings"_s;
    QTest::newRow("tilde") << u"~/Meetings"_s << home + u"/Meetings"_s;
    QTest::newRow("tilde alone") << u"~"_s << home;
    QTest::newRow("absolute") << home + u"/x/y"_s << home + u"/x/y"_s;
}

// Never relative to the folder the application was started in: that changes from launch to launch.
void TestSettings::relativeStorageFolderIsInTheHomeFolder()
{
    QFETCH(QString, setting);
    QFETCH(QString, folder);
    QTemporaryDir launchedIn;
    const QString before = QDir::currentPath();
    // The working folder moves to a fresh temporary folder; the guard moves it back so later tests
    // are not affected.
    QVERIFY(QDir::setCurrent(launchedIn.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });

    AppSettings &s = AppSettings::shared();
    s.setStorageDirectory(setting);
    QCOMPARE(s.storageFolder(), folder);
    QCOMPARE(s.storageURL(), folder);
    QCOMPARE(s.audioDirectory(), folder + u"/Recordings"_s);
    QVERIFY(QFileInfo(folder + u"/Recordings"_s).isDir());
    // The setting keeps the text as typed; it is resolved only when read.
    QCOMPARE(s.storageDirectory(), setting);
    // Nothing was made in the working folder.
    QCOMPARE(QDir(launchedIn.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestSettings::readsFromOtherThreads()
{
    // German is set first. A worker then reads 200 texts while the main thread calls the setter
    // 200 times, with i % 2 alternating between false and true, and every read must still give the
    // German text.
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    auto future = QtConcurrent::run([] {
        QStringList seen;
        for (int i = 0; i < 200; ++i)
            seen << L10n::error();
        return seen;
    });
    for (int i = 0; i < 200; ++i)
        AppSettings::shared().setAutoSummarize(i % 2);
    const QStringList seen = future.result();
    QCOMPARE(seen.count(u"Fehler"_s), 200);
}

void TestSettings::outsideChangesReachTheKeptValues_data()
{
    // QSaveFile puts a new file in place of the old one; the other row truncates and rewrites the
    // same file.
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("replaced, as another process saves") << false;
    QTest::newRow("edited in place") << true;
}

void TestSettings::outsideChangesReachTheKeptValues()
{
    QFETCH(bool, inPlace);
    AppSettings &s = AppSettings::shared();
    // A save and reads beforehand, so the file exists and is watched when it changes.
    s.setAutoSummarize(false);
    QCOMPARE(s.appLanguage(), AppLanguage::english);
    QVERIFY(!s.autoSummarize());
    QSignalSpy spy(&s, &AppSettings::changed);

    const QString path =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Vantrell"_s, u"Vantrell"_s).fileName();
    const QByteArray content = "[General]\nappLanguage=de\nautoSummarize=true\n";
    if (inPlace) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    } else {
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        QVERIFY(file.commit());
    }

    // The watcher reports the change asynchronously, so the check waits for it.
    QTRY_VERIFY(L10n::isGerman());
    QVERIFY(s.autoSummarize());
    // One outside write may produce more than one notification.
    QVERIFY(spy.count() >= 1);
    // Other threads read the new values too.
    QVERIFY(QtConcurrent::run([] { return L10n::isGerman(); }).result());

    // A setter afterwards stores its value over the outside one.
    s.setAppLanguage(AppLanguage::english);
    // The setter wrote only its own value: the outside autoSummarize=true is kept.
    QVERIFY(!L10n::isGerman());
    QVERIFY(s.autoSummarize());
}

void TestSettings::onlyASettingsFileIsRead_data()
{
    QTest::addColumn<Odd>("odd");
    QTest::newRow("a pipe") << Odd::pipe;
    QTest::newRow("a folder") << Odd::folder;
    QTest::newRow("larger than a settings file") << Odd::tooLarge;
}

// Found at the first read, anything but a settings file is reported, and the run goes on with
// the defaults, in memory, without waiting on it or replacing it.
void TestSettings::onlyASettingsFileIsRead()
{
    QFETCH(Odd, odd);
    // The settings file of this process, read by earlier versions too.
    QCOMPARE(AppSettings::filePath(),
             QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Vantrell"_s, u"Vantrell"_s).fileName());
    // The odd thing is placed first, and reload makes the next read meet it.
    makeOdd(odd);
    const auto cleanUp = qScopeGuard(&removeOdd);
    AppSettings &s = AppSettings::shared();
    s.reload();
    // The warning comes at the first read after reload, so it is declared here. The pattern fixes
    // the path and the closing words but allows any reason.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(u"^The settings file "_s + QRegularExpression::escape(AppSettings::filePath())
                           + u" .* - this run uses the default settings and leaves the file as it is\\.$"_s));
    QCOMPARE(s.appLanguage(), AppLanguage::english);
    QVERIFY(!s.hasCompletedSetup());
    QCOMPARE(s.storageDirectory(), QString());

    // Changes hold for this run.
    QSignalSpy spy(&s, &AppSettings::changed);
    s.setHasCompletedSetup(true);
    QCOMPARE(spy.count(), 1);
    QVERIFY(s.hasCompletedSetup());
    // The default storage folder is still made and stored in memory, never in the file.
    QCOMPARE(s.storageURL(), documents() + u"/Vantrell"_s);
    QCOMPARE(s.storageDirectory(), documents() + u"/Vantrell"_s);
    // Even after the setters, the odd thing is exactly as it was.
    checkOddKept(odd);
}

void TestSettings::fileCaughtMidRewriteKeepsTheValues_data()
{
    QTest::addColumn<QByteArray>("caught");
    QTest::addColumn<std::optional<Odd>>("odd");
    // An empty file, only the group line, a cut inside a value, or a pipe or oversized file
    // standing there for a moment.
    QTest::newRow("truncated") << QByteArray() << std::optional<Odd>();
    QTest::newRow("only its group") << QByteArray("[General]\n") << std::optional<Odd>();
    QTest::newRow("cut inside a value") << QByteArray("[General]\nappLanguage=en\nstorageDirectory=/st")
                                        << std::optional<Odd>();
    QTest::newRow("a pipe for a moment") << QByteArray() << std::optional(Odd::pipe);
    QTest::newRow("too large for a moment") << QByteArray() << std::optional(Odd::tooLarge);
}

// A settings file rewritten in place reads empty or unreadable for a moment. The values in
// memory stay until it reads whole again, and nothing of it is written meanwhile.
void TestSettings::fileCaughtMidRewriteKeepsTheValues()
{
    QFETCH(QByteArray, caught);
    QFETCH(std::optional<Odd>, odd);
    AppSettings &s = AppSettings::shared();
    const QString store = TestEnvironment::home() + u"/store"_s;
    // These values are saved, so the file holds them before it is caught.
    s.setStorageDirectory(store);
    s.setHasCompletedSetup(true);
    s.setAutoSummarize(false);
    s.setAppLanguage(AppLanguage::german);
    // Read on the main thread: the file is watched from then on.
    QCOMPARE(s.storageDirectory(), store);
    const QString path = AppSettings::filePath();
    // The whole saved text, used to put the file back later.
    const QByteArray whole = readFile(path);
    QSignalSpy changed(&s, &AppSettings::changed);
    const auto cleanUp = qScopeGuard(&removeOdd);
    vantrell::test::CaptureLog log("com.vantrell.app.Settings");

    // Either the odd thing takes the file's place, or the caught bytes are written into the same
    // file.
    if (odd)
        makeOdd(*odd);
    else
        writeFile(path, caught);
    // The settings have looked at the file as it is now: they say they keep their values, or
    // they have lost them.
    QTRY_VERIFY_WITH_TIMEOUT(
        !log.linesStartingWith(u"info: The settings file "_s + path).filter(u"stay as they were"_s).isEmpty()
            || !s.hasCompletedSetup(),
        20000);
    QCOMPARE(s.storageDirectory(), store);
    QVERIFY(s.hasCompletedSetup());
    QVERIFY(!s.autoSummarize());
    QVERIFY(L10n::isGerman());
    // Keeping the values is not a change, so no signal is emitted.
    QCOMPARE(changed.count(), 0);
    if (odd) {
        checkOddKept(*odd);
    } else {
        // The settings did not rewrite the caught bytes on their own.
        QCOMPARE(readFile(path), caught);
        // A setting saved meanwhile stores the kept values with it, never what the file held.
        s.setAutoTranscribe(false);
        const QSettings saved(path, QSettings::IniFormat);
        QCOMPARE(saved.value(u"storageDirectory"_s).toString(), store);
        QCOMPARE(saved.value(u"appLanguage"_s).toString(), u"de"_s);
        QCOMPARE(saved.value(u"autoTranscribe"_s).toString(), u"false"_s);
        QCOMPARE(s.storageDirectory(), store);
        QVERIFY(L10n::isGerman());
    }

    // The whole text is back, one value changed on the way.
    removeOdd();
    // Restores the whole text with autoSummarize flipped; seeing true shows the file is still
    // watched and read after the episode.
    writeFile(path, QByteArray(whole).replace("autoSummarize=false", "autoSummarize=true"));
    QTRY_VERIFY_WITH_TIMEOUT(s.autoSummarize(), 20000);
    QCOMPARE(s.storageDirectory(), store);
    QVERIFY(s.hasCompletedSetup());
    QVERIFY(L10n::isGerman());
    // Reading the restored file did not rewrite it.
    QCOMPARE(readFile(path), QByteArray(whole).replace("autoSummarize=false", "autoSummarize=true"));
}

// Other programs write into the configuration folder all the time: only the settings file is
// watched, also after a save replaced it; while it is missing, its own folder says when it is back.
void TestSettings::watchesOnlyTheSettingsFile()
{
    AppSettings &s = AppSettings::shared();
    s.setAutoTranscribe(false);
    QVERIFY(!s.autoTranscribe());
    const QString path = AppSettings::filePath();
    // The watcher is a child of AppSettings and holds exactly the settings file and no folder.
    auto *watcher = s.findChild<QFileSystemWatcher *>();
    QVERIFY(watcher);
    QCOMPARE(watcher->files(), QStringList{path});
    QCOMPARE(watcher->directories(), QStringList());

    // A save puts a new file at the path; the watch must follow it to the new file.
    QSaveFile replaced(path);
    QVERIFY(replaced.open(QIODevice::WriteOnly));
    replaced.write("[General]\nautoTranscribe=true\n");
    QVERIFY(replaced.commit());
    QTRY_VERIFY(s.autoTranscribe());
    QCOMPARE(watcher->files(), QStringList{path});
    QCOMPARE(watcher->directories(), QStringList());

    // While the file is missing, its folder is watched instead, and the kept value does not
    // change.
    QVERIFY(QFile::remove(path));
    QTRY_COMPARE(watcher->directories(), QStringList{QFileInfo(path).path()});
    QVERIFY(s.autoTranscribe());
    // When the file comes back, its value is read, and the watch returns to the file alone.
    writeFile(path, "[General]\nautoTranscribe=false\n");
    QTRY_VERIFY(!s.autoTranscribe());
    QTRY_COMPARE(watcher->directories(), QStringList());
    QCOMPARE(watcher->files(), QStringList{path});
}

void TestSettings::cutFileIsKeptAndItsLastLineUnused_data()
{
    QTest::addColumn<QByteArray>("end");
    // The settings of the whole lines before the cut.
    QTest::addColumn<QStringList>("used");
    // For example, "autoSummarize=fa" leaves only the group line and appLanguage=de whole, and
    // "/storage-folder" without its line break still loses the storage line. "/storage-folder\n"
    // keeps four settings and drops transcriptionLanguage entirely.
    const QStringList firstThree = {u"appLanguage"_s, u"autoSummarize"_s, u"hasCompletedSetup"_s};
    const QStringList firstFour = firstThree + QStringList{u"storageDirectory"_s};
    QTest::newRow("in the group") << QByteArray("[Gen") << QStringList();
    QTest::newRow("in a Boolean value") << QByteArray("autoSummarize=fa") << QStringList{u"appLanguage"_s};
    QTest::newRow("in a key") << QByteArray("storageDir") << firstThree;
    QTest::newRow("right after the equals sign") << QByteArray("storageDirectory=") << firstThree;
    QTest::newRow("in the storage folder's path") << QByteArray("/storage-fol") << firstThree;
    QTest::newRow("only the last line break missing") << QByteArray("/storage-folder") << firstThree;
    QTest::newRow("in the last value") << QByteArray("transcriptionLanguage=en-") << firstFour;
    QTest::newRow("at a line break: whole") << QByteArray("/storage-folder\n") << firstFour;
}

// A settings file found cut off at the first read (a crash or a full disk while it was saved):
// nothing of its last line is used or saved back, its bytes are kept beside it, and the lines
// before the cut stay the settings. A file cut at a line break reads whole.
void TestSettings::cutFileIsKeptAndItsLastLineUnused()
{
    QFETCH(QByteArray, end);
    QFETCH(QStringList, used);
    const QByteArray cut = cutAfter(end);
    // Only a cut that falls right after a line break counts as whole.
    const bool cutOff = !cut.endsWith('\n');
    const QString path = AppSettings::filePath();
    const QString home = TestEnvironment::home();
    writeCut(cut);
    AppSettings &s = AppSettings::shared();
    s.reload();
    vantrell::test::CaptureLog log("com.vantrell.app.Settings");

    // autoSummarize defaults to true, and the file holds false, so a used line reads as false.
    QCOMPARE(s.appLanguage(), used.contains(u"appLanguage"_s) ? AppLanguage::german : AppLanguage::english);
    QCOMPARE(s.autoSummarize(), !used.contains(u"autoSummarize"_s));
    QCOMPARE(s.hasCompletedSetup(), used.contains(u"hasCompletedSetup"_s));
    // "en-" would read as German; no German model counts as installed here.
    QCOMPARE(s.transcriptionLanguage(), TranscriptionLanguage::english);
    const QString folder = home + u"/storage-folder"_s;
    // Without a whole storage line, storageURL makes and uses the default folder under Documents.
    const QString storage = used.contains(u"storageDirectory"_s) ? folder : documents() + u"/Vantrell"_s;
    QCOMPARE(s.storageURL(), storage);
    QCOMPARE(s.audioDirectory(), storage + u"/Recordings"_s);
    // No folder is made from the first part of a path.
    QCOMPARE(QDir(home).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{used.contains(u"storageDirectory"_s) ? u"storage-folder"_s : u"Documents"_s});

    // The cut is reported once: a second take returns nothing.
    const std::optional<AppSettings::CutFile> told = s.takeCutFile();
    QVERIFY(!s.takeCutFile());
    if (cutOff) {
        // Exactly one copy is kept beside the settings, and it holds the cut bytes unchanged.
        QCOMPARE(besideTheSettings(), QStringList{QFileInfo(keptName()).fileName()});
        QCOMPARE(readFile(keptName()), cut);
        QVERIFY(told);
        QCOMPARE(told->path, path);
        QCOMPARE(told->keptAs, keptName());
        // Exactly one warning names the cut.
        QCOMPARE(log.linesStartingWith(u"warning: The settings file "_s + path + u" ends inside a line"_s).size(), 1);
    } else {
        QCOMPARE(besideTheSettings(), QStringList());
        QVERIFY(!told);
        // A file cut at a line break leads to no warning of any kind.
        QCOMPARE(log.linesStartingWith(u"warning: "_s), QStringList());
    }
    // The file holds the whole lines again, and what was saved since.
    const QByteArray saved = readFile(path);
    // The file is saved again and ends with a line break.
    QVERIFY(saved.endsWith('\n'));
    const QSettings stored(path, QSettings::IniFormat);
    const QHash<QString, QString> whole = {{u"appLanguage"_s, u"de"_s},
                                           {u"autoSummarize"_s, u"false"_s},
                                           {u"hasCompletedSetup"_s, u"true"_s},
                                           {u"storageDirectory"_s, folder},
                                           {u"transcriptionLanguage"_s, u"en-US"_s}};
    // Used keys keep the file's values. An unused storageDirectory holds the default that
    // storageURL stored. Any other unused key is absent: for example, the "in the last value" row
    // saves no transcriptionLanguage.
    for (auto it = whole.cbegin(); it != whole.cend(); ++it) {
        if (used.contains(it.key()))
            QCOMPARE(stored.value(it.key()).toString(), *it);
        else if (it.key() == u"storageDirectory"_s)
            QCOMPARE(stored.value(it.key()).toString(), storage);
        else
            QVERIFY2(!stored.contains(it.key()), qPrintable(it.key()));
    }
}

// A copy kept from an earlier cut stays as it is: the new one takes a name of its own.
void TestSettings::cutFileNeverReplacesAKeptCopy()
{
    QDir().mkpath(QFileInfo(AppSettings::filePath()).path());
    // An earlier kept copy already holds the name this cut would take.
    writeFile(keptName(), "[General]\nappLanguage=d");
    const QByteArray cut = cutAfter("/storage-fol");
    writeCut(cut);
    AppSettings &s = AppSettings::shared();
    s.reload();
    vantrell::test::CaptureLog log("com.vantrell.app.Settings");
    // The appLanguage line is whole, so German is used.
    QVERIFY(L10n::isGerman());
    QCOMPARE(readFile(keptName()), QByteArray("[General]\nappLanguage=d"));
    // The new copy gets "-2" appended, and the earlier copy is unchanged.
    QCOMPARE(readFile(keptName() + u"-2"_s), cut);
    QCOMPARE(s.takeCutFile()->keptAs, keptName() + u"-2"_s);
}

namespace {
// Called in the logging thread at the first message of the settings that contains the text.
QString g_awaitedLine;
// Set by the test, and cleared once it has run.
std::function<void()> g_onAwaitedLine;
QtMessageHandler g_nextHandler = nullptr;

void actOnAwaitedLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // std::exchange clears the callback before calling it, so it runs only once, even though the
    // settings keep logging after it.
    if (context.category && qstrcmp(context.category, "com.vantrell.app.Settings") == 0
        && message.contains(g_awaitedLine) && g_onAwaitedLine)
        std::exchange(g_onAwaitedLine, nullptr)();
    // Every message still reaches the handler that was installed before.
    if (g_nextHandler)
        g_nextHandler(type, context, message);
}
}

// A file found cut off may be in the middle of its writing: written whole while the first read
// waits for it, it is read as it is, and nothing is kept beside it.
void TestSettings::cutFileCompletedWhileWaitedForIsRead()
{
    const QString path = AppSettings::filePath();
    const QByteArray whole = wholeSettings();
    writeCut(cutAfter("/storage-fol"));
    // When the settings log that they are waiting for the cut file, the callback writes the whole
    // file, as a writer finishing its save would.
    g_awaitedLine = u"ends inside a line - it is waited for"_s;
    g_onAwaitedLine = [&] { writeFile(path, whole); };
    g_nextHandler = qInstallMessageHandler(&actOnAwaitedLine);
    // The waiting line is an info message, so info output is switched on for this category.
    QLoggingCategory::setFilterRules(u"com.vantrell.app.Settings.info=true"_s);
    const auto restore = qScopeGuard([] {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(g_nextHandler);
        g_onAwaitedLine = nullptr;
    });
    AppSettings &s = AppSettings::shared();
    s.reload();

    // The storage line was cut in the planted file, so the whole path shows that the file written
    // during the wait was read.
    QCOMPARE(s.storageDirectory(), TestEnvironment::home() + u"/storage-folder"_s);
    // The callback has run, so the waiting line was logged.
    QVERIFY(!g_onAwaitedLine);
    QVERIFY(s.hasCompletedSetup());
    QVERIFY(L10n::isGerman());
    QCOMPARE(readFile(path), whole);
    // Nothing is kept and nothing is reported, because the file was whole when it was read.
    QCOMPARE(besideTheSettings(), QStringList());
    QVERIFY(!s.takeCutFile());
}

void TestSettings::textsFollowLanguageAtReadTime()
{
    // English before any language is set.
    QCOMPARE(L10n::newRecording(), u"New Recording"_s);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QVERIFY(L10n::isGerman());
    QCOMPARE(L10n::newRecording(), u"Neue Aufnahme"_s);
    QCOMPARE(L10n::delete_(), u"Löschen"_s);
    QCOMPARE(L10n::letsGo(), u"Los geht's"_s);
    QCOMPARE(L10n::searchRecordings(), u"Aufnahmen durchsuchen..."_s);
    // These texts read the same in every app language; meetingTitle with an empty date still keeps
    // the space.
    for (auto lang : allAppLanguages) {
        AppSettings::shared().setAppLanguage(lang);
        QCOMPARE(L10n::appName(), u"Vantrell"_s);
        QCOMPARE(L10n::audio(), u"Audio"_s);
        QCOMPARE(L10n::meetingTitle(u""_s), u"Meeting "_s);
        QCOMPARE(L10n::meetingTitle(u"5 Mar"_s), u"Meeting 5 Mar"_s);
    }
}

void TestSettings::composedTexts()
{
    // English texts built from parts, checked whole.
    QCOMPARE(L10n::noTranscriptHint(), u"Click \"Transcribe\" to transcribe the recording."_s);
    QCOMPARE(L10n::noSummaryHint(), u"Click \"Summarize\" to create an AI summary."_s);
    QCOMPARE(L10n::welcomeSubtitle(), u"Record meetings, transcribe\nand summarize them \u2013 with one click."_s);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QCOMPARE(L10n::noTranscriptHint(), u"Klicke auf \"Transkribieren\" um die Aufnahme zu transkribieren."_s);
    QCOMPARE(L10n::noSummaryHint(), u"Klicke auf \"Zusammenfassen\" um eine KI-Zusammenfassung zu erstellen."_s);
    const QString subtitle = L10n::welcomeSubtitle();
    // The German subtitle keeps exactly one line break and the en dash.
    QCOMPARE(subtitle.count(u'\n'), 1);
    QVERIFY(subtitle.startsWith(u"Zeichne Meetings auf, transkribiere\n"_s));
    QVERIFY(subtitle.contains(u'\u2013'));
}

void TestSettings::enumerationTexts()
{
    // Checked while the app language is English: flags and raw values do not depend on it.
    QCOMPARE(flag(AppLanguage::german), u"DE"_s);
    QCOMPARE(rawValue(AppLanguage::english), u"en"_s);
    QCOMPARE(displayName(AudioSource::both), u"Both"_s);
    // Transcription languages are named in their own language, whatever the app language.
    QCOMPARE(displayName(TranscriptionLanguage::german), u"Deutsch"_s);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    // The audio source name follows the app language, but its id does not.
    QCOMPARE(displayName(AudioSource::systemAudio), u"System-Audio"_s);
    QCOMPARE(displayName(TranscriptionLanguage::english), u"English"_s);
    QCOMPARE(id(AudioSource::microphone), u"microphone"_s);
}

VANTRELL_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
