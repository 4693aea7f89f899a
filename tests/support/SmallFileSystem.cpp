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
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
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
    for (qint64 left = free - leaveFree; left > 0; left -= block.size()) {
        if (filler.write(block.constData(), std::min<qint64>(left, block.size())) < 0)
            break;
    }
}

}
