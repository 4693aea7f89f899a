#include "CaptureStdout.h"
#include "ChangedWhileRead.h"
#include "GatedRenames.h"
#include "SmallFileSystem.h"
#include "StoredList.h"
#include "TestEnvironment.h"

#include "model/AppSettings.h"
#include "model/FileCalls.h"
#include "model/L10n.h"
#include "model/ListLock.h"
#include "model/RecordJson.h"
#include "model/StorageService.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>

#include <QJsonArray>
#include <QJsonDocument>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <semaphore>

#include <limits>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::CaptureStdout;
using vantrell::test::ChangedWhileRead;
using vantrell::test::GatedRenames;
using vantrell::test::SmallFileSystem;
using vantrell::test::TestEnvironment;
using vantrell::test::titlesOf;

namespace {
QString storageFolder()
{
    return AppSettings::shared().storageURL();
}

QString listFile()
{
    return storageFolder() + u"/recordings.json"_s;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Any text the application can hold: UTF-16 code units of every kind, with the characters that
// need escapes, pairs, and surrogates without their partners made likely.
QString arbitraryText(QRandomGenerator &rng)
{
    QString text;
    for (int n = rng.bounded(12); n > 0; --n) {
        switch (rng.bounded(5)) {
        case 0:
            text += QChar(char16_t(rng.bounded(0x80)));
            break;
        case 1:
            text += QChar(char16_t(rng.bounded(0xD800, 0xE000)));
            break;
        case 2: {
            const char32_t c = char32_t(rng.bounded(0x10000, 0x110000));
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
            break;
        }
        default:
            text += QChar(char16_t(rng.bounded(0x10000)));
        }
    }
    return text;
}

// Every field of a recording as text, each text with its code units spelled out, so a
// difference reads even where the text itself cannot be printed.
QStringList fields(const Recording &r)
{
    const auto text = [](const QString &t) {
        QStringList units;
        for (const QChar c : t)
            units << QString::number(c.unicode(), 16);
        return u'<' + units.join(u' ') + u'>';
    };
    const auto optional = [&text](const std::optional<QString> &t) { return t ? text(*t) : u"absent"_s; };
    QStringList out{r.id.toString(),
                    text(r.title),
                    r.date.toUTC().toString(Qt::ISODate),
                    QString::number(r.duration, 'g', 17),
                    text(r.audioFileName),
                    rawValue(r.status),
                    optional(r.summary)};
    for (const TranscriptSegment &seg : r.transcriptSegments)
        out << seg.id.toString() << QString::number(seg.timestamp, 'g', 17) << text(seg.text) << optional(seg.speaker);
    for (const Participant &p : r.participants)
        out << p.id.toString() << text(p.name) << (p.isDetectedByAI ? u"AI"_s : u"user"_s);
    return out;
}

// The store's file calls as they happen, each named by what it does; the one named `failing`
// fails with EIO instead (a close after closing the file).
class RecordedCalls : public FileCalls
{
public:
    QStringList calls;
    QString failing;

    int openAt(int folder, const char *name, int flags, mode_t mode) override
    {
        if (fails(u"create"_s))
            return -1;
        m_file = FileCalls::openAt(folder, name, flags, mode);
        return m_file;
    }
    ssize_t write(int fd, const void *data, size_t size) override
    {
        if (calls.isEmpty() || calls.last() != u"write"_s) {
            if (fails(u"write"_s))
                return -1;
        }
        return FileCalls::write(fd, data, size);
    }
    int fsync(int fd) override
    {
        return fails(fd == m_file ? u"sync file"_s : u"sync folder"_s) ? -1 : FileCalls::fsync(fd);
    }
    int close(int fd) override
    {
        const int result = FileCalls::close(fd);
        return fails(u"close"_s) ? -1 : result;
    }
    int renameAt(int folder, const char *from, const char *to) override
    {
        return fails(u"rename"_s) ? -1 : FileCalls::renameAt(folder, from, to);
    }
    int unlinkAt(int folder, const char *name) override
    {
        calls << u"remove"_s;
        return FileCalls::unlinkAt(folder, name);
    }

private:
    bool fails(const QString &call)
    {
        calls << call;
        if (call != failing)
            return false;
        errno = EIO;
        return true;
    }
    int m_file = -1;
};

Recording sample(const QString &title)
{
    return Recording{.title = title,
                     .date = QDateTime(QDate(2024, 3, 5), QTime(14, 3, 27), Qt::UTC),
                     .duration = 65,
                     .audioFileName = title + u".m4a"_s,
                     .status = RecordingStatus::completed,
                     .transcriptSegments = {TranscriptSegment{.timestamp = 0, .text = u"Hello there"_s},
                                            TranscriptSegment{.timestamp = 62, .text = u"Bye"_s}}};
}
}

// A list long enough that the store reads it in several parts, whoever reads it (more than two
// of the parts it asks for at once even when half of it is gone); `tag` goes into its titles.
QList<Recording> longList(const QString &tag)
{
    QList<Recording> list;
    for (int i = 0; i < 1200; ++i) {
        list << sample(tag + QString::number(i));
        list.last().summary = QString(10000, u's');
    }
    return list;
}

class TestStorage : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnvironment::reset(); }

    void firstStartIsSilentAndEmpty();
    void saveLoadKeepsOrderAndValues();
    void savedFileIsSortedIndentedWithoutAbsentMembers();
    void listChangedWhileReadIsReadAgain_data();
    void listChangedWhileReadIsReadAgain();
    void headOfAListChangedWhileReadIsNone();
    void repeatedIdsGetTheSameNewOnesAtEveryRead();
    void unreadableFileIsSetAsideAndNotOverwritten_data();
    void unreadableFileIsSetAsideAndNotOverwritten();
    void setAsideNeverReplacesAFileAndSaysWhenItStays();
    void nonFiniteNumberFailsSaveAndKeepsOldFile();
    void anyTextRoundTrips_data();
    void anyTextRoundTrips();
    void failedSaveSaysWhy_data();
    void failedSaveSaysWhy();
    void fullDiskKeepsOldFilesAndReports_data();
    void fullDiskKeepsOldFilesAndReports();
    void saveIsDurableAndFailsWhole_data();
    void saveIsDurableAndFailsWhole();
    void backgroundSavesWriteTheNewestInOrder();
    void savedFolderIsToldBeforeTheWaitersWake();
    void savesNeverWriteOverAChangedList();
    void anotherCopysRenameIsWaitedForAndSeen();
    void generatedNamesNeverCollide();
    void exportDocument_data();
    void exportDocument();
    void exportWritesAndReplacesAndReportsFailure();
    void writeFailureTexts_data();
    void writeFailureTexts();
    void storageSize();
};

