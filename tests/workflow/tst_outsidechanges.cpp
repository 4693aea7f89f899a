// The list file written by others while a window shows it (another copy of the application, a sync
// tool, an editor): the window takes their changes in, and its saves never write over them.
#include "StoredList.h"
#include "TestEnvironment.h"

#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/RecordJson.h"
#include "model/StorageService.h"
#include "workflow/RecorderViewModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::completedRecording;
using vantrell::test::TestEnvironment;
using vantrell::test::titlesOf;

namespace {
QString listPath()
{
    return AppSettings::shared().storageURL() + u"/recordings.json"_s;
}

QByteArray listBytes(const QList<Recording> &list)
{
    return *recordjson::encodeRecordings(list, nullptr);
}

// Written into the list file itself, a piece at a time, as a program that rewrites the file it
// opened does.
void writeListInPlace(const QByteArray &bytes)
{
    QFile file(listPath());
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    const qsizetype third = bytes.size() / 3;
    for (const QByteArray &piece : {bytes.left(third), bytes.mid(third, third), bytes.mid(2 * third)}) {
        QCOMPARE(file.write(piece), piece.size());
        QVERIFY(file.flush());
    }
}

QStringList storedTitles()
{
    return titlesOf(vantrell::test::storedRecordings());
}

const Recording &byTitle(const RecorderViewModel &vm, const QString &title)
{
    for (const Recording &r : vm.recordings()) {
        if (r.title == title)
            return r;
    }
    qFatal("no recording titled %s", qPrintable(title));
}

// Tells when the list file is opened from now on: the window looks at it.
class ReadsOfTheList
{
public:
    ReadsOfTheList()
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(m_fd, QFile::encodeName(listPath()).constData(), IN_OPEN);
    }
    ~ReadsOfTheList() { ::close(m_fd); }
    bool seen()
    {
        alignas(inotify_event) char buffer[4096];
        m_seen = m_seen || ::read(m_fd, buffer, sizeof buffer) > 0;
        return m_seen;
    }

private:
    int m_fd = -1;
    bool m_seen = false;
};
}

class TestOutsideChanges : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnvironment::reset(); }

    void changesOfOthersAreTakenInAndKept_data();
    void changesOfOthersAreTakenInAndKept();
    void aListThatDoesNotReadIsWaitedFor_data();
    void aListThatDoesNotReadIsWaitedFor();
};

void TestOutsideChanges::changesOfOthersAreTakenInAndKept_data()
{
    // How the other program writes the file, and whether the window edits before it has taken the
    // change in (its save then finds the file changed).
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("editFirst");
    QTest::newRow("renamed over, taken in first") << false << false;
    QTest::newRow("written in place, taken in first") << true << false;
    QTest::newRow("renamed over, edited first") << false << true;
    QTest::newRow("written in place, edited first") << true << true;
}

