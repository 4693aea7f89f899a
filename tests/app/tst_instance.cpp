// The command line and the one-instance rule, on the real binary where a launch matters.
#include "TestEnvironment.h"
#include "Version.h"
#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"

#include <QApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const QString kBinary = QStringLiteral(VANTRELL_BINARY);

QString storageFolder()
{
    return vantrell::test::TestEnvironment::home() + u"/Documents/Vantrell"_s;
}

bool accepts(const QString &serverPath)
{
    QLocalSocket socket;
    socket.connectToServer(serverPath);
    return socket.waitForConnected(200);
}

// A launch of the application as a desktop would start it, on the offscreen platform and with a
// backend address that refuses at once.
QProcess *launch(QObject *parent, QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
{
    auto *process = new QProcess(parent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"VANTRELL_API_URL"_s, u"http://127.0.0.1:9"_s);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(channels);
    process->start(kBinary, {});
    return process;
}
}

class TestInstance : public QObject
{
    Q_OBJECT

private slots:
    void commandLineAnswersWithoutDisplayOrSoundServer_data();
    void commandLineAnswersWithoutDisplayOrSoundServer();
    void secondClaimAsksTheFirst();
    void activationRaisesTheWindow();
    void launches();
    void quitsDuringTheFirstRead_data();
    void quitsDuringTheFirstRead();
};

void TestInstance::commandLineAnswersWithoutDisplayOrSoundServer_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Patterns each whole output must match.
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // Standard output goes to a device that refuses every write.
    QTest::addColumn<bool>("fullDisk");

    const QString version =
        QRegularExpression::escape(u"Vantrell "_s + QString::fromLatin1(vantrell::appVersion)) + u"\n"_s;
    const QString usage = u"Usage: \\S*vantrell \\[options\\]\n.*-v, --version.*VANTRELL_API_URL.*"_s;
    // The help lists the generic Qt options only when asked for all.
    const QString help = u"(?s)(?!.*--platform)"_s + usage;
    const QString helpAll = u"(?s)(?=.*--platform <)(?=.*--session <)(?=.*--style <)"_s + usage;
    const auto refused = [&](const QString &error) {
        return u"(?s)vantrell: "_s + QRegularExpression::escape(error) + u"\n\n"_s + usage;
    };
    const QString cannotWrite = u"vantrell: cannot write the answer: .+\n"_s;

    QTest::newRow("--version") << QStringList{u"--version"_s} << 0 << version << QString() << false;
    QTest::newRow("-v") << QStringList{u"-v"_s} << 0 << version << QString() << false;
    QTest::newRow("--help") << QStringList{u"--help"_s} << 0 << help << QString() << false;
    QTest::newRow("-h") << QStringList{u"-h"_s} << 0 << help << QString() << false;
    QTest::newRow("--help-all") << QStringList{u"--help-all"_s} << 0 << helpAll << QString() << false;
    // A session manager restarts the application with Qt's own options; they are not refused.
    QTest::newRow("Qt's options") << QStringList{u"-session"_s, u"1a2b_3c"_s, u"-style=fusion"_s, u"--version"_s} << 0
                                  << version << QString() << false;
    QTest::newRow("unknown option") << QStringList{u"--frobnicate"_s} << 2 << QString()
                                    << refused(u"Unknown option 'frobnicate'."_s) << false;
    QTest::newRow("missing value") << QStringList{u"-platform"_s} << 2 << QString()
                                   << refused(u"Missing value after '-platform'."_s) << false;
    QTest::newRow("-- --version") << QStringList{u"--"_s, u"--version"_s} << 2 << QString()
                                  << refused(u"Unexpected argument '--version'."_s) << false;
    QTest::newRow("--version, full disk") << QStringList{u"--version"_s} << 1 << QString() << cannotWrite << true;
    QTest::newRow("--help, full disk") << QStringList{u"--help"_s} << 1 << QString() << cannotWrite << true;
}

