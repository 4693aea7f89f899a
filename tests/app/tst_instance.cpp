// The command line and the one-instance rule, on the real binary where a launch matters.
#include "TestEnvironment.h"
#include "Version.h"
#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "model/AppSettings.h"
#include "model/FileCalls.h"
#include "model/L10n.h"
#include "model/StorageService.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <condition_variable>
#include <cstdio>
#include <mutex>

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
// backend address that refuses at once, started in the given folder (the test's own by default).
QProcess *launch(QObject *parent, QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel,
                 const QString &workingDirectory = {}, const QString &configHome = {})
{
    auto *process = new QProcess(parent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!configHome.isEmpty())
        env.insert(u"XDG_CONFIG_HOME"_s, configHome);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"VANTRELL_API_URL"_s, u"http://127.0.0.1:9"_s);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(channels);
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);
    process->start(kBinary, {});
    return process;
}

// The running copy on that storage folder answers launches.
bool runsOn(const QString &folder)
{
    return accepts(SingleInstance(folder).serverPath());
}

// The settings file with these lines, written in place as a hand edit writes it.
void writeSettings(const QByteArray &lines)
{
    QDir().mkpath(QFileInfo(AppSettings::filePath()).path());
    QFile file(AppSettings::filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\n" + lines);
}

// A launch on `folder` with settings of its own, so a window of this process, which follows its
// settings file, does not see them.
QProcess *launchOn(QObject *parent, const QString &folder)
{
    const QString config = vantrell::test::TestEnvironment::home() + u"/launch-config"_s;
    QDir().mkpath(config + u"/Vantrell"_s);
    QFile file(config + u"/Vantrell/Vantrell.conf"_s);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    file.write("[General]\nstorageDirectory=" + folder.toUtf8() + "\nhasCompletedSetup=true\n");
    file.close();
    return launch(parent, QProcess::ForwardedErrorChannel, {}, config);
}

// A launch that found the folder held: the running copy was asked to show its window, and the
// launch ended.
void redirected(QProcess *launched, const QSignalSpy &asked)
{
    QVERIFY(launched);
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 30000);
    // It may have ended already while the request was taken.
    QVERIFY(launched->state() == QProcess::NotRunning || launched->waitForFinished(30000));
    QCOMPARE(launched->exitStatus(), QProcess::NormalExit);
    QCOMPARE(launched->exitCode(), 0);
}

QStringList titlesIn(const QString &folder)
{
    QStringList titles;
    for (const Recording &r : StorageService::loadRecordingsFrom(folder).recordings)
        titles << r.title;
    return titles;
}