void TestStorage::firstStartIsSilentAndEmpty()
{
    CaptureStdout out;
    QVERIFY(vantrell::test::storedRecordings().isEmpty());
    writeFile(listFile(), "[]");
    QVERIFY(vantrell::test::storedRecordings().isEmpty());
    QCOMPARE(out.text(), QString());
}

void TestStorage::saveLoadKeepsOrderAndValues()
{
    QList<Recording> list{sample(u"b"_s), sample(u"a"_s)};
    list[0].summary = u"Sum"_s;
    list[1].participants = {Participant{.name = u"Ann"_s, .isDetectedByAI = true}};
    StorageService::shared().saveRecordings(list);
    const QList<Recording> back = vantrell::test::storedRecordings();
    QCOMPARE(back.size(), 2);
    QCOMPARE(back[0].id, list[0].id);
    QCOMPARE(back[1].id, list[1].id);
    QCOMPARE(back[0].summary, list[0].summary);
    QCOMPARE(back[1].participants, list[1].participants);
    QCOMPARE(back[0].transcriptSegments[1].text, u"Bye"_s);
    QCOMPARE(back[0].date, list[0].date);
}

void TestStorage::savedFileIsSortedIndentedWithoutAbsentMembers()
{
    StorageService::shared().saveRecordings({sample(u"x"_s)});
    const QByteArray bytes = readFile(listFile());
    QVERIFY(bytes.contains("\n    {"));
    QVERIFY(!bytes.contains("\"summary\""));
    QVERIFY(!bytes.contains("\"speaker\""));
    QVERIFY(bytes.indexOf("\"audioFileName\"") < bytes.indexOf("\"date\""));
    QVERIFY(bytes.indexOf("\"date\"") < bytes.indexOf("\"duration\""));
    QVERIFY(bytes.contains("\"2024-03-05T14:03:27Z\""));
}

// A list written over in place while it is read (a shell's redirection, an editor saving in place)
// crashes nothing: the list comes as it was, or as it is once written; nothing is written over it,
// and a good list caught half written is never set aside. Only a list that stays unreadable is; one
// that changes at every read is told, and stays as it is.
void TestStorage::listChangedWhileReadIsReadAgain_data()
{
    QTest::addColumn<QString>("change");
    // The titles' tag of the list read; none where none is.
    QTest::addColumn<QString>("read");
    QTest::addColumn<bool>("setAside");
    QTest::newRow("emptied, the same written back") << u"same"_s << u"old "_s << false;
    QTest::newRow("emptied, another list written") << u"other"_s << u"newer "_s << false;
    QTest::newRow("cut to half, written whole later") << u"half, then whole"_s << u"old "_s << false;
    QTest::newRow("another file renamed over it") << u"renamed"_s << u"newer "_s << false;
    QTest::newRow("cut to half for good") << u"half"_s << QString() << true;
    QTest::newRow("written anew at every read") << u"every read"_s << QString() << false;
}

