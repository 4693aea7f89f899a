#include "app/SingleInstance.h"

#include "model/StorageService.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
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

// The folder's identity, the folder made first where it is missing.
std::optional<FolderIdentity> identityOf(const QString &storageFolder)
{
    QDir().mkpath(storageFolder);
    return HeldFolder::identityOf(storageFolder);
}

QString basePathFor(const QString &storageFolder, const std::optional<FolderIdentity> &identity)
{
    const QByteArray name = identity
        ? QByteArray("folder ") + QByteArray::number(identity->device) + ' ' + QByteArray::number(identity->inode)
        : canonicalFolder(storageFolder).toUtf8();
    const QByteArray key = QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(16);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime + QStringLiteral("/vantrell-") + QString::fromLatin1(key);
}
}

SingleInstance::SingleInstance(const QString &storageFolder, QObject *parent)
    : QObject(parent), m_storageFolder(storageFolder)
{
    m_current.identity = identityOf(storageFolder);
    m_current.basePath = basePathFor(storageFolder, m_current.identity);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFilePath() const
{
    return m_current.basePath + QStringLiteral(".lock");
}

QString SingleInstance::serverPath() const
{
    return m_current.basePath + QStringLiteral(".socket");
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
    if (m_current.lock && m_current.lock->isLocked())
        return true;
    m_current.lock = newLock();
    if (m_current.lock->tryLock(0)) {
        listen();
        return true;
    }
    if (m_current.lock->error() != QLockFile::LockFailedError) {
        qCWarning(lcInstance) << "Cannot make the instance lock" << lockFilePath() << "- running without it";
        return true;
    }
    if (!askRunningInstance())
        qCWarning(lcInstance) << "Another instance holds" << lockFilePath() << "but did not answer";
    return false;
}

bool SingleInstance::moveTo(const QString &storageFolder, std::optional<FolderIdentity> identity)
{
    if (!identity)
        identity = identityOf(storageFolder);
    const QString base = basePathFor(storageFolder, identity);
    if (base == m_current.basePath) {
        m_storageFolder = storageFolder;
        return true;
    }
    // A folder left a moment ago whose saves are still being written is ours already.
    const auto left =
        std::find_if(m_retired.begin(), m_retired.end(), [&base](const Held &h) { return h.basePath == base; });
    if (left != m_retired.end()) {
        Held back = std::move(*left);
        m_retired.erase(left);
        retire(std::exchange(m_current, std::move(back)));
        m_storageFolder = storageFolder;
        return true;
    }
    Held next{.basePath = base, .identity = identity};
    std::swap(m_current, next);
    m_current.lock = newLock();
    if (!m_current.lock->tryLock(0)) {
        if (m_current.lock->error() == QLockFile::LockFailedError) {
            std::swap(m_current, next);
            return false;
        }
        qCWarning(lcInstance) << "Cannot make the instance lock" << lockFilePath() << "- running without it";
        m_current.lock.reset();
    }
    m_storageFolder = storageFolder;
    if (m_current.lock)
        listen();
    retire(std::move(next));
    return true;
}

void SingleInstance::retire(Held held)
{
    if (!held.lock)
        return;
    held.token = m_nextToken++;
    const quint64 token = held.token;
    const std::optional<FolderIdentity> identity = held.identity;
    m_retired.push_back(std::move(held));
    // Without an identity no save can be told apart: the lock goes at once, as it always did.
    if (!identity) {
        releaseRetired(token);
        return;
    }
    // Told on the writer thread, or here at once when nothing is left to write.
    StorageService::shared().whenSaved(*identity, [self = QPointer(this), token] {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.get(),
            [self, token] {
                if (self)
                    self->releaseRetired(token);
            },
            Qt::AutoConnection);
    });
}

void SingleInstance::releaseRetired(quint64 token)
{
    // From now on that folder is free for a launch.
    std::erase_if(m_retired, [token](const Held &h) { return h.token == token; });
}

void SingleInstance::listen()
{
    // A socket file left by a killed instance would make listen() fail; the lock says it is ours.
    QLocalServer::removeServer(serverPath());
    m_current.server = std::make_unique<QLocalServer>();
    QLocalServer *server = m_current.server.get();
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Only the one request exists; anything else is ignored.
                if (socket->canReadLine() && socket->readLine(64) == kActivate)
                    emit activationRequested();
                socket->disconnectFromServer();
            });
        }
    });
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverPath()))
        qCWarning(lcInstance) << "Cannot listen on" << serverPath() << server->errorString();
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