// The store's file calls, with each rename held until the test opens the gate.
class GatedRenames : public FileCalls
{
public:
    int renameAt(int folder, const char *from, const char *to) override
    {
        std::unique_lock lock(m_mutex);
        m_reached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        return FileCalls::renameAt(folder, from, to);
    }
    bool waitUntilReached()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_reached; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

void quit(QProcess *process)
{
    process->terminate();
    QVERIFY(process->waitForFinished(30000));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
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
    void lockFollowsTheWindowsFolder();
    void lockGoesWhereTheWindowWasMade();
    void launchFollowsAFolderChange();
    void lockBelongsToTheFolderNotItsPath();
    void folderLeftStaysLockedUntilItsSavesLand();
    void launchReadsOnlyASettingsFile_data();
    void launchReadsOnlyASettingsFile();
    void launchTakesARelativeFolderFromTheHome();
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

// The window takes a storage folder only with its lock: one that another running copy holds is
// refused with the alert, whether chosen in the settings sheet or written by another copy.
void TestInstance::lockFollowsTheWindowsFolder()
{
    vantrell::test::TestEnvironment::reset();
    const QString home = vantrell::test::TestEnvironment::home();
    const QString first = AppSettings::shared().storageURL();
    const QString second = home + u"/second"_s;
    const QString third = home + u"/third"_s;
    SingleInstance instance(first);
    QVERIFY(instance.claim());
    const auto vm = RecorderViewModel::create();
    AppDelegate::lockStorageFolder(instance, *vm);
    SingleInstance otherCopy(second);
    QVERIFY(otherCopy.claim());

    AppSettings::shared().setAppLanguage(AppLanguage::german);
    QVERIFY(!vm->changeStorageFolder(second));
    QCOMPARE(vm->storageFolder(), first);
    QCOMPARE(AppSettings::shared().storageDirectory(), first);
    QCOMPARE(vm->errorMessage(), std::optional(L10n::storageFolderInUse(second, first)));
    QVERIFY(vm->errorMessage()->startsWith(u"Der Ordner \""_s + second + u"\" wird von einer anderen"_s));

    // A free folder: the lock goes along, and the first folder is free for a launch.
    QVERIFY(vm->changeStorageFolder(third));
    QVERIFY(runsOn(third));
    QVERIFY(!runsOn(first));
    QVERIFY(SingleInstance(first).claim());

    // The same when another copy writes the setting: the window stays, told once.
    vm->setShowError(false);
    QSignalSpy told(vm.get(), &RecorderViewModel::errorMessageChanged);
    AppSettings::shared().setStorageDirectory(second);
    QCOMPARE(told.size(), 1);
    QCOMPARE(vm->storageFolder(), third);
    QVERIFY(runsOn(third));
    AppSettings::shared().setAutoSummarize(false);
    QCOMPARE(told.size(), 1);
}

// The setting can change between the launch's lock and the window (a keyring read runs the event
// loop meanwhile): the lock goes where the window is, or the window to its lock.
void TestInstance::lockGoesWhereTheWindowWasMade()
{
    vantrell::test::TestEnvironment::reset();
    const QString home = vantrell::test::TestEnvironment::home();
    const QString launched = home + u"/launched"_s;
    const QString changed = home + u"/changed"_s;
    SingleInstance instance(launched);
    QVERIFY(instance.claim());
    AppSettings::shared().setStorageDirectory(changed);
    {
        const auto vm = RecorderViewModel::create();
        AppDelegate::lockStorageFolder(instance, *vm);
        QCOMPARE(vm->storageFolder(), changed);
        QVERIFY(runsOn(changed));
        QVERIFY(!runsOn(launched));
        QVERIFY(!vm->showError());
    }

    // Held by another copy by now: back to the launch's folder, and the setting stays as written.
    QVERIFY(instance.moveTo(launched));
    SingleInstance otherCopy(changed);
    QVERIFY(otherCopy.claim());
    const auto vm = RecorderViewModel::create();
    QCOMPARE(vm->storageFolder(), changed);
    AppDelegate::lockStorageFolder(instance, *vm);
    QCOMPARE(vm->storageFolder(), launched);
    QCOMPARE(vm->errorMessage(), std::optional(L10n::storageFolderInUse(changed, launched)));
    QVERIFY(runsOn(launched));
    QCOMPARE(AppSettings::shared().storageDirectory(), changed);
}

// A running copy whose folder setting changes takes its lock along: a later launch on the new
// folder shows the running window and ends, and the old folder is free.
void TestInstance::launchFollowsAFolderChange()
{
    vantrell::test::TestEnvironment::reset();
    const QString first = storageFolder();
    const QString second = vantrell::test::TestEnvironment::home() + u"/second"_s;
    writeSettings("storageDirectory=" + first.toUtf8() + "\nhasCompletedSetup=true\n");
    QProcess *running = launch(this);
    QTRY_VERIFY_WITH_TIMEOUT(runsOn(first), 30000);

    writeSettings("storageDirectory=" + second.toUtf8() + "\nhasCompletedSetup=true\n");
    QTRY_VERIFY_WITH_TIMEOUT(runsOn(second), 30000);
    QVERIFY(!runsOn(first));

    QProcess *again = launch(this);
    QVERIFY(again->waitForFinished(30000));
    QCOMPARE(again->exitStatus(), QProcess::NormalExit);
    QCOMPARE(again->exitCode(), 0);
    QCOMPARE(running->state(), QProcess::Running);
    quit(running);
    // The window moved there, and wrote nothing.
    QVERIFY(QFileInfo(second + u"/Recordings"_s).isDir());
    QVERIFY(!QFile::exists(second + u"/recordings.json"_s));
}

// The window runs on a link to one folder; the link is pointed at another. The window's next
// edit lands in the folder it read, and the window then follows the link, lock and all: a launch
// on the new folder's own path finds it held, and the old folder is free once its save is on disk.
void TestInstance::lockBelongsToTheFolderNotItsPath()
{
    vantrell::test::TestEnvironment::reset();
    const QString home = vantrell::test::TestEnvironment::home();
    const QString a = home + u"/A"_s;
    const QString b = home + u"/B"_s;
    const QString link = home + u"/link"_s;
    QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
    QVERIFY(QFile::link(a, link));
    AppSettings::shared().setStorageDirectory(link);
    QVERIFY(
        !StorageService::shared().saveRecordings({Recording{.title = u"a"_s, .status = RecordingStatus::completed}}));
    SingleInstance instance(link);
    QVERIFY(instance.claim());
    const auto vm = RecorderViewModel::create();
    AppDelegate::lockStorageFolder(instance, *vm);
    QVERIFY(runsOn(a));
    QVERIFY(!runsOn(b));

    const QString retargeted = link + u".new"_s;
    QVERIFY(QFile::link(b, retargeted));
    QCOMPARE(::rename(QFile::encodeName(retargeted).constData(), QFile::encodeName(link).constData()), 0);
    QSignalSpy moved(vm.get(), &RecorderViewModel::storageFolderChanged);
    vm->renameRecording(vm->recordings().first(), u"renamed"_s);
    QVERIFY(moved.wait(10000));

    QSignalSpy asked(&instance, &SingleInstance::activationRequested);
    redirected(launchOn(this, b), asked);
    StorageService::shared().waitForSaves();
    QTRY_VERIFY(!runsOn(a));
    QCOMPARE(titlesIn(a), QStringList{u"renamed"_s});
    QVERIFY(!QFile::exists(b + u"/recordings.json"_s));
}

// A change of folder while the old folder's last save is still being written: the window's thread
// does not wait for it, and the old folder stays locked, answering launches, until the save is on
// disk.
void TestInstance::folderLeftStaysLockedUntilItsSavesLand()
{
    vantrell::test::TestEnvironment::reset();
    const QString a = storageFolder();
    const QString b = vantrell::test::TestEnvironment::home() + u"/B"_s;
    QVERIFY(QDir().mkpath(a));
    AppSettings::shared().setStorageDirectory(a);
    QVERIFY(
        !StorageService::shared().saveRecordings({Recording{.title = u"a"_s, .status = RecordingStatus::completed}}));
    SingleInstance instance(a);
    QVERIFY(instance.claim());
    const auto vm = RecorderViewModel::create();
    AppDelegate::lockStorageFolder(instance, *vm);

    const auto listOfA = [&a] {
        QFile file(a + u"/recordings.json"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = listOfA();
    GatedRenames gate;
    StorageService::setFileCalls(&gate);
    const auto restore = qScopeGuard([&gate] {
        gate.open();
        StorageService::shared().waitForSaves();
        StorageService::setFileCalls(nullptr);
    });
    vm->renameRecording(vm->recordings().first(), u"renamed"_s);
    QVERIFY(gate.waitUntilReached());
    QVERIFY(vm->changeStorageFolder(b));
    QVERIFY(runsOn(b));
    QVERIFY(runsOn(a));
    QSignalSpy asked(&instance, &SingleInstance::activationRequested);
    redirected(launchOn(this, a), asked);
    QCOMPARE(listOfA(), before);

    gate.open();
    StorageService::shared().waitForSaves();
    QTRY_VERIFY(!runsOn(a));
    QCOMPARE(titlesIn(a), QStringList{u"renamed"_s});
    QVERIFY(SingleInstance(a).claim());
    QVERIFY(runsOn(b));
}

void TestInstance::launchReadsOnlyASettingsFile_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::newRow("a pipe") << true;
    QTest::newRow("65 MB") << false;
}

// A settings file that is a pipe, or far larger than settings are, neither holds up the start
// nor is replaced: the launch says so and runs on the defaults.
void TestInstance::launchReadsOnlyASettingsFile()
{
    QFETCH(bool, pipe);
    vantrell::test::TestEnvironment::reset();
    const QString path = AppSettings::filePath();
    QDir().mkpath(QFileInfo(path).path());
    // Gone before the next test: whoever opens a pipe waits for a writer.
    const auto cleanUp = qScopeGuard([&path] { QFile::remove(path); });
    const QByteArray head =
        "[General]\nstorageDirectory=" + vantrell::test::TestEnvironment::home().toUtf8() + "/unread\n";
    if (pipe) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(head);
        const QByteArray padding(1024 * 1024, ';');
        for (int i = 0; i < 65; ++i)
            file.write(padding);
    }

    QProcess *running = launch(this, QProcess::SeparateChannels);
    QTRY_VERIFY_WITH_TIMEOUT(runsOn(storageFolder()), 30000);
    quit(running);
    const QString errors = QString::fromUtf8(running->readAllStandardError());
    QVERIFY2(errors.contains(u"The settings file "_s + path), qPrintable(errors));
    QVERIFY2(errors.contains(u"this run uses the default settings and leaves the file as it is"_s), qPrintable(errors));
    if (pipe) {
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
    } else {
        QCOMPARE(QFileInfo(path).size(), head.size() + 65 * 1024 * 1024);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(head.size()), head);
    }
}

// The folder the application is started in means nothing to a relative storage folder.
void TestInstance::launchTakesARelativeFolderFromTheHome()
{
    vantrell::test::TestEnvironment::reset();
    const QString home = vantrell::test::TestEnvironment::home();
    writeSettings("storageDirectory=Meetings\n");
    QTemporaryDir startedIn;
    QProcess *running = launch(this, QProcess::ForwardedErrorChannel, startedIn.path());
    QTRY_VERIFY_WITH_TIMEOUT(runsOn(home + u"/Meetings"_s), 30000);
    quit(running);
    QVERIFY(QFileInfo(home + u"/Meetings/Recordings"_s).isDir());
    QCOMPARE(QDir(startedIn.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestInstance)
#include "tst_instance.moc"