void TestStorage::listChangedWhileReadIsReadAgain()
{
    QFETCH(QString, change);
    QFETCH(QString, read);
    QFETCH(bool, setAside);
    QVERIFY(!StorageService::shared().saveRecordings(longList(u"old "_s)));
    const QByteArray old = readFile(listFile());
    const QByteArray other = *recordjson::encodeRecordings(longList(u"newer "_s), nullptr);
    QVERIFY(old.size() > 10 * 1024 * 1024);
    QByteArray left = change == u"half"_s ? old.first(old.size() / 2) : change == u"other"_s ? other : old;
    std::atomic<bool> changed{true};
    const auto overwrite = [&changed](const QString &path, const QByteArray &bytes) {
        if (!ChangedWhileRead::overwrite(path, bytes))
            changed = false;
    };
    ChangedWhileRead calls([&](int call) {
        if (change == u"every read"_s) {
            left = call % 2 ? old : other;
            overwrite(listFile(), left);
        } else if (change == u"renamed"_s) {
            if (call == 0) {
                overwrite(listFile() + u".new"_s, other);
                if (std::rename(QFile::encodeName(listFile() + u".new"_s).constData(),
                                QFile::encodeName(listFile()).constData())
                    != 0)
                    changed = false;
                left = other;
            }
        } else if (call == 0) {
            overwrite(listFile(), change == u"same"_s ? old : change == u"other"_s ? other : old.first(old.size() / 2));
        } else if (call == 1 && change == u"half, then whole"_s) {
            overwrite(listFile(), old);
        }
    });
    StorageService::setFileCalls(&calls);
    const auto restore = qScopeGuard([] { StorageService::setFileCalls(nullptr); });

    CaptureStdout out;
    const StorageService::Loaded loaded = StorageService::loadRecordingsFrom(storageFolder());
    StorageService::setFileCalls(nullptr);
    QVERIFY(changed);
    if (setAside) {
        QVERIFY(loaded.recordings.isEmpty());
        QVERIFY(loaded.setAsideAs);
        QCOMPARE(readFile(*loaded.setAsideAs), left);
        return;
    }
    QCOMPARE(titlesOf(loaded.recordings), read.isEmpty() ? QStringList() : titlesOf(longList(read)));
    QVERIFY(!loaded.setAsideAs);
    QCOMPARE(QDir(storageFolder()).entryList({u"recordings.json.*"_s}), QStringList());
    QCOMPARE(readFile(listFile()), left);
    if (read.isEmpty()) {
        QVERIFY(loaded.changedWhileRead);
        QCOMPARE(loaded.keptUnreadable, std::optional(listFile()));
        QVERIFY2(out.text().startsWith(u"Failed to load recordings: the file changed while it was read"_s),
                 qPrintable(out.text()));
    } else {
        QVERIFY(!loaded.changedWhileRead);
        QVERIFY(!loaded.keptUnreadable);
        QVERIFY2(out.text().isEmpty(), qPrintable(out.text()));
    }
}

// The head read ahead of a long list is none where the file changes while it is read (the whole
// read takes the list then): it never crashes on a file cut short, nor reads parts of two states.
void TestStorage::headOfAListChangedWhileReadIsNone()
{
    QVERIFY(!StorageService::shared().saveRecordings(longList(u"old "_s)));
    const QByteArray old = readFile(listFile());
    for (const qsizetype length : {qsizetype(0), old.size() / 2, old.size() - 1}) {
        writeFile(listFile(), old);
        std::atomic<bool> changed{true};
        ChangedWhileRead calls([&](int call) {
            if (call == 0)
                changed = ChangedWhileRead::overwrite(listFile(), old.first(length));
        });
        StorageService::setFileCalls(&calls);
        const auto restore = qScopeGuard([] { StorageService::setFileCalls(nullptr); });
        const QList<Recording> head = StorageService::readListHead(*HeldFolder::open(storageFolder(), false), 1100);
        QVERIFY(changed);
        QCOMPARE(head.size(), 0);
    }
}

// Entries that repeat an id (copied by hand) get ids of their own, the same at every read of the
// file: the head shown ahead of the list and the list name each entry alike. A new id is never
// one another entry has, also where an entry has the very id a repeat would get.
void TestStorage::repeatedIdsGetTheSameNewOnesAtEveryRead()
{
    QList<Recording> list = longList(u"entry "_s);
    const QUuid first = list[0].id;
    list[2].id = first;
    list[5].id = first;
    // The id the first repeat would get, taken already.
    list[1].id = QUuid::createUuidV5(first, QByteArray("2"));
    list[1100].id = first;
    QVERIFY(!StorageService::shared().saveRecordings(list));

    const QList<Recording> read = vantrell::test::storedRecordings();
    QCOMPARE(titlesOf(read), titlesOf(list));
    QSet<QUuid> ids;
    for (const Recording &r : read)
        ids.insert(r.id);
    QCOMPARE(ids.size(), read.size());
    QCOMPARE(read[0].id, first);
    QCOMPARE(read[1].id, list[1].id);
    QCOMPARE(read[3].id, list[3].id);
    QVERIFY(read[2].id != first);

    QList<QUuid> again;
    for (const Recording &r : vantrell::test::storedRecordings())
        again << r.id;
    QList<QUuid> once;
    for (const Recording &r : read)
        once << r.id;
    QCOMPARE(again, once);
    const QList<Recording> head = StorageService::readListHead(*HeldFolder::open(storageFolder(), false), 10);
    QCOMPARE(head.size(), 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(head[i].id, read[i].id);
}

void TestStorage::unreadableFileIsSetAsideAndNotOverwritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not json") << QByteArray("{oops");
    QTest::newRow("not a list") << QByteArray("{}");
    QByteArray mixed = *recordjson::encodeRecordings({sample(u"ok"_s), sample(u"bad"_s)}, nullptr);
    mixed.replace(mixed.lastIndexOf("\"completed\""), 11, "\"archived\"");
    QTest::newRow("one bad element") << mixed;
}

void TestStorage::unreadableFileIsSetAsideAndNotOverwritten()
{
    QFETCH(QByteArray, content);
    writeFile(listFile(), content);
    std::optional<QString> setAsideAs;
    {
        CaptureStdout out;
        const StorageService::Loaded loaded = StorageService::loadRecordingsFrom(storageFolder());
        QVERIFY(loaded.recordings.isEmpty());
        setAsideAs = loaded.setAsideAs;
        QVERIFY2(out.text().startsWith(u"Failed to load recordings: "_s), qPrintable(out.text()));
        QCOMPARE(out.text().count(u'\n'), 1);
    }
    StorageService::shared().saveRecordings({sample(u"new"_s)});

    const QStringList aside = QDir(storageFolder()).entryList({u"recordings.json.unreadable-*"_s});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(setAsideAs, std::optional(storageFolder() + u'/' + aside[0]));
    QCOMPARE(readFile(storageFolder() + u'/' + aside[0]), content);
    QCOMPARE(vantrell::test::storedRecordings().size(), 1);
}

// The set-aside name says when the list was last written; a list set aside earlier under that
// name is kept, and one that cannot be moved at all (a read-only folder) is reported as kept.
void TestStorage::setAsideNeverReplacesAFileAndSaysWhenItStays()
{
    SmallFileSystem disk(TestEnvironment::home() + u"/small"_s, 256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    AppSettings::shared().setStorageDirectory(disk.path());
    const QString list = listFile();
    const QString earlier = list + u".unreadable-20240305T140327Z"_s;
    writeFile(earlier, "set aside before");
    writeFile(list, "{oops");
    {
        QFile file(list);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 3, 27), Qt::UTC),
                                 QFileDevice::FileModificationTime));
    }
    CaptureStdout out;
    StorageService::Loaded loaded = StorageService::loadRecordingsFrom(storageFolder());
    QCOMPARE(loaded.setAsideAs, std::optional(earlier + u"-2"_s));
    QVERIFY(!loaded.keptUnreadable);
    QCOMPARE(readFile(earlier), QByteArray("set aside before"));
    QCOMPARE(readFile(earlier + u"-2"_s), QByteArray("{oops"));

    writeFile(list, "{oops");
    QVERIFY(disk.setReadOnly(true));
    loaded = StorageService::loadRecordingsFrom(storageFolder());
    QVERIFY(!loaded.setAsideAs);
    QCOMPARE(loaded.keptUnreadable, std::optional(list));
    QCOMPARE(readFile(list), QByteArray("{oops"));
    QVERIFY(out.text().contains(u"Failed to set the unreadable recordings file aside: "_s + list));
}

