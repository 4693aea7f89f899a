/*
 * Mounts a tmpfs of a given size on a named folder until destruction. It can remount the folder
 * read-only or writable with the same options, or fill it with one file until only a chosen number
 * of bytes stay free.
 */
#include "SmallFileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace vantrell::test {

SmallFileSystem::SmallFileSystem(const QString &folder, qint64 bytes) : m_path(folder)
{
    QDir().mkpath(folder);
    // Kept so the remount in setReadOnly passes the same size and mode again.
    m_options = QStringLiteral("size=%1,mode=0755").arg(bytes);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                m_options.toLatin1().constData())
        == 0) {
        m_mounted = true;
    } else {
        m_problem = QStringLiteral("cannot mount a tmpfs on %1: %2 (the test needs root)")
                        .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    }
}

SmallFileSystem::~SmallFileSystem()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

bool SmallFileSystem::setReadOnly(bool readOnly)
{
    const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
    // Without a first mount, this returns false and never calls mount.
    return m_mounted
        && ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", flags, m_options.toLatin1().constData())
        == 0;
}

void SmallFileSystem::fill(qint64 leaveFree)
{
    struct statvfs info = {};
    if (::statvfs(QFile::encodeName(m_path).constData(), &info) != 0)
        return;
    const qint64 free = qint64(info.f_bavail) * qint64(info.f_frsize);
    QFile filler(m_path + QStringLiteral("/.filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QByteArray block(4096, 'f');
    // Writes 4096-byte blocks with a shorter last one: with 10000 bytes free and leaveFree 2000 it
    // writes 4096, then 3904. A failed write, such as on a full disk, ends the loop early.
    for (qint64 left = free - leaveFree; left > 0; left -= block.size()) {
        if (filler.write(block.constData(), std::min<qint64>(left, block.size())) < 0)
            break;
    }
}

}
