#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>

namespace {
Q_LOGGING_CATEGORY(lcInstance, "com.vantrell.app.Instance")

constexpr char kActivate[] = "activate\n";

// One name for every spelling of a folder. A folder not made yet takes the canonical form of its
// nearest existing parent, so its name stays the same once it is made.
QString canonicalFolder(const QString &storageFolder)
{
    QString path = QDir::cleanPath(QDir(storageFolder).absolutePath());
    QString rest;
    for (;;) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(canonical + rest);
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash <= 0)
            return QDir::cleanPath(path + rest);
        rest.prepend(path.mid(slash));
        path.truncate(slash);
    }
}

QString basePathFor(const QString &storageFolder)
{
    const QString folder = canonicalFolder(storageFolder);
    const QByteArray key = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime + QStringLiteral("/vantrell-") + QString::fromLatin1(key);
}
}

SingleInstance::SingleInstance(const QString &storageFolder, QObject *parent)
    : QObject(parent), m_storageFolder(storageFolder), m_basePath(basePathFor(storageFolder))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Only the one request exists; anything else is ignored.
                if (socket->canReadLine() && socket->readLine(64) == kActivate)
                    emit activationRequested();
                socket->disconnectFromServer();
            });
        }
    });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFilePath() const
{
    return m_basePath + QStringLiteral(".lock");
}

QString SingleInstance::serverPath() const
{
    return m_basePath + QStringLiteral(".socket");
}

std::unique_ptr<QLockFile> SingleInstance::newLock() const
{
    auto lock = std::make_unique<QLockFile>(lockFilePath());
    // Held only as long as its process runs: a lock whose process is gone is stale at once.
    lock->setStaleLockTime(0);
    return lock;
}

bool SingleInstance::claim()
{
    if (m_lock && m_lock->isLocked())
        return true;
    m_lock = newLock();
    if (m_lock->tryLock(0)) {
        listen();
        return true;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        qCWarning(lcInstance) << "Cannot make the instance lock" << lockFilePath() << "- running without it";
        return true;
    }
    if (!askRunningInstance())
        qCWarning(lcInstance) << "Another instance holds" << lockFilePath() << "but did not answer";
    return false;
}

bool SingleInstance::moveTo(const QString &storageFolder)
{
    const QString base = basePathFor(storageFolder);
    if (base == m_basePath) {
        m_storageFolder = storageFolder;
        return true;
    }
    const QString held = std::exchange(m_basePath, base);
    std::unique_ptr<QLockFile> lock = newLock();
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) {
            m_basePath = held;
            return false;
        }
        qCWarning(lcInstance) << "Cannot make the instance lock" << lockFilePath() << "- running without it";
        lock.reset();
    }
    // The old folder is free for a launch from now on.
    m_storageFolder = storageFolder;
    m_server.close();
    m_lock = std::move(lock);
    if (m_lock)
        listen();
    return true;
}

void SingleInstance::listen()
{
    // A socket file left by a killed instance would make listen() fail; the lock says it is ours.
    QLocalServer::removeServer(serverPath());
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(serverPath()))
        qCWarning(lcInstance) << "Cannot listen on" << serverPath() << m_server.errorString();
}

bool SingleInstance::askRunningInstance() const
{
    // The holder may still be starting and not listen yet: try for a few seconds.
    const QDeadlineTimer deadline(5000);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(serverPath());
        if (socket.waitForConnected(1000)) {
            socket.write(kActivate);
            return socket.waitForBytesWritten(1000);
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}
