#pragma once

#include <QtGlobal>

#include <optional>

// What tells one state of a file from another without reading it: which file it is, its size and
// when it was last changed. A file replaced by another (a rename over it) has another inode; one
// written in place has another size or change time.
struct ListStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    // Nanoseconds since the epoch: the content's last change, and the inode's.
    qint64 modified = 0;
    qint64 changed = 0;
    bool operator==(const ListStamp &) const = default;

    // The stamp of an open file; none where it cannot be read.
    static std::optional<ListStamp> ofOpenFile(int fd);
    // The stamp of the file `name` in the open folder `folder`, the link itself where it is one;
    // none where there is no such file or it cannot be read.
    static std::optional<ListStamp> ofFile(int folder, const char *name);
};
