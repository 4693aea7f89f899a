#pragma once

#include <QByteArray>
#include <QString>

// A file of the user's or of the recordings list, opened for reading only when it is a regular
// file. A named pipe, a socket, a device or a folder in its place is refused as a missing file
// would be (ENOENT), without waiting: opening a pipe nobody writes to would block for good, and
// opening a device can do things of its own. Links are followed.
//
// Libraries that open a file by name read this very file through name(), so what was checked is
// what they read, even if the path is replaced in between. Closes the file when destroyed.
class RegularFile
{
public:
    explicit RegularFile(const QString &path);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The system's error number when the file is not open: ENOENT also for a file that is there
    // but not a regular file.
    int error() const { return m_error; }
    // A path that names the open file itself (/proc/self/fd/N) while this object lives; empty
    // when not open.
    QByteArray name() const;

private:
    int m_fd = -1;
    int m_error = 0;
};
