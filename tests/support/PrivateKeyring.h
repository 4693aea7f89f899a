#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vantrell::test {

// A gnome-keyring of the test's own, unlocked, on a session bus of its own that starts nothing on
// demand, so a test can lock it or take it away without touching the keyring the other tests
// share. Make it before anything in the process speaks to a keyring: it points the process's
// session bus at its own. The keyring ends with the object, the bus with the process: libsecret
// keeps its connection to the bus to the end, and GDBus ends a process whose bus goes away.
class PrivateKeyring
{
public:
    PrivateKeyring();
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring &) = delete;
    PrivateKeyring &operator=(const PrivateKeyring &) = delete;

    // The bus and the keyring answer.
    bool isRunning() const;
    // Locks the default collection, as a desktop does on demand: its items stay, and nobody can
    // read or change them until it is unlocked.
    bool lock();
    // Unlocks it again with its password, as the desktop does at the next login.
    bool unlock();
    // Ends the keyring's daemon and waits until the bus has seen it go; its items stay on disk.
    bool stop();
    // Starts the daemon again on the same items, unlocked, as the next login does. A process that
    // spoke to the daemon before can store nothing in the new one (libsecret keeps its session with
    // the old one), but it can still read and delete.
    bool start();
    // Stops the daemon where it stands (SIGSTOP), as a keyring that hangs: the bus hands it every
    // call, and none is answered until it is let go.
    bool hold();
    // Lets a held daemon go on (SIGCONT): it answers what came meanwhile.
    bool letGo();
    // How many items, locked or not, hold that service and key as QtKeychain stores them; -1 when
    // the keyring does not answer.
    int itemCount(const QString &service, const QString &key) const;

private:
    bool waitForKeyring(bool registered);
    QString defaultCollection() const;

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QDBusConnection m_connection{QString()};
    bool m_held = false;
};

}
