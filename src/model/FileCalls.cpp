/*
 * Passes each call straight to the POSIX function of the same role and returns its result
 * unchanged, leaving errno as the system set it.
 */
#include "model/FileCalls.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int FileCalls::openAt(int folder, const char *name, int flags, mode_t mode)
{
    return ::openat(folder, name, flags, mode);
}

ssize_t FileCalls::write(int fd, const void *data, size_t size)
{
    return ::write(fd, data, size);
}

ssize_t FileCalls::pread(int fd, void *data, size_t size, off_t offset)
{
    return ::pread(fd, data, size, offset);
}

int FileCalls::fsync(int fd)
{
    return ::fsync(fd);
}

int FileCalls::close(int fd)
{
    return ::close(fd);
}

int FileCalls::renameAt(int folder, const char *from, const char *to)
{
    // Both names are resolved in the same folder descriptor, so a rename never moves a file
    // between folders.
    return ::renameat(folder, from, folder, to);
}

int FileCalls::unlinkAt(int folder, const char *name)
{
    // Flag 0 removes a non-directory entry only; a directory name fails.
    return ::unlinkat(folder, name, 0);
}

FileCalls &FileCalls::system()
{
    // One instance, created on first use and shared by every caller; it holds no state of its own.
    static FileCalls calls;
    return calls;
}