void TestStorage::nonFiniteNumberFailsSaveAndKeepsOldFile()
{
    StorageService::shared().saveRecordings({sample(u"old"_s)});
    const QByteArray before = readFile(listFile());
    for (int which = 0; which < 2; ++which) {
        Recording r = sample(u"new"_s);
        if (which == 0)
            r.duration = std::numeric_limits<double>::infinity();
        else
            r.transcriptSegments[1].timestamp = std::numeric_limits<double>::quiet_NaN();
        CaptureStdout out;
        StorageService::shared().saveRecordings({r});
        QVERIFY(out.text().startsWith(u"Failed to save recordings: "_s));
        QCOMPARE(readFile(listFile()), before);
    }
}

// Whatever a title, a name or a transcript holds is written in a form the store reads back as
// the same text, in a short list and in a long one, which is read in pieces on several threads.
// VANTRELL_TEST_SEED replays another seed.
void TestStorage::anyTextRoundTrips_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("short list") << 60;
    QTest::newRow("long list") << 4000;
}

void TestStorage::anyTextRoundTrips()
{
    QFETCH(int, count);
    const quint32 seed = qEnvironmentVariableIsSet("VANTRELL_TEST_SEED")
        ? quint32(qEnvironmentVariableIntValue("VANTRELL_TEST_SEED"))
        : 28u;
    QRandomGenerator rng(seed);
    constexpr RecordingStatus statuses[] = {RecordingStatus::recording, RecordingStatus::transcribing,
                                            RecordingStatus::summarizing, RecordingStatus::completed,
                                            RecordingStatus::failed};
    QList<Recording> list;
    for (int i = 0; i < count; ++i) {
        Recording r{.title = arbitraryText(rng),
                    .date = QDateTime::fromSecsSinceEpoch(rng.bounded(qint64(0), qint64(4000000000)), Qt::UTC),
                    .duration = rng.generateDouble() * 7200,
                    .audioFileName = arbitraryText(rng),
                    .status = statuses[rng.bounded(5)]};
        if (rng.bounded(2))
            r.summary = arbitraryText(rng);
        for (int n = rng.bounded(4); n > 0; --n) {
            r.transcriptSegments.append(
                TranscriptSegment{.timestamp = rng.generateDouble() * 7200,
                                  .text = arbitraryText(rng),
                                  .speaker = rng.bounded(2) ? std::optional(arbitraryText(rng)) : std::nullopt});
        }
        for (int n = rng.bounded(3); n > 0; --n)
            r.participants.append(Participant{.name = arbitraryText(rng), .isDetectedByAI = rng.bounded(2) == 1});
        list.append(r);
    }

    QVERIFY(!StorageService::shared().saveRecordings(list));
    if (count > 1000)
        QVERIFY(QFileInfo(listFile()).size() > 1024 * 1024);
    const StorageService::Loaded back = StorageService::loadRecordingsFrom(storageFolder());
    QVERIFY2(!back.setAsideAs, qPrintable(u"seed %1: the list was set aside"_s.arg(seed)));
    QCOMPARE(back.recordings.size(), list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QStringList written = fields(list[i]);
        const QStringList read = fields(back.recordings[i]);
        QVERIFY2(read == written,
                 qPrintable(u"seed %1, recording %2:\n%3\n%4"_s.arg(seed).arg(i).arg(written.join(u" | "_s),
                                                                                     read.join(u" | "_s))));
    }
}