// Another program adds an entry, retitles two, removes one; the window then renames one of those
// it retitled and deletes another. Every change stays: the other program's, and where both
// changed the same entry, the window's. The window says so only when its changes were waiting.
void TestOutsideChanges::changesOfOthersAreTakenInAndKept()
{
    QFETCH(bool, inPlace);
    QFETCH(bool, editFirst);
    const Recording a = completedRecording(u"a"_s, 60), b = completedRecording(u"b"_s, 120),
                    c = completedRecording(u"c"_s, 180), e = completedRecording(u"e"_s, 240);
    QVERIFY(!StorageService::shared().saveRecordings({a, b, c, e}));
    const auto vm = RecorderViewModel::create();
    QCOMPARE(titlesOf(vm->recordings()), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"e"_s}));
    QSignalSpy alerts(vm.get(), &RecorderViewModel::errorMessageChanged);

    Recording aOutside = a, bOutside = b;
    aOutside.title = u"a outside"_s;
    bOutside.title = u"b outside"_s;
    const Recording d = completedRecording(u"d"_s, 0);
    const QByteArray outside = listBytes({d, aOutside, bOutside, c});
    if (inPlace)
        writeListInPlace(outside);
    else
        QVERIFY(vantrell::test::replaceAsAnotherProgram(listPath(), outside));
    if (!editFirst)
        QTRY_COMPARE_WITH_TIMEOUT(titlesOf(vm->recordings()),
                                  (QStringList{u"d"_s, u"a outside"_s, u"b outside"_s, u"c"_s}), 10000);
    vm->renameRecording(*std::find_if(vm->recordings().cbegin(), vm->recordings().cend(),
                                      [&b](const Recording &r) { return r.id == b.id; }),
                        u"b window"_s);
    vm->deleteRecording(byTitle(*vm, u"c"_s));

    const QStringList expected{u"d"_s, u"a outside"_s, u"b window"_s};
    QTRY_COMPARE_WITH_TIMEOUT(storedTitles(), expected, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(titlesOf(vm->recordings()), expected, 10000);
    StorageService::shared().waitForSaves();
    QCOMPARE(storedTitles(), expected);
    if (editFirst) {
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(vm->errorMessage(), std::optional(L10n::listChangedOutsideWhileUnsaved()));
        AppSettings::shared().setAppLanguage(AppLanguage::german);
        QVERIFY(L10n::listChangedOutsideWhileUnsaved().startsWith(u"Ein anderes Programm hat die Liste"_s));
    } else {
        QVERIFY2(alerts.isEmpty(), qPrintable(vm->errorMessage().value_or(QString())));
    }

    // The window's own saves are not taken for another's: a later edit is saved without a word.
    vm->renameRecording(byTitle(*vm, u"d"_s), u"d window"_s);
    QTRY_COMPARE_WITH_TIMEOUT(storedTitles(), (QStringList{u"d window"_s, u"a outside"_s, u"b window"_s}), 10000);
    QCOMPARE(alerts.size(), editFirst ? 1 : 0);
}

void TestOutsideChanges::aListThatDoesNotReadIsWaitedFor_data()
{
    // Whether the other program finishes the file after the window has looked at it half written.
    QTest::addColumn<bool>("finished");
    QTest::newRow("finished after the window looked") << true;
    QTest::newRow("stays cut off") << false;
}

// A program writing the list in place may pause in the middle of it: the window, having read it
// cut off, takes the whole list in once it is done. One that stays cut off is set aside, as an
// unreadable list at the start is, and the window's list is saved in its place.
void TestOutsideChanges::aListThatDoesNotReadIsWaitedFor()
{
    QFETCH(bool, finished);
    const Recording a = completedRecording(u"a"_s, 60), b = completedRecording(u"b"_s, 120);
    QVERIFY(!StorageService::shared().saveRecordings({a, b}));
    const auto vm = RecorderViewModel::create();
    QSignalSpy alerts(vm.get(), &RecorderViewModel::errorMessageChanged);

    const QByteArray outside = listBytes({completedRecording(u"new"_s, 0), a, b});
    const qsizetype cut = outside.size() / 2;
    {
        QFile file(listPath());
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        QCOMPARE(file.write(outside.left(cut)), cut);
    }
    ReadsOfTheList reads;
    QTRY_VERIFY_WITH_TIMEOUT(reads.seen(), 10000);
    const QString folder = AppSettings::shared().storageURL();
    if (finished) {
        QFile file(listPath());
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Append));
        QCOMPARE(file.write(outside.mid(cut)), outside.size() - cut);
        file.close();
        QTRY_COMPARE_WITH_TIMEOUT(titlesOf(vm->recordings()), (QStringList{u"new"_s, u"a"_s, u"b"_s}), 10000);
        QVERIFY(QDir(folder).entryList({u"recordings.json.unreadable-*"_s}).isEmpty());
        QVERIFY(alerts.isEmpty());
        return;
    }
    QVERIFY(alerts.wait(30000));
    const QStringList aside = QDir(folder).entryList({u"recordings.json.unreadable-*"_s});
    QCOMPARE(aside.size(), 1);
    // The alert says what became of both: the window's list was not emptied.
    QCOMPARE(vm->errorMessage(), std::optional(L10n::recordingsSetAsideListKept(folder + u'/' + aside[0])));
    QFile kept(folder + u'/' + aside[0]);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), outside.left(cut));
    QCOMPARE(titlesOf(vm->recordings()), (QStringList{u"a"_s, u"b"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(storedTitles(), (QStringList{u"a"_s, u"b"_s}), 10000);
}

VANTRELL_TEST_MAIN(TestOutsideChanges)
#include "tst_outsidechanges.moc"
