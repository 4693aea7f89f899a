/*
 * Starts a private dbus-daemon and a gnome-keyring-daemon on it, points this process's session bus
 * address at that bus, and drives the keyring through the Secret Service interface over a named
 * connection of its own. The constructor writes the bus configuration into a temporary folder,
 * reads the bus address from the daemon's first line of output, then calls start(). start() and
 * stop() wait until the bus reports the service name appearing or vanishing. hold() and letGo()
 * only signal the daemon's process. lock(), unlock() and itemCount() are blocking calls that reach
 * the default collection through its alias.
 */
#include "PrivateKeyring.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <csignal>
#include <sys/prctl.h>

using namespace Qt::Literals::StringLiterals;

namespace {
// A secret as the Secret Service passes it: its session, the algorithm's parameters, the value
// and its content type. With the "plain" algorithm the value goes as it is.
struct Secret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The four fields go in the structure's wire order; the reading operator below must use the same
// order.
QDBusArgument &operator<<(QDBusArgument &argument, const Secret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Secret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}
}

// Lets QVariant carry a Secret, which QVariant::fromValue in unlock() and the registration in the
// constructor both need.
Q_DECLARE_METATYPE(Secret)

namespace vantrell::test {

namespace {
// The private keyring's bus, never deleted, which would end it: the kernel ends it when this
// process ends.
QProcess *bus = nullptr;

// Every wait on a child process or on the bus gives up after thirty seconds.
constexpr int kWaitMs = 30000;
const QString kSecrets = u"org.freedesktop.secrets"_s;
const QString kService = u"org.freedesktop.Secret.Service"_s;
const QString kServicePath = u"/org/freedesktop/secrets"_s;

// Builds a call to the Secret Service's main object; the caller sends it on m_connection.
QDBusMessage serviceCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kSecrets, kServicePath, kService, method);
    call.setArguments(arguments);
    return call;
}
}

PrivateKeyring::PrivateKeyring()
{
    // Registers the types that QDBus must marshal: the attribute dictionary of SearchItems and the
    // password of UnlockWithMasterPassword.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    qDBusRegisterMetaType<Secret>();
    // Both folders are handed to the keyring daemon in start() as its runtime and data folders, so
    // failing to make them ends the test program.
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(u"run"_s) || !QDir(m_dir.path()).mkpath(u"data"_s))
        qFatal("cannot make the private keyring's folders");
    // The keyring keeps its sockets in the runtime folder, which must be the user's alone.
    QFile::setPermissions(m_dir.filePath(u"run"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // No <servicedir>: nothing is started on demand, so a keyring that is gone stays gone.
    QFile config(m_dir.filePath(u"bus.conf"_s));
    if (!config.open(QIODevice::WriteOnly))
        qFatal("cannot write the private bus's configuration");
    // The policy lets any connection own any name and send anywhere, so the keyring can claim its
    // service name. The bus listens on a socket inside the temporary folder.
    config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)"
                 + m_dir.filePath(u"bus"_s).toUtf8() + R"(</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    config.close();

    // One bus for the process: the session bus's address is the process's.
    if (bus)
        qFatal("one private keyring for a process");
    bus = new QProcess;
    bus->setProgram(u"dbus-daemon"_s);
    bus->setArguments({u"--config-file="_s + config.fileName(), u"--nofork"_s, u"--print-address=1"_s});
    bus->setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, so the death signal is set on dbus-daemon itself.
    bus->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    bus->start();
    if (!bus->waitForStarted(kWaitMs))
        qFatal("dbus-daemon did not start");
    // With --print-address=1 the daemon writes its address on standard output; reading only a
    // whole line avoids a cut-off address.
    while (!bus->canReadLine()) {
        if (!bus->waitForReadyRead(kWaitMs))
            qFatal("dbus-daemon did not say where it listens");
    }
    m_address = QString::fromUtf8(bus->readLine()).trimmed();
    // Session bus connections opened afterwards from this environment reach the private bus;
    // start() also passes this address to the keyring daemon.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    // A named connection instead of sessionBus(), which may already point at the shared bus; the
    // destructor drops it by the same name.
    m_connection = QDBusConnection::connectToBus(m_address, u"vantrell-private-keyring"_s);
    if (!start())
        qFatal("the private keyring did not start");
}

PrivateKeyring::~PrivateKeyring()
{
    QDBusConnection::disconnectFromBus(u"vantrell-private-keyring"_s);
    // There is nothing more to end when start() failed or stop() already ended the daemon.
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    // A held daemon would take the request to end only once let go.
    letGo();
    // terminate() sends SIGTERM; a daemon that has not exited within thirty seconds is killed.
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(kWaitMs)) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

bool PrivateKeyring::isRunning() const
{
    // Both checks go through the private connection, so the shared bus is never asked.
    return m_connection.isConnected() && m_connection.interface()->isServiceRegistered(kSecrets);
}

