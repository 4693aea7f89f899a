/*
 * Builds a ListStamp from stat data, either of an open descriptor or of a name in an open folder
 * without following a final link; a failed stat call gives no stamp.
 */
#include "model/ListStamp.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {
constexpr qint64 kNanoseconds = 1000000000;

ListStamp stampOf(const struct stat &info)
{
    // Each time becomes one count of nanoseconds: 2 s and 5 ns make 2000000005.
    return ListStamp{.device = quint64(info.st_dev),
                     .inode = quint64(info.st_ino),
                     .size = qint64(info.st_size),
                     .modified = qint64(info.st_mtim.tv_sec) * kNanoseconds + info.st_mtim.tv_nsec,
                     .changed = qint64(info.st_ctim.tv_sec) * kNanoseconds + info.st_ctim.tv_nsec};
}
}

std::optional<ListStamp> ListStamp::ofOpenFile(int fd)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return stampOf(info);
}

std::optional<ListStamp> ListStamp::ofFile(int folder, const char *name)
{
    struct stat info = {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return stampOf(info);
}
