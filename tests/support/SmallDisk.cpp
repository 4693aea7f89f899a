/*
 * Mounts a tmpfs of the given size on a fresh temporary folder. It records the reason when the
 * folder or the mount fails, and reports free space through statvfs.
 */
#include "SmallDisk.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace vantrell::test {

SmallDisk::SmallDisk(qint64 bytes)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create the mount point");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData())
        != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // Detached, so a file a test still holds open cannot keep the mount alive.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

qint64 SmallDisk::available() const
{
    struct statvfs info;
    if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &info) != 0)
        return -1;
    // Free bytes are the blocks available to unprivileged users times the fragment size, e.g. 10
    // blocks of 4096 give 40960; a statvfs failure gives -1.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

}