bool PrivateKeyring::start()
{
    // The daemon inherits this process's environment with the bus address and both XDG folders
    // replaced, so its sockets and keyring files stay inside the temporary folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_address);
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_dir.filePath(u"run"_s));
    environment.insert(u"XDG_DATA_HOME"_s, m_dir.filePath(u"data"_s));
    // Away from any display, where it would ask for passwords.
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProgram(u"gnome-keyring-daemon"_s);
    m_daemon.setArguments({u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
    m_daemon.setStandardOutputFile(QProcess::nullDevice());
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    // Ends with this process too, should it end without this object's destructor.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon.start();
    if (!m_daemon.waitForStarted(kWaitMs))
        return false;
    // The same password every time: the keyring made at the first start unlocks at the next.
    m_daemon.write("vantrell-test");
    // Closing the input ends the password that --unlock reads from standard input.
    m_daemon.closeWriteChannel();
    // Success means the daemon has claimed the secrets name on the private bus, not merely that
    // its process started.
    return waitForKeyring(true);
}

bool PrivateKeyring::stop()
{
    // False when the daemon has not exited in time, or when the bus still lists its name
    // afterwards.
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(kWaitMs))
        return false;
    return waitForKeyring(false);
}

bool PrivateKeyring::hold()
{
    // SIGSTOP cannot be caught, so a running daemon stops at once. m_held stays false when the
    // daemon is not running or kill fails.
    m_held = m_daemon.state() == QProcess::Running && ::kill(pid_t(m_daemon.processId()), SIGSTOP) == 0;
    return m_held;
}

bool PrivateKeyring::letGo()
{
    if (!m_held)
        return false;
    // m_held stays true only when SIGCONT could not be sent, so a later call can try again.
    m_held = ::kill(pid_t(m_daemon.processId()), SIGCONT) != 0;
    return !m_held;
}

bool PrivateKeyring::waitForKeyring(bool registered)
{
    // The watcher and spy exist before the current state is read, so a change that happens between
    // the check and the wait is still caught.
    QDBusServiceWatcher watcher(kSecrets, m_connection,
                                registered ? QDBusServiceWatcher::WatchForRegistration
                                           : QDBusServiceWatcher::WatchForUnregistration);
    QSignalSpy change(&watcher,
                      registered ? &QDBusServiceWatcher::serviceRegistered : &QDBusServiceWatcher::serviceUnregistered);
    // Already in the wanted state, so no signal would come.
    if (m_connection.interface()->isServiceRegistered(kSecrets) == registered)
        return true;
    return change.wait(kWaitMs);
}

QString PrivateKeyring::defaultCollection() const
{
    // Asks for the object path behind the alias "default"; an empty QString when the service gives
    // no reply.
    const QDBusMessage alias = m_connection.call(serviceCall(u"ReadAlias"_s, {u"default"_s}));
    if (alias.type() != QDBusMessage::ReplyMessage)
        return QString();
    return qdbus_cast<QDBusObjectPath>(alias.arguments().value(0)).path();
}

bool PrivateKeyring::lock()
{
    // Lock answers with the objects it locked at once plus a prompt for the rest; success needs
    // the collection in that first list.
    const QDBusObjectPath collection(defaultCollection());
    const QDBusMessage locked =
        m_connection.call(serviceCall(u"Lock"_s, {QVariant::fromValue(QList<QDBusObjectPath>{collection})}));
    // Locked at once, without a prompt.
    return locked.type() == QDBusMessage::ReplyMessage
        && qdbus_cast<QList<QDBusObjectPath>>(locked.arguments().value(0)).contains(collection);
}

bool PrivateKeyring::unlock()
{
    // A plain session carries the password unencrypted. Its reply holds an output variant and the
    // session path, hence the check for two arguments.
    const QDBusMessage session =
        m_connection.call(serviceCall(u"OpenSession"_s, {u"plain"_s, QVariant::fromValue(QDBusVariant(QString()))}));
    if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() != 2)
        return false;
    // The daemon's own way past the prompt that Unlock would show, with the password.
    QDBusMessage unlock = QDBusMessage::createMethodCall(kSecrets, kServicePath,
                                                         u"org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"_s,
                                                         u"UnlockWithMasterPassword"_s);
    // The session path from the reply's second argument ties the secret to the session just
    // opened; parameters stay empty.
    const Secret password{.session = qdbus_cast<QDBusObjectPath>(session.arguments().at(1)),
                          .value = "vantrell-test",
                          .contentType = u"text/plain"_s};
    unlock << QVariant::fromValue(QDBusObjectPath(defaultCollection())) << QVariant::fromValue(password);
    return m_connection.call(unlock).type() == QDBusMessage::ReplyMessage;
}

int PrivateKeyring::itemCount(const QString &service, const QString &key) const
{
    // The attributes server and user are searched as QtKeychain stores them.
    const QMap<QString, QString> attributes{{u"server"_s, service}, {u"user"_s, key}};
    const QDBusMessage found = m_connection.call(serviceCall(u"SearchItems"_s, {QVariant::fromValue(attributes)}));
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2)
        return -1;
    // The reply lists unlocked and locked paths separately, and both lists are counted: one
    // unlocked and one locked item give 2.
    return int(qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0)).size()
               + qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1)).size());
}

}
