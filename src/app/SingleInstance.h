#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One running application per user and storage folder: two would each save their own list over
// the other's. The first to claim holds a lock file and listens on a local socket beside it; a
// later launch finds the lock held, asks the holder to show its window and gives up. A lock left
// by a process that no longer runs is taken over. The lock follows the window to every storage
// folder it moves to.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // Both files live in the user's runtime folder, named after the storage folder.
    explicit SingleInstance(const QString &storageFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the one instance. False when another one runs: it has been
    // asked to show its window. Also true, without any guard, where no lock can be made at all.
    bool claim();
    // Holds the lock of another storage folder in place of the one held, and answers launches for
    // that folder from now on. False, keeping the lock held, when another running copy holds it.
    bool moveTo(const QString &storageFolder);

    // The storage folder whose lock this process takes or holds.
    const QString &storageFolder() const { return m_storageFolder; }
    QString lockFilePath() const;
    QString serverPath() const;

signals:
    // Another launch asked this instance to show its window.
    void activationRequested();

private:
    void listen();
    bool askRunningInstance() const;
    // A lock for the folder at m_basePath, not yet taken.
    std::unique_ptr<QLockFile> newLock() const;

    QString m_storageFolder;
    QString m_basePath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};
