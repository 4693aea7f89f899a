// Two copies of the application on one storage folder, each in a process of its own that differs
// only in its runtime folder (another login, a folder shared between computers), so neither knows
// of the other: whatever each does, the list holds it, and each window shows what both did.
#include "StoredList.h"
#include "TestEnvironment.h"

#include "model/AppSettings.h"
#include "model/StorageService.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::TestEnvironment;

namespace {
// A copy driven line by line (tests/workflow/library_child.cpp).
class Copy
{
public:
    explicit Copy(const QString &runtimeFolder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The test's sound server and session bus, named outright: the runtime folder no longer
        // leads to them.
        const QString runtime = env.value(u"XDG_RUNTIME_DIR"_s);
        if (!env.contains(u"PULSE_SERVER"_s))
            env.insert(u"PULSE_SERVER"_s, u"unix:"_s + runtime + u"/pulse/native"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtimeFolder);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(LIBRARY_CHILD), {});
    }
    ~Copy()
    {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }
    // The next line the copy answers with.
    QString answer()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60000))
                return u"no answer"_s;
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QString ask(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        return answer();
    }

private:
    QProcess m_process;
};

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

QStringList storedIds()
{
    QStringList ids;
    for (const Recording &r : vantrell::test::storedRecordings())
        ids << idText(r.id);
    ids.sort();
    return ids;
}
}

class TestTwoCopies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eachKeepsWhatTheOtherDid();
};

void TestTwoCopies::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
}

// The first records while the second deletes an entry: the list ends with the new recording and
// without the deleted one, the deleted one's audio gone and the new one's there, and both windows
// show that.
void TestTwoCopies::eachKeepsWhatTheOtherDid()
{
    AppSettings::shared().setAutoTranscribe(false);
    const Recording kept{
        .title = u"kept"_s, .duration = 30, .audioFileName = u"kept.m4a"_s, .status = RecordingStatus::completed};
    const Recording deleted{
        .title = u"deleted"_s, .duration = 30, .audioFileName = u"deleted.m4a"_s, .status = RecordingStatus::completed};
    QVERIFY(!StorageService::shared().saveRecordings({kept, deleted}));
    for (const Recording &r : {kept, deleted}) {
        QFile audio(*vantrell::test::storedAudioFile(r));
        QVERIFY(audio.open(QIODevice::WriteOnly));
        audio.write("aac");
    }

    QTemporaryDir firstRuntime, secondRuntime;
    Copy first(firstRuntime.path());
    Copy second(secondRuntime.path());
    QCOMPARE(first.answer(), u"ready"_s);
    QCOMPARE(second.answer(), u"ready"_s);

    const QString started = first.ask(u"start"_s);
    QVERIFY2(started.startsWith(u"recording "_s), qPrintable(started));
    const QString made = started.mid(started.indexOf(u' ') + 1);
    QCOMPARE(second.ask(u"delete "_s + idText(deleted.id)), u"deleted"_s);
    QCOMPARE(first.ask(u"stop"_s), u"stopped"_s);

    const QString both = made + u' ' + idText(kept.id);
    QCOMPARE(first.ask(u"shows "_s + both), u"shows"_s);
    QCOMPARE(second.ask(u"shows "_s + both), u"shows"_s);
    // The copies may still be saving what they took in from each other: the list settles on
    // what both did.
    QStringList expected{made, idText(kept.id)};
    expected.sort();
    const auto recorded = [&made] {
        const QList<Recording> stored = vantrell::test::storedRecordings();
        const auto it =
            std::find_if(stored.cbegin(), stored.cend(), [&made](const Recording &r) { return idText(r.id) == made; });
        return it == stored.cend() ? std::optional<Recording>() : std::optional(*it);
    };
    QTRY_VERIFY_WITH_TIMEOUT(storedIds() == expected && recorded()->status == RecordingStatus::completed, 30000);
    QVERIFY(!QFile::exists(*vantrell::test::storedAudioFile(deleted)));
    QVERIFY(QFile::exists(*vantrell::test::storedAudioFile(*recorded())));
}

VANTRELL_TEST_MAIN(TestTwoCopies)
#include "tst_twocopies.moc"
