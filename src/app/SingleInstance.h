#pragma once

#include "model/HeldFolder.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// One running application per user and storage folder: two would each save their own list over
// the other's. The first to claim holds a lock file and listens on a local socket beside it; a
// later launch finds the lock held, asks the holder to show its window and gives up. A lock left
// by a process that no longer runs is taken over. A folder is known by its identity, not by the
// path that names it, so a link and the folder's own path find the same lock. The lock follows
// the window to every storage folder it moves to; the folder it leaves stays locked until the
// store's saves into it are on disk.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // Both files live in the user's runtime folder, named after the storage folder's identity
    // (the folder is made when it is missing); after its path only where no folder can be made.
    explicit SingleInstance(const QString &storageFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the one instance. False when another one runs: it has been
    // asked to show its window. Also true, without any guard, where no lock can be made at all.
    bool claim();
    // Holds the lock of another storage folder beside the one held, and answers launches for it
    // from now on; the lock of the folder left goes once the saves into it are on disk. False,
    // keeping the lock held, when another running copy holds it. `identity` is the folder's,
    // where the caller holds it open already.
    bool moveTo(const QString &storageFolder, std::optional<FolderIdentity> identity = std::nullopt);

    // The storage folder whose lock this process takes or holds.
    const QString &storageFolder() const { return m_storageFolder; }
    QString lockFilePath() const;
    QString serverPath() const;

signals:
    // Another launch asked this instance to show its window.
    void activationRequested();

private:
    // The lock of one folder and the socket that answers launches for it.
    struct Held
    {
        QString basePath;
        std::optional<FolderIdentity> identity;
        std::unique_ptr<QLockFile> lock;
        std::unique_ptr<QLocalServer> server;
        quint64 token = 0;
    };

    void listen();
    bool askRunningInstance() const;
    // A lock for the folder at m_current.basePath, not yet taken.
    std::unique_ptr<QLockFile> newLock() const;
    // The folder left: held until the saves into it are on disk.
    void retire(Held held);
    void releaseRetired(quint64 token);

    QString m_storageFolder;
    Held m_current;
    std::vector<Held> m_retired;
    quint64 m_nextToken = 1;
};
