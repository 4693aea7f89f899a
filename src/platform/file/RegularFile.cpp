#include "platform/file/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::RegularFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    // Looked at first, so a special file is never opened at all.
    if (::stat(name.constData(), &info) != 0) {
        m_error = errno;
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        m_error = ENOENT;
        return;
    }
    // Non-blocking and checked again on the descriptor: the path may have been replaced by a
    // pipe since it was looked at.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        m_error = errno;
        return;
    }
    if (::fstat(fd, &info) != 0)
        m_error = errno;
    else if (!S_ISREG(info.st_mode))
        m_error = ENOENT;
    if (m_error != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray RegularFile::name() const
{
    return isOpen() ? "/proc/self/fd/" + QByteArray::number(m_fd) : QByteArray();
}
