// The command line, the one-instance rule and the end of the process, on the real binary where a
// launch matters.
#include "AwaitTask.h"
#include "GatedRenames.h"
#include "SmallFileSystem.h"
#include "StandinServer.h"
#include "TestEnvironment.h"
#include "Version.h"
#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/StorageService.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;
using vantrell::test::GatedRenames;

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

// Holds every open of one file by another process until letGo(): the opener waits in the kernel
// (fanotify's permission events, which need root), as on a disk that does not answer.
class OpenGate
{
public:
    explicit OpenGate(const QByteArray &path)
    {
        m_group = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY);
        if (m_group >= 0 && ::fanotify_mark(m_group, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.constData()) != 0) {
            const int error = errno;
            ::close(std::exchange(m_group, -1));
            errno = error;
        }
        if (m_group < 0)
            m_problem = qt_error_string(errno);
    }
    ~OpenGate() { letGo(); }
    OpenGate(const OpenGate &) = delete;
    OpenGate &operator=(const OpenGate &) = delete;

    bool isSet() const { return m_group >= 0; }
    QString problem() const { return m_problem; }
    // An open waits at the gate, now or since an earlier look.
    bool holdsAnOpen()
    {
        alignas(fanotify_event_metadata) char buffer[4096];
        const ssize_t got = m_group >= 0 ? ::read(m_group, buffer, sizeof buffer) : -1;
        int length = int(std::max<ssize_t>(got, 0));
        for (auto *event = reinterpret_cast<fanotify_event_metadata *>(buffer); FAN_EVENT_OK(event, length);
             event = FAN_EVENT_NEXT(event, length)) {
            if (event->fd >= 0)
                m_files.append(event->fd); // the event's own view of the file, closed with the gate
            m_held = true;
        }
        return m_held;
    }
    // Closing the group lets every waiting open go on, and no later one waits.
    void letGo()
    {
        for (int fd : std::as_const(m_files))
            ::close(fd);
        m_files.clear();
        if (m_group >= 0)
            ::close(std::exchange(m_group, -1));
    }

private:
    int m_group = -1;
    QList<int> m_files;
    bool m_held = false;
    QString m_problem;
};

// A launch of the application as a desktop would start it, on the offscreen platform and with a
// backend address that refuses at once unless one is given, started in the given folder (the
// test's own by default).
QProcess *launch(QObject *parent, QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel,
                 const QString &workingDirectory = {}, const QString &backend = u"http://127.0.0.1:9"_s,
                 const QString &configHome = {})
{
    auto *process = new QProcess(parent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!configHome.isEmpty())
        env.insert(u"XDG_CONFIG_HOME"_s, configHome);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"VANTRELL_API_URL"_s, backend);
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
    return launch(parent, QProcess::ForwardedErrorChannel, {}, u"http://127.0.0.1:9"_s, config);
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

// The threads of a process that wait to open a named pipe until a writer comes.
QList<int> threadsOpeningAPipe(qint64 pid)
{
    QList<int> waiting;
    const QString tasks = u"/proc/%1/task"_s.arg(pid);
    for (const QString &thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile wchan(tasks + u'/' + thread + u"/wchan"_s);
        if (wchan.open(QIODevice::ReadOnly) && wchan.readAll() == "wait_for_partner")
            waiting << thread.toInt();
    }
    return waiting;
}

// Whether this kernel names what a thread waits for: a thread of this process that waits to open
// a named pipe must read as such. Some kernels hide the names behind "0".
bool waitChannelsAreNamed(const QString &folder)
{
    const QString fifo = folder + u"/wait-channel-probe"_s;
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        return false;
    std::thread opener([&fifo] {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    });
    const QString tasks = u"/proc/%1/task"_s.arg(QCoreApplication::applicationPid());
    // The thread blocks in the open until the pipe is opened for writing below: the state lasts,
    // and a kernel that names it does so within moments.
    bool named = false;
    for (const QDeadlineTimer deadline(30000); !named && !deadline.hasExpired(); QThread::msleep(10)) {
        for (const QString &thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile wchan(tasks + u'/' + thread + u"/wchan"_s);
            named = named || (wchan.open(QIODevice::ReadOnly) && wchan.readAll() == "wait_for_partner");
        }
    }
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
    if (writer >= 0)
        ::close(writer);
    opener.join();
    QFile::remove(fifo);
    return named;
}

