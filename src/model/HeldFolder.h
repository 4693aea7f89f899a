#pragma once

#include <QString>

#include <memory>
#include <optional>

// What makes a folder the same folder, whatever path leads to it.
struct FolderIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FolderIdentity &) const = default;
};

// A storage folder held open. Whatever its path comes to name later (a link pointed elsewhere,
// the folder moved or replaced), what is written through it lands in this very folder. Safe to
// use on any thread; closed when the last owner lets go.
class HeldFolder
{
public:
    // Opens the folder at `path`, made first (with its parents) when `create` is set and it is
    // missing. A folder that cannot be opened is held as none: isOpen() is false.
    static std::shared_ptr<const HeldFolder> open(const QString &path, bool create = true);
    ~HeldFolder();
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    // The path it was opened by, for texts.
    const QString &path() const { return m_path; }
    bool isOpen() const { return m_fd >= 0; }
    // The open folder's descriptor, -1 when none is open.
    int fd() const { return m_fd; }
    // Why it could not be opened.
    int openError() const { return m_openError; }
    std::optional<FolderIdentity> identity() const { return m_identity; }
    // A path that leads into this folder whatever its own path names now; the path itself when
    // the folder is not open.
    QString reach() const;
    // Where the folder is now, links resolved; its old path when that cannot be told.
    QString currentPath() const;
    // Whether path() leads to this folder now.
    bool pathLeadsHere() const;
    // Whether the folder has been removed while held.
    bool isRemoved() const;
    // Whether path() names an existing folder that is not this one.
    bool pathLeadsElsewhere() const;
    // Whether both are the same folder: by identity, or by path where one could not be opened.
    bool isSameAs(const HeldFolder &other) const;

    // The identity of the folder at `path` now, if there is one.
    static std::optional<FolderIdentity> identityOf(const QString &path);

private:
    HeldFolder(QString path, int fd, int openError);

    QString m_path;
    int m_fd;
    int m_openError;
    std::optional<FolderIdentity> m_identity;
};
