#pragma once

#include <cstddef>
#include <sys/types.h>

// The system calls through which the store replaces a file atomically and reads the list, one
// virtual function each, so a test can see their order, make any one of them fail, or change the
// file between them. This base class makes the real calls; EINTR is the caller's to retry.
class FileCalls
{
public:
    virtual ~FileCalls() = default;

    virtual int openAt(int folder, const char *name, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void *data, size_t size);
    // Called on several threads at once.
    virtual ssize_t pread(int fd, void *data, size_t size, off_t offset);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int renameAt(int folder, const char *from, const char *to);
    virtual int unlinkAt(int folder, const char *name);

    // The real calls.
    static FileCalls &system();
};