// Whether the main thread of a process waits for the thread `tid` to end: a join waits on the
// futex that holds the thread's id, with that id as the value it expects.
bool mainThreadJoins(qint64 pid, int tid)
{
    QFile call(u"/proc/%1/task/%1/syscall"_s.arg(pid));
    if (!call.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = call.readAll().trimmed().split(' ');
    return fields.size() > 3 && fields[0] == QByteArray::number(SYS_futex) && fields[3].toLongLong(nullptr, 16) == tid;
}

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
    void signOutJustBeforeTheQuitReachesTheKeyring();
    void lockFollowsTheWindowsFolder();
    void lockGoesWhereTheWindowWasMade();
    void launchFollowsAFolderChange();
    void lockBelongsToTheFolderNotItsPath();
    void folderLeftStaysLockedUntilItsSavesLand();
    void launchReadsTheFontConfigurationOnce();
    void launchReadsOnlyASettingsFile_data();
    void launchReadsOnlyASettingsFile();
    void launchTakesARelativeFolderFromTheHome();
    void launchKeepsACutSettingsFileAndUsesNoneOfItsLastLine_data();
    void launchKeepsACutSettingsFileAndUsesNoneOfItsLastLine();
    void terminationThatCannotSaveKeepsWhatItCouldNot();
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
    // The X display named, where nothing answers; none when empty.
    QTest::addColumn<QString>("display");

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
    const QString noDisplay = QRegularExpression::escape(
        u"vantrell: cannot open a window: no display can be reached (neither DISPLAY nor WAYLAND_DISPLAY names one "
        u"that answers).\n"_s);

    QTest::newRow("--version") << QStringList{u"--version"_s} << 0 << version << QString() << false << QString();
    QTest::newRow("-v") << QStringList{u"-v"_s} << 0 << version << QString() << false << QString();
    QTest::newRow("--help") << QStringList{u"--help"_s} << 0 << help << QString() << false << QString();
    QTest::newRow("-h") << QStringList{u"-h"_s} << 0 << help << QString() << false << QString();
    QTest::newRow("--help-all") << QStringList{u"--help-all"_s} << 0 << helpAll << QString() << false << QString();
    // A session manager restarts the application with Qt's own options; they are not refused.
    QTest::newRow("Qt's options") << QStringList{u"-session"_s, u"1a2b_3c"_s, u"-style=fusion"_s, u"--version"_s} << 0
                                  << version << QString() << false << QString();
    QTest::newRow("unknown option") << QStringList{u"--frobnicate"_s} << 2 << QString()
                                    << refused(u"Unknown option 'frobnicate'."_s) << false << QString();
    QTest::newRow("missing value") << QStringList{u"-platform"_s} << 2 << QString()
                                   << refused(u"Missing value after '-platform'."_s) << false << QString();
    QTest::newRow("-- --version") << QStringList{u"--"_s, u"--version"_s} << 2 << QString()
                                  << refused(u"Unexpected argument '--version'."_s) << false << QString();
    QTest::newRow("--version, full disk")
        << QStringList{u"--version"_s} << 1 << QString() << cannotWrite << true << QString();
    QTest::newRow("--help, full disk") << QStringList{u"--help"_s} << 1 << QString() << cannotWrite << true
                                       << QString();
    // Without a display the application itself cannot start: it says so, as a command line it
    // cannot follow is refused, instead of Qt's abort.
    QTest::newRow("no display") << QStringList() << 1 << QString() << noDisplay << false << QString();
    QTest::newRow("a display nobody answers on") << QStringList() << 1 << QString() << noDisplay << false << u":4711"_s;
}

