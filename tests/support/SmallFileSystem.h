#pragma once

#include <QString>

namespace vantrell::test {

// A small tmpfs mounted on a new folder while it lives: a real file system that can be filled
// to the last byte. Mounting needs root, as the tests have in CI; elsewhere isMounted() is false
// and problem() says why, for the test to skip with.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &folder, qint64 bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString problem() const { return m_problem; }
    QString path() const { return m_path; }
    // Takes all the free space but `leaveFree` bytes with a file named ".filler".
    void fill(qint64 leaveFree);
    // Mounts it again read-only, or writable: a folder even root cannot write to.
    bool setReadOnly(bool readOnly);

private:
    QString m_path;
    QString m_options;
    QString m_problem;
    bool m_mounted = false;
};

}
