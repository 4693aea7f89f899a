/*
 * Holds a folder by an open descriptor plus the device and inode it had when opened, so questions
 * can be asked about the folder itself rather than about whatever its path names now. The identity
 * is taken once, in the constructor; the path checks stat the stored path afresh on every call and
 * compare with it, while reach() and currentPath() go through the /proc link of the descriptor.
 */
#include "model/HeldFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::optional<FolderIdentity> identityOfStat(const struct stat &info)
{
    // Only a directory gets an identity, so identityOf on a file's path gives nullopt.
    if (!S_ISDIR(info.st_mode))
        return std::nullopt;
    return FolderIdentity{quint64(info.st_dev), quint64(info.st_ino)};
}
}

std::shared_ptr<const HeldFolder> HeldFolder::open(const QString &path, bool create)
{
    // mkpath's result is not checked: a failure shows up as the open below failing.
    if (create)
        QDir().mkpath(path);
    // O_CLOEXEC keeps the descriptor out of any child process the app starts.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // errno is read at once, before another call can overwrite it.
    const int error = fd < 0 ? errno : 0;
    // A failed open still yields an object: fd -1 and the saved errno.
    return std::shared_ptr<const HeldFolder>(new HeldFolder(path, fd, error));
}

HeldFolder::HeldFolder(QString path, int fd, int openError) : m_path(std::move(path)), m_fd(fd), m_openError(openError)
{
    struct stat info = {};
    // The identity stays empty when the open or the fstat failed.
    if (m_fd >= 0 && ::fstat(m_fd, &info) == 0)
        m_identity = identityOfStat(info);
}

HeldFolder::~HeldFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString HeldFolder::reach() const
{
    if (m_fd < 0)
        return m_path;
    // /proc/self/fd/N leads to the open directory itself even after it was moved or its path
    // repointed; if that path is not a directory, the stored path is used instead.
    const QString through = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    // Without /proc the path is the best there is.
    return QFileInfo(through).isDir() ? through : m_path;
}

QString HeldFolder::currentPath() const
{
    // For a removed folder the /proc link is not used.
    if (m_fd < 0 || isRemoved())
        return m_path;
    const QString now = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(m_fd)).symLinkTarget();
    // An empty target (no /proc, or the link could not be read) falls back to the stored path.
    return now.isEmpty() ? m_path : now;
}

std::optional<FolderIdentity> HeldFolder::identityOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return identityOfStat(info);
}

bool HeldFolder::pathLeadsHere() const
{
    // False whenever no identity was recorded, even if a folder exists at the path.
    return m_identity && identityOf(m_path) == m_identity;
}

bool HeldFolder::pathLeadsElsewhere() const
{
    const std::optional<FolderIdentity> there = identityOf(m_path);
    // With no recorded identity, any folder found at the path counts as elsewhere.
    return there && there != m_identity;
}

bool HeldFolder::isRemoved() const
{
    struct stat info = {};
    // Link count zero means the directory was unlinked while still open; a failed fstat counts as
    // not removed.
    return m_fd >= 0 && ::fstat(m_fd, &info) == 0 && info.st_nlink == 0;
}

bool HeldFolder::isSameAs(const HeldFolder &other) const
{
    // The fallback compares cleaned paths, so "a/b/" matches "a/./b", but two paths through a link
    // to one folder do not match.
    if (m_identity && other.m_identity)
        return m_identity == other.m_identity;
    return QDir::cleanPath(m_path) == QDir::cleanPath(other.m_path);
}