void TestInstance::commandLineAnswersWithoutDisplayOrSoundServer()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(bool, fullDisk);
    QFETCH(QString, display);
    QTemporaryDir emptyRuntime;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a display Qt's default platform cannot start, and without a runtime folder there is
    // no sound server or session bus: the answer must need none of them.
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"XDG_SESSION_TYPE"_s,
                                u"DBUS_SESSION_BUS_ADDRESS"_s})
        env.remove(name);
    if (!display.isEmpty())
        env.insert(u"DISPLAY"_s, display);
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
    // A recording an earlier process left running: reading the list measures its audio file, whose
    // opening waits at the gate for as long as the test holds it, as on a disk that does not answer.
    const Recording interrupted{.title = u"Interrupted"_s, .audioFileName = u"held.m4a"_s};
    StorageService::shared().saveRecordings({interrupted});
    StorageService::shared().waitForSaves();
    const QString audio = AppSettings::shared().audioDirectory() + u"/held.m4a"_s;
    {
        QFile file(audio);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not yet audio");
    }
    OpenGate gate(QFile::encodeName(audio));
    if (!gate.isSet())
        QSKIP(qPrintable(u"no gate on opening a file: "_s + gate.problem()));

    QProcess *app = launch(this, QProcess::SeparateChannels);
    QTRY_VERIFY_WITH_TIMEOUT(gate.holdsAnOpen(), 30000);
    app->terminate();
    if (endsDuringTheQuit)
        gate.letGo();
    const bool finished = app->waitForFinished(30000);
    gate.letGo();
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

