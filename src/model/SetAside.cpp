/*
 * Renames a file inside an already open folder to a timestamped name beside it. It tries numbered
 * variants and never writes over an existing file.
 */
#include "model/SetAside.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

std::optional<QString> setAside(int folder, const char *name, const QString &why)
{
    struct stat info = {};
    // Uses the file's own change time without following a link, or the current UTC time when that
    // cannot be read.
    const QDateTime written = ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0
        ? QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec, Qt::UTC)
        : QDateTime::currentDateTimeUtc();
    const QString stem =
        QFile::decodeName(name) + u'.' + why + u'-' + written.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    for (int n = 1; n <= 100; ++n) {
        const QString aside = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
        const QByteArray to = QFile::encodeName(aside);
        if (::renameat2(folder, name, folder, to.constData(), RENAME_NOREPLACE) == 0)
            return aside;
        // That name is taken, so the next number is tried, up to 100 names.
        if (errno == EEXIST)
            continue;
        // Only EINVAL or ENOSYS means the no-replace rename is unsupported. Any other error ends
        // the attempt.
        if (errno != EINVAL && errno != ENOSYS)
            return std::nullopt;
        // A file system without that rename: a name no file has, then a plain rename.
        if (::fstatat(folder, to.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        return ::renameat(folder, name, folder, to.constData()) == 0 ? std::optional(aside) : std::nullopt;
    }
    return std::nullopt;
}
