#pragma once

#include <QString>
#include <QTemporaryFile>

namespace vantrell::test {

// Sends standard output (or another descriptor: STDERR_FILENO for standard error) to a
// temporary file while it lives; text() reads what was written.
class CaptureStdout
{
public:
    explicit CaptureStdout(int fd = 1);
    ~CaptureStdout();
    CaptureStdout(const CaptureStdout &) = delete;
    CaptureStdout &operator=(const CaptureStdout &) = delete;

    QString text() const;

private:
    QTemporaryFile m_file;
    int m_fd;
    int m_saved = -1;
};

}