void TestInstance::commandLineAnswersWithoutDisplayOrSoundServer()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(bool, fullDisk);
    QTemporaryDir emptyRuntime;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a display Qt's default platform cannot start, and without a runtime folder there is
    // no sound server or session bus: the answer must need none of them.
    for (const QString &name :
         {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"DBUS_SESSION_BUS_ADDRESS"_s})
        env.remove(name);
    env.insert(u"XDG_RUNTIME_DIR"_s, emptyRuntime.path());
    env.insert(u"PULSE_SERVER"_s, u"unix:"_s + emptyRuntime.path() + u"/none"_s);
    process.setProcessEnvironment(env);
    if (fullDisk)
        process.setStandardOutputFile(u"/dev/full"_s);
    process.start(kBinary, arguments);
    QVERIFY(process.waitForFinished(30000));
    const QString stdOut = QString::fromUtf8(process.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, qPrintable(u"exit code %1; stderr: "_s.arg(process.exitCode()) + stdErr));
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(out)).match(stdOut).hasMatch(), qPrintable(stdOut));
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(err)).match(stdErr).hasMatch(), qPrintable(stdErr));
    QVERIFY(!QDir(storageFolder()).exists());
}

void TestInstance::secondClaimAsksTheFirst()
{
    vantrell::test::TestEnvironment::reset();
    QTemporaryDir other;
    SingleInstance first(storageFolder());
    QVERIFY(first.claim());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    SingleInstance second(storageFolder());
    QVERIFY(!second.claim());
    QTRY_COMPARE(asked.count(), 1);

    // Another storage folder is another instance.
    SingleInstance elsewhere(other.path());
    QVERIFY(elsewhere.claim());
    QCOMPARE(asked.count(), 1);
}

void TestInstance::activationRaisesTheWindow()
{
    vantrell::test::TestEnvironment::reset();
    SingleInstance first(storageFolder());
    QVERIFY(first.claim());
    QWidget window;
    AppDelegate::raiseOnActivation(first, window);
    window.showMinimized();
    QVERIFY(window.isMinimized());

    SingleInstance second(storageFolder());
    QVERIFY(!second.claim());
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
}

void TestInstance::launches()
{
    vantrell::test::TestEnvironment::reset();
    const QString server = SingleInstance(storageFolder()).serverPath();

    QProcess *first = launch(this);
    QTRY_VERIFY_WITH_TIMEOUT(accepts(server), 30000);

    QProcess *second = launch(this);
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);

    // A killed instance leaves its lock and socket behind; the next launch takes them over.
    first->kill();
    QVERIFY(first->waitForFinished(30000));
    QVERIFY(QFile::exists(SingleInstance(storageFolder()).lockFilePath()));
    QVERIFY(!accepts(server));
    QProcess *third = launch(this);
    QTRY_VERIFY_WITH_TIMEOUT(accepts(server), 30000);
    QCOMPARE(third->state(), QProcess::Running);

    // The desktop's termination signal quits it normally.
    third->terminate();
    QVERIFY(third->waitForFinished(30000));
    QCOMPARE(third->exitStatus(), QProcess::NormalExit);
    QCOMPARE(third->exitCode(), 0);
}

void TestInstance::quitsDuringTheFirstRead_data()
{
    // Whether the read ends while the application quits, or is still running when it is gone.
    QTest::addColumn<bool>("endsDuringTheQuit");
    QTest::newRow("read still running") << false;
    QTest::newRow("read ends during the quit") << true;
}

void TestInstance::quitsDuringTheFirstRead()
{
    QFETCH(bool, endsDuringTheQuit);
    vantrell::test::TestEnvironment::reset();
    // A recording an earlier process left running: reading the list measures its audio file,
    // here a pipe, so the read waits for as long as the test holds the pipe open.
    const Recording interrupted{.title = u"Interrupted"_s, .audioFileName = u"held.m4a"_s};
    StorageService::shared().saveRecordings({interrupted});
    StorageService::shared().waitForSaves();
    const QByteArray pipe = QFile::encodeName(AppSettings::shared().audioDirectory() + u"/held.m4a"_s);
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);

    QProcess *app = launch(this, QProcess::SeparateChannels);
    // The pipe opens for writing only once the read has opened it for reading.
    int writer = -1;
    QTRY_VERIFY_WITH_TIMEOUT((writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK)) >= 0, 30000);
    app->terminate();
    if (endsDuringTheQuit)
        ::close(writer);
    const bool finished = app->waitForFinished(30000);
    if (!endsDuringTheQuit)
        ::close(writer);
    if (!finished) {
        app->kill();
        app->waitForFinished(30000);
    }
    QVERIFY2(finished, "the application did not end while its list was read");
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 0);
    // Nothing complains: no call into a dead application object, no object ended on a worker.
    // (The offscreen platform's own notes aside.)
    QStringList errors = QString::fromLocal8Bit(app->readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    errors.removeIf([](const QString &line) { return line.startsWith(u"This plugin does not support"_s); });
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestInstance)
#include "tst_instance.moc"