// A failed save returns, and prints, why: the cause the window names in the interface language,
// with the system's own text.
void TestStorage::failedSaveSaysWhy_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("cause");
    QTest::newRow("folder missing") << false << int(SaveError::Cause::folderMissing);
    QTest::newRow("read-only folder") << true << int(SaveError::Cause::notPermitted);
}

void TestStorage::failedSaveSaysWhy()
{
    QFETCH(bool, readOnly);
    QFETCH(int, cause);
    QString folder = TestEnvironment::home() + u"/gone/deeper"_s;
    // A read-only file system stops root as well as anyone else.
    std::optional<SmallFileSystem> disk;
    if (readOnly) {
        disk.emplace(TestEnvironment::home() + u"/small"_s, 256 * 1024);
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->problem()));
        folder = disk->path();
        QVERIFY(disk->setReadOnly(true));
    }
    AppSettings::shared().setStorageDirectory(folder);
    CaptureStdout out;
    const std::optional<SaveError> failure = StorageService::shared().saveRecordings({sample(u"x"_s)});
    QVERIFY(out.text().startsWith(u"Failed to save recordings: "_s));
    QVERIFY(failure);
    QCOMPARE(int(failure->cause()), cause);
    QVERIFY(out.text().contains(failure->detail()));
    const QString english = failure->description();
    QVERIFY2(english.startsWith(u"Your recordings could not be saved. "_s), qPrintable(english));
    QVERIFY(english.contains(u'"' + folder + u'"'));
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    const QString german = failure->description();
    QVERIFY2(german.startsWith(u"Deine Aufnahmen konnten nicht gespeichert werden. "_s), qPrintable(german));
    QVERIFY(german.contains(readOnly ? u"keine Berechtigung"_s : u"existiert nicht"_s));
    QVERIFY(!QFile::exists(folder + u"/recordings.json"_s));
}

// On a full file system the list file and an exported file keep their old bytes, the save says
// why and leaves no temporary file behind: whether a write fails part way or only when the
// written text leaves Qt's buffer.
void TestStorage::fullDiskKeepsOldFilesAndReports_data()
{
    QTest::addColumn<qint64>("leaveFree");
    QTest::addColumn<int>("textSize");
    QTest::newRow("fails part way") << qint64(16 * 1024) << 100000;
    QTest::newRow("fails in the buffer") << qint64(0) << 2000;
}

void TestStorage::fullDiskKeepsOldFilesAndReports()
{
    QFETCH(qint64, leaveFree);
    QFETCH(int, textSize);
    SmallFileSystem disk(TestEnvironment::home() + u"/small"_s, 256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    AppSettings::shared().setStorageDirectory(disk.path());
    StorageService::shared().saveRecordings({sample(u"old"_s)});
    const QByteArray before = readFile(listFile());
    const QString exported = disk.path() + u"/out.md"_s;
    writeFile(exported, "the export of yesterday");
    const QStringList files = QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    Recording large = sample(u"large"_s);
    large.summary = QString(textSize, u'x');
    disk.fill(leaveFree);

    const auto saveFails = [&](const std::function<std::optional<SaveError>()> &save) {
        CaptureStdout out;
        const std::optional<SaveError> failure = save();
        QVERIFY2(out.text().startsWith(u"Failed to save recordings: No space left on device"_s),
                 qPrintable(out.text()));
        QVERIFY(failure);
        QCOMPARE(failure->cause(), SaveError::Cause::diskFull);
        QCOMPARE(failure->description(), L10n::recordingsNotSaved(L10n::noSpaceLeft()));
        QCOMPARE(readFile(listFile()), before);
    };
    saveFails([&] { return StorageService::shared().saveRecordings({large}); });
    saveFails([&] {
        // The writer thread tells how the save ended.
        std::optional<SaveError> told;
        StorageService::shared().saveRecordingsInBackground(
            {large}, storageFolder(), [&told](const std::optional<SaveError> &failure) { told = failure; });
        StorageService::shared().waitForSaves();
        return told;
    });
    try {
        StorageService::shared().exportTranscript(large, exported);
        QFAIL("the export reported success");
    } catch (const FileWriteError &e) {
        QCOMPARE(e.errorNumber(), ENOSPC);
        QCOMPARE(e.description(), u"The file could not be written: There is no space left on the disk."_s);
        AppSettings::shared().setAppLanguage(AppLanguage::german);
        QCOMPARE(e.description(),
                 u"Die Datei konnte nicht geschrieben werden: Auf dem Datenträger ist kein Platz mehr."_s);
        AppSettings::shared().setAppLanguage(AppLanguage::english);
    }
    QCOMPARE(readFile(exported), QByteArray("the export of yesterday"));
    QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files);
}

// The list is replaced as every durable save does it: a temporary file written whole and synced,
// renamed over the old one, then the folder synced so the rename itself survives a power cut.
// A failure before the rename leaves the old list as it was and no temporary file behind.
void TestStorage::saveIsDurableAndFailsWhole_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("replaced");
    const QStringList all{u"create"_s, u"write"_s, u"sync file"_s, u"close"_s, u"rename"_s, u"sync folder"_s};
    QTest::newRow("nothing fails") << QString() << all << true;
    QTest::newRow("create") << u"create"_s << QStringList{u"create"_s} << false;
    QTest::newRow("write") << u"write"_s << QStringList{u"create"_s, u"write"_s, u"close"_s, u"remove"_s} << false;
    QTest::newRow("sync file") << u"sync file"_s << all.mid(0, 4) + QStringList{u"remove"_s} << false;
    QTest::newRow("close") << u"close"_s << all.mid(0, 4) + QStringList{u"remove"_s} << false;
    QTest::newRow("rename") << u"rename"_s << all.mid(0, 5) + QStringList{u"remove"_s} << false;
    // The new list is in place by then, but not known to be on the disk: the save says so.
    QTest::newRow("sync folder") << u"sync folder"_s << all << true;
}

