#pragma once

#include <QString>
#include <QTemporaryDir>

namespace vantrell::test {

// A real file system that fills up: a tmpfs of `bytes` mounted on a new folder while this lives.
// Mounting needs root (CI runs as root); where it is not allowed isMounted() is false and
// error() says why.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }
    // Bytes still free.
    qint64 available() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

}

// Skips the test function, with the reason, where no tmpfs can be mounted.
#define VANTRELL_REQUIRE_MOUNTED(disk)                                                             \
    do {                                                                                           \
        if (!(disk).isMounted())                                                                   \
            QSKIP(qPrintable(QStringLiteral("needs a tmpfs mount (run as root): ") + (disk).error())); \
    } while (false)
