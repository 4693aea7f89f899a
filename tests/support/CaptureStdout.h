#pragma once

#include <QString>
#include <QTemporaryFile>

namespace vantrell::test {

// Sends standard output to a temporary file while it lives; text() reads what was printed.
class CaptureStdout
{
public:
    CaptureStdout();
    ~CaptureStdout();
    CaptureStdout(const CaptureStdout &) = delete;
    CaptureStdout &operator=(const CaptureStdout &) = delete;

    QString text() const;

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

}