void TestStorage::saveIsDurableAndFailsWhole()
{
    QFETCH(QString, failing);
    QFETCH(QStringList, calls);
    QFETCH(bool, replaced);
    QVERIFY(!StorageService::shared().saveRecordings({sample(u"old"_s)}));
    const QByteArray before = readFile(listFile());
    // The list keeps access rights of its own.
    QVERIFY(QFile::setPermissions(listFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QFile::Permissions rights = QFile::permissions(listFile());
    const QStringList files = QDir(storageFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    RecordedCalls recorded;
    recorded.failing = failing;
    StorageService::setFileCalls(&recorded);
    std::optional<SaveError> failure;
    {
        CaptureStdout out;
        failure = StorageService::shared().saveRecordings({sample(u"new"_s), sample(u"newer"_s)});
    }
    StorageService::setFileCalls(nullptr);

    QCOMPARE(recorded.calls, calls);
    QCOMPARE(bool(failure), !failing.isEmpty());
    if (failure)
        QVERIFY2(failure->detail() == qt_error_string(EIO), qPrintable(failure->detail()));
    QCOMPARE(QDir(storageFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);
    if (replaced) {
        QCOMPARE(vantrell::test::storedRecordings().size(), 2);
        QCOMPARE(QFile::permissions(listFile()), rights);
    } else {
        QCOMPARE(readFile(listFile()), before);
    }
}

// Saves handed to the writer thread land in the order given, the newest last; a load or a save
// of the caller's own waits for them.
void TestStorage::backgroundSavesWriteTheNewestInOrder()
{
    QList<Recording> list;
    for (int i = 0; i < 30; ++i) {
        list.append(sample(QString::number(i)));
        StorageService::shared().saveRecordingsInBackground(list);
    }
    QCOMPARE(vantrell::test::storedRecordings().size(), 30);

    StorageService::shared().saveRecordingsInBackground(list.mid(0, 3));
    StorageService::shared().saveRecordings(list.mid(0, 5));
    QCOMPARE(vantrell::test::storedRecordings().size(), 5);

    // A save queued for the old storage folder still goes there.
    const QString first = storageFolder();
    StorageService::shared().saveRecordingsInBackground(list.mid(0, 7));
    AppSettings::shared().setStorageDirectory(TestEnvironment::home() + u"/second"_s);
    QDir().mkpath(storageFolder());
    StorageService::shared().saveRecordingsInBackground(list.mid(0, 2));
    StorageService::shared().waitForSaves();
    QCOMPARE(StorageService::loadRecordingsFrom(first).recordings.size(), 7);
    QCOMPARE(vantrell::test::storedRecordings().size(), 2);
}

// Whoever hears that a folder is saved hears it before the store says the saves are done: while
// one of them is still being told (held here, with the writer thread), the folder counts as being
// saved, a new listener waits its turn, and waitForSaves() returns only after all were told.
void TestStorage::savedFolderIsToldBeforeTheWaitersWake()
{
    StorageService &store = StorageService::shared();
    const std::optional<FolderIdentity> folder = HeldFolder::identityOf(storageFolder());
    QVERIFY(folder);
    GatedRenames gate;
    StorageService::setFileCalls(&gate);
    std::binary_semaphore told(0);
    std::counting_semaphore<2> letGo(0);
    std::atomic<bool> firstDone = false, laterTold = false;
    const auto restore = qScopeGuard([&] {
        gate.open();
        letGo.release();
        store.waitForSaves();
        StorageService::setFileCalls(nullptr);
    });
    store.saveRecordingsInBackground({sample(u"a"_s)});
    QVERIFY(gate.waitUntilReached());
    store.whenSaved(*folder, [&] {
        told.release();
        letGo.acquire();
        firstDone = true;
    });
    gate.open();
    QVERIFY(told.try_acquire_for(std::chrono::seconds(30)));

    store.whenSaved(*folder, [&] { laterTold = true; });
    const bool toldAtOnce = laterTold;
    letGo.release();
    store.waitForSaves();
    QVERIFY2(!toldAtOnce, "the folder counted as saved while its listeners were still being told");
    QVERIFY(firstDone);
    QVERIFY(laterTold);
    QCOMPARE(vantrell::test::storedRecordings().size(), 1);
}

namespace {
// A save into the held folder that checks the file against `known`; how it ended.
std::optional<SaveError> checkedSave(const QList<Recording> &list, const std::shared_ptr<const HeldFolder> &folder,
                                     const std::shared_ptr<KnownStamp> &known)
{
    std::optional<SaveError> told;
    StorageService::shared().saveRecordingsInBackground(
        list, folder, [&told](const std::optional<SaveError> &failure) { told = failure; }, known);
    StorageService::shared().waitForSaves();
    return told;
}

std::optional<ListStamp> stampOfList(const HeldFolder &folder)
{
    return ListStamp::ofFile(folder.fd(), "recordings.json");
}

}

// A save that knows which state of the file its list holds replaces the file only while it is
// still in that state, and then knows the file it wrote; a file changed since by another program,
// renamed over or written in place, stays as that program left it.
void TestStorage::savesNeverWriteOverAChangedList()
{
    QVERIFY(!StorageService::shared().saveRecordings({sample(u"read"_s)}));
    const std::shared_ptr<const HeldFolder> folder = HeldFolder::open(storageFolder());
    const auto known = std::make_shared<KnownStamp>();
    known->set(stampOfList(*folder));

    QVERIFY(!checkedSave({sample(u"ours"_s)}, folder, known));
    QCOMPARE(vantrell::test::storedRecordings().first().title, u"ours"_s);
    QCOMPARE(known->get(), stampOfList(*folder));

    const std::optional<ListStamp> ours = known->get();
    const QByteArray renamedOver = *recordjson::encodeRecordings({sample(u"renamed over"_s)}, nullptr);
    QVERIFY(vantrell::test::replaceAsAnotherProgram(listFile(), renamedOver));
    std::optional<SaveError> refused = checkedSave({sample(u"ours again"_s)}, folder, known);
    QVERIFY(refused);
    QCOMPARE(refused->cause(), SaveError::Cause::changedOutside);
    QCOMPARE(readFile(listFile()), renamedOver);
    QCOMPARE(known->get(), ours);
    QCOMPARE(QDir(storageFolder()).entryList(QDir::Files), QStringList{u"recordings.json"_s});

    // Taken in, then changed in place.
    known->set(stampOfList(*folder));
    const QByteArray inPlace = *recordjson::encodeRecordings({sample(u"in place"_s), sample(u"more"_s)}, nullptr);
    {
        QFile file(listFile());
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(inPlace);
    }
    refused = checkedSave({sample(u"ours again"_s)}, folder, known);
    QVERIFY(refused);
    QCOMPARE(refused->cause(), SaveError::Cause::changedOutside);
    QCOMPARE(readFile(listFile()), inPlace);

    // A list that is gone is no change to keep: the save puts its own there.
    QVERIFY(QFile::remove(listFile()));
    QVERIFY(!checkedSave({sample(u"in its place"_s)}, folder, known));
    QCOMPARE(vantrell::test::storedRecordings().first().title, u"in its place"_s);
    QCOMPARE(known->get(), stampOfList(*folder));
}

// Another copy holds the list's lock while it puts its own list in place: the writer waits for
// it with its list written beside, then finds the file changed and leaves it.
void TestStorage::anotherCopysRenameIsWaitedForAndSeen()
{
    QVERIFY(!StorageService::shared().saveRecordings({sample(u"read"_s)}));
    const std::shared_ptr<const HeldFolder> folder = HeldFolder::open(storageFolder());
    const auto known = std::make_shared<KnownStamp>();
    known->set(stampOfList(*folder));
    const QByteArray theirs = *recordjson::encodeRecordings({sample(u"theirs"_s)}, nullptr);

    std::optional<SaveError> told;
    std::atomic<bool> done = false;
    {
        const ListLock otherCopy(folder->fd(), "recordings.json");
        QVERIFY(otherCopy.isHeld());
        StorageService::shared().saveRecordingsInBackground(
            {sample(u"ours"_s)}, folder,
            [&](const std::optional<SaveError> &failure) {
                told = failure;
                done = true;
            },
            known);
        // The writer's list waits beside the file for the lock.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(storageFolder()).entryList({u"recordings.json.*"_s}, QDir::Files).size(), 1,
                                  10000);
        QVERIFY(!done);
        QVERIFY(vantrell::test::replaceAsAnotherProgram(listFile(), theirs));
    }
    StorageService::shared().waitForSaves();
    QVERIFY(told);
    QCOMPARE(told->cause(), SaveError::Cause::changedOutside);
    QCOMPARE(readFile(listFile()), theirs);
    QCOMPARE(QDir(storageFolder()).entryList(QDir::Files), QStringList{u"recordings.json"_s});
}

void TestStorage::generatedNamesNeverCollide()
{
    const QString folder = AppSettings::shared().audioDirectory();
    const QString first = StorageService::generateAudioFileName(folder);
    QVERIFY(QRegularExpression(u"^meeting_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}(_\\d+)?\\.m4a$"_s)
                .match(first)
                .hasMatch());
    // Take the name of this second and the next, so the test holds across a second boundary.
    QStringList taken;
    for (int i = 0; i < 3; ++i) {
        const QString name = StorageService::generateAudioFileName(folder);
        QVERIFY2(!taken.contains(name), qPrintable(name));
        writeFile(folder + u'/' + name, "x");
        taken << name;
    }
    const auto withSuffix = std::count_if(taken.begin(), taken.end(), [](const QString &n) {
        return n.endsWith(u"_2.m4a"_s) || n.endsWith(u"_3.m4a"_s);
    });
    QVERIFY(withSuffix >= 1);
}

void TestStorage::exportDocument_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("withParticipants");
    QTest::addColumn<std::optional<QString>>("summary");
    QTest::addColumn<bool>("withSegments");
    QTest::addColumn<QString>("expected");

    const QString date = sample(u""_s).formattedDate();
    const QString en = u"# T\nDate: "_s + date + u"\nDuration: 01:05\n"_s;
    const QString de = u"# T\nDatum: "_s + date + u"\nDauer: 01:05\n"_s;
    const QString lines = u"[00:00] Hello there\n[01:02] Bye"_s;
    const int E = int(AppLanguage::english), G = int(AppLanguage::german);
    QTest::newRow("en plain") << E << false << std::optional<QString>() << true
                              << en + u"\n## Transcript\n\n"_s + lines;
    QTest::newRow("en all") << E << true << std::optional<QString>(u"S *x*"_s) << true
                            << en + u"Participants: Ann, Bo\n\n## Transcript\n\n"_s + lines
            + u"\n\n## Summary\n\nS *x*"_s;
    QTest::newRow("de all") << G << true << std::optional<QString>(u"S"_s) << true
                            << de + u"Teilnehmer: Ann, Bo\n\n## Transkript\n\n"_s + lines
            + u"\n\n## Zusammenfassung\n\nS"_s;
    QTest::newRow("de plain") << G << false << std::optional<QString>() << true
                              << de + u"\n## Transkript\n\n"_s + lines;
    QTest::newRow("empty summary") << E << false << std::optional<QString>(u""_s) << true
                                   << en + u"\n## Transcript\n\n"_s + lines + u"\n\n## Summary\n\n"_s;
    QTest::newRow("no segments") << E << false << std::optional<QString>() << false << en + u"\n## Transcript\n\n"_s;
    QTest::newRow("no segments, summary")
        << E << false << std::optional<QString>(u"S"_s) << false << en + u"\n## Transcript\n\n\n\n## Summary\n\nS"_s;
}

void TestStorage::exportDocument()
{
    QFETCH(int, language);
    QFETCH(bool, withParticipants);
    QFETCH(std::optional<QString>, summary);
    QFETCH(bool, withSegments);
    QFETCH(QString, expected);

    Recording r = sample(u"T"_s);
    r.summary = summary;
    if (withParticipants)
        r.participants = {Participant{.name = u"Ann"_s, .isDetectedByAI = true}, Participant{.name = u"Bo"_s}};
    if (!withSegments)
        r.transcriptSegments.clear();
    QCOMPARE(StorageService::markdownDocument(r, AppLanguage(language)), expected);
}

void TestStorage::exportWritesAndReplacesAndReportsFailure()
{
    const QString path = TestEnvironment::home() + u"/out.md"_s;
    writeFile(path, QByteArray(5000, 'z'));
    Recording r = sample(u""_s);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    StorageService::shared().exportTranscript(r, path);
    const QByteArray bytes = readFile(path);
    QVERIFY(bytes.startsWith("# \nDatum: "));
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(QString::fromUtf8(bytes), StorageService::markdownDocument(r, AppLanguage::german));

    try {
        StorageService::shared().exportTranscript(r, TestEnvironment::home() + u"/no/such/x.md"_s);
        QFAIL("the export reported success");
    } catch (const FileWriteError &e) {
        QCOMPARE(e.errorNumber(), ENOENT);
        QCOMPARE(e.description(),
                 u"Die Datei konnte nicht geschrieben werden: Der Ordner oder die Datei existiert nicht."_s);
    }
}

// What the system refused, in the interface language; an error without a text of ours shows
// the system's own words.
void TestStorage::writeFailureTexts_data()
{
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    QTest::newRow("no space") << ENOSPC << u"There is no space left on the disk."_s
                              << u"Auf dem Datenträger ist kein Platz mehr."_s;
    QTest::newRow("quota") << EDQUOT << u"There is no space left on the disk."_s
                           << u"Auf dem Datenträger ist kein Platz mehr."_s;
    QTest::newRow("no permission") << EACCES << u"Access was denied."_s << u"Der Zugriff wurde verweigert."_s;
    QTest::newRow("not permitted") << EPERM << u"Access was denied."_s << u"Der Zugriff wurde verweigert."_s;
    QTest::newRow("read-only") << EROFS << u"The disk is read-only."_s << u"Der Datenträger ist schreibgeschützt."_s;
    QTest::newRow("missing folder") << ENOENT << u"The folder or the file does not exist."_s
                                    << u"Der Ordner oder die Datei existiert nicht."_s;
    QTest::newRow("other") << EIO << u"Input/output error"_s << u"Input/output error"_s;
    QTest::newRow("no number") << 0 << u"Input/output error"_s << u"Input/output error"_s;
}

void TestStorage::writeFailureTexts()
{
    QFETCH(int, errorNumber);
    QFETCH(QString, english);
    QFETCH(QString, german);
    // Made in one language, read in the other.
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    const FileWriteError error(u"Input/output error"_s, errorNumber);
    AppSettings::shared().setAppLanguage(AppLanguage::english);
    QCOMPARE(error.description(), u"The file could not be written: "_s + english);
    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QCOMPARE(error.description(), u"Die Datei konnte nicht geschrieben werden: "_s + german);
}

void TestStorage::storageSize()
{
    const QString store = TestEnvironment::home() + u"/store"_s;
    QCOMPARE(StorageService::folderSizeFormatted(TestEnvironment::home() + u"/missing"_s), u"0 MB"_s);

    QDir().mkpath(store);
    const QString empty = StorageService::folderSizeFormatted(store);
    QCOMPARE(empty, QLocale::system().formattedDataSize(0, 1, QLocale::DataSizeSIFormat));

    QDir().mkpath(StorageService::audioFolderOf(store));
    writeFile(StorageService::audioFolderOf(store) + u"/a.m4a"_s, QByteArray(1500000, 'a'));
    writeFile(store + u"/.hidden"_s, QByteArray(500000, 'h'));
    QCOMPARE(StorageService::folderSizeFormatted(store),
             QLocale::system().formattedDataSize(2000000, 1, QLocale::DataSizeSIFormat));
}

VANTRELL_TEST_MAIN(TestStorage)
#include "tst_storage.moc"