// A sign-out (here the backend's 401, which deletes the stored token) and a quit at once: the
// deletion reaches the keyring before the process ends, so the next start is signed out. The
// keyring is held still while the quit runs, so the deletion is still under way when the window
// and its lock are gone; it goes on once the keyring runs again.
void TestInstance::signOutJustBeforeTheQuitReachesTheKeyring()
{
    vantrell::test::TestEnvironment::reset();
    vantrell::test::StandinServer backend;
    backend.script("GET", u"/api/auth/me"_s, {.status = 401, .body = R"({"detail":"expired"})", .hold = "signOut"});
    const auto noToken = qScopeGuard([] { vantrell::test::await(TokenStore().remove()); });
    vantrell::test::await(TokenStore().write(u"a session the backend has ended"_s));
    const uint keyring = QDBusConnection::sessionBus().interface()->servicePid(u"org.freedesktop.secrets"_s);
    QVERIFY(keyring > 0);

    QProcess *app = launch(this, QProcess::ForwardedErrorChannel, {}, backend.baseURL());
    // Restored from the keyring: the profile is asked for with the stored token.
    const auto profileAsked = [&backend] {
        for (const standin::ReceivedRequest &request : backend.requests()) {
            if (request.path == u"/api/auth/me"_s)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(profileAsked(), 30000);

    // Every keyring call of the application from here on is the deletion's.
    QProcess calls;
    calls.start(u"dbus-monitor"_s,
                {u"--session"_s, u"type='method_call',interface='org.freedesktop.Secret.Service'"_s,
                 u"type='method_call',interface='org.freedesktop.Secret.Item'"_s});
    const auto stopMonitor = qScopeGuard([&calls] {
        calls.kill();
        calls.waitForFinished();
    });
    QString seen;
    const auto monitorSays = [&](const QString &what) {
        seen += QString::fromUtf8(calls.readAllStandardOutput());
        return seen.contains(what);
    };
    // It watches once it has given up its own name.
    QTRY_VERIFY_WITH_TIMEOUT(monitorSays(u"member=NameLost"_s), 10000);
    QCOMPARE(::kill(pid_t(keyring), SIGSTOP), 0);
    auto resumeKeyring = qScopeGuard([keyring] { ::kill(pid_t(keyring), SIGCONT); });
    backend.release("signOut");
    QTRY_VERIFY_WITH_TIMEOUT(monitorSays(u"interface=org.freedesktop.Secret."_s), 30000);

    app->terminate();
    const QString server = SingleInstance(storageFolder()).serverPath();
    QTRY_VERIFY_WITH_TIMEOUT(!accepts(server), 30000);
    QCOMPARE(::kill(pid_t(keyring), SIGCONT), 0);
    resumeKeyring.dismiss();
    QVERIFY(app->waitForFinished(30000));
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 0);
    // What the next start reads.
    QCOMPARE(vantrell::test::await(TokenStore().read()), std::nullopt);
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
    // The folder left goes free once its last saves are written, which the writer tells later.
    QTRY_VERIFY_WITH_TIMEOUT(!runsOn(first), 30000);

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

void TestInstance::launchReadsTheFontConfigurationOnce()
{
    // A launch reads fontconfig's configuration on a helper as it starts. One that hands over
    // meets fontconfig again as its application object goes: it waits for the helper there
    // instead of reading the configuration a second time beside it, one of the two destroyed
    // while the other is built.
    if (!QFile(u"/proc/self/task/%1/syscall"_s.arg(QCoreApplication::applicationPid())).open(QIODevice::ReadOnly))
        QSKIP("needs to see what another process's threads wait for (root)");
    vantrell::test::TestEnvironment::reset();
    if (!waitChannelsAreNamed(vantrell::test::TestEnvironment::home()))
        QSKIP("this kernel does not name what a thread waits for");
    SingleInstance first(storageFolder());
    QVERIFY(first.claim());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    // The configuration comes through a named pipe: its reader waits until it is written.
    const QString config = vantrell::test::TestEnvironment::home() + u"/fonts.conf"_s;
    QCOMPARE(::mkfifo(QFile::encodeName(config).constData(), 0600), 0);
    qputenv("FONTCONFIG_FILE", QFile::encodeName(config));
    QProcess *launched = launch(this);
    qunsetenv("FONTCONFIG_FILE");
    const auto end = qScopeGuard([launched] {
        if (launched->state() != QProcess::NotRunning) {
            launched->kill();
            launched->waitForFinished();
        }
    });
    QVERIFY(launched->waitForStarted());
    const qint64 pid = launched->processId();
    QList<int> readers;
    QTRY_VERIFY_WITH_TIMEOUT(!(readers = threadsOpeningAPipe(pid)).isEmpty(), 30000);
    QCOMPARE(readers.size(), 1);
    const int helper = readers.first();
    QTRY_VERIFY_WITH_TIMEOUT(mainThreadJoins(pid, helper) || threadsOpeningAPipe(pid).size() > 1, 30000);
    QCOMPARE(threadsOpeningAPipe(pid), QList<int>{helper});

    // Written, the configuration lets the launch go on: it hands over and ends cleanly.
    QFile pipe(config);
    QVERIFY(pipe.open(QIODevice::WriteOnly));
    pipe.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
               "<fontconfig><include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include></fontconfig>\n");
    pipe.close();
    redirected(launched, asked);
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

void TestInstance::launchKeepsACutSettingsFileAndUsesNoneOfItsLastLine_data()
{
    QTest::addColumn<QByteArray>("end");
    QTest::newRow("in a key") << QByteArray("storageDir");
    QTest::newRow("in the storage folder's path") << QByteArray("/storage-fol");
    QTest::newRow("only the last line break missing") << QByteArray("/storage-folder");
}

// A settings file cut off (a crash or a full disk while it was saved) and then a launch: no
// folder is made from the first part of a path, the file's bytes are kept beside it and the
// launch says so, and the settings file holds the lines before the cut and the folder in use.
void TestInstance::launchKeepsACutSettingsFileAndUsesNoneOfItsLastLine()
{
    QFETCH(QByteArray, end);
    vantrell::test::TestEnvironment::reset();
    const QString home = vantrell::test::TestEnvironment::home();
    const QByteArray whole =
        "[General]\nappLanguage=de\nhasCompletedSetup=true\nstorageDirectory=" + home.toUtf8() + "/storage-folder\n";
    const QByteArray cut = whole.left(whole.indexOf(end) + end.size());
    writeSettings(cut.mid(qstrlen("[General]\n")));
    const QString path = AppSettings::filePath();

    QProcess *running = launch(this, QProcess::SeparateChannels);
    QTRY_VERIFY_WITH_TIMEOUT(runsOn(storageFolder()), 30000);
    quit(running);
    const QString errors = QString::fromUtf8(running->readAllStandardError());
    const QStringList kept = QDir(QFileInfo(path).path()).entryList({u"Vantrell.conf.cut-off-*"_s}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    const QString keptAs = QFileInfo(path).path() + u'/' + kept.first();
    QVERIFY2(errors.contains(u"The settings file "_s + path
                             + u" ends inside a line - its last line is not used, and "
                               u"the file as it was is kept as "_s
                             + keptAs),
             qPrintable(errors));
    QFile keptFile(keptAs);
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), cut);
    QCOMPARE(QDir(home).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{u"Documents"_s});
    QVERIFY(QFileInfo(storageFolder() + u"/Recordings"_s).isDir());
    const QSettings saved(path, QSettings::IniFormat);
    QCOMPARE(saved.value(u"appLanguage"_s).toString(), u"de"_s);
    QCOMPARE(saved.value(u"hasCompletedSetup"_s).toString(), u"true"_s);
    QCOMPARE(saved.value(u"storageDirectory"_s).toString(), storageFolder());
    QCOMPARE(saved.allKeys().size(), 3);
}

// The desktop ends the application (SIGTERM) while its list cannot be written (a full disk):
// what it could not write is kept in the user's data folder, standard error says where, and the
// next start that can write takes it back and saves it.
void TestInstance::terminationThatCannotSaveKeepsWhatItCouldNot()
{
    vantrell::test::TestEnvironment::reset();
    vantrell::test::SmallFileSystem disk(vantrell::test::TestEnvironment::home() + u"/disk"_s, 256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    writeSettings("storageDirectory=" + disk.path().toUtf8() + "\nhasCompletedSetup=true\n");
    AppSettings::shared().reload();
    QVERIFY(!StorageService::shared().saveRecordings(
        {Recording{.title = u"Before"_s, .audioFileName = u"before.m4a"_s, .status = RecordingStatus::completed}}));
    const QString keptFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/vantrell/unsaved"_s;
    // A rename the window could not save, kept by an earlier end.
    disk.fill(0);
    {
        const auto vm = RecorderViewModel::create();
        vm->renameRecording(vm->recordings().first(), u"After"_s);
        QVERIFY(vm->saveForQuit());
        vm->keepUnsavedForNextStart();
    }
    QCOMPARE(QDir(keptFolder).entryList(QDir::Files).size(), 1);

    // Started while the disk is still full: the rename is back, and its save fails again.
    QProcess *app = launch(this, QProcess::SeparateChannels);
    QString said;
    QTRY_VERIFY_WITH_TIMEOUT((said += QString::fromLocal8Bit(app->readAllStandardOutput()),
                              said.contains(u"Failed to save recordings: No space left on device"_s)),
                             30000);
    app->terminate();
    QVERIFY(app->waitForFinished(30000));
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 0);
    const QStringList kept = QDir(keptFolder).entryList(QDir::Files);
    QCOMPARE(kept.size(), 1);
    const QString errors = QString::fromLocal8Bit(app->readAllStandardError());
    QVERIFY2(errors.contains(u"vantrell: the recordings could not be saved into "_s + disk.path()
                             + u"; what was not saved is kept in "_s + keptFolder + u'/' + kept.first()),
             qPrintable(errors));
    QCOMPARE(titlesIn(disk.path()), QStringList{u"Before"_s});

    // Room again: the next start saves it, and the kept file goes.
    QVERIFY(QFile::remove(disk.path() + u"/.filler"_s));
    QProcess *again = launch(this);
    QTRY_COMPARE_WITH_TIMEOUT(titlesIn(disk.path()), QStringList{u"After"_s}, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(QDir(keptFolder).isEmpty(), 30000);
    quit(again);
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestInstance)
#include "tst_instance.moc"
