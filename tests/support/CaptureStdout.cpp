/*
 * Points a descriptor at a temporary file with dup2 while the object lives, flushing stdio buffers
 * before each switch and each read so that text() sees everything.
 */
#include "CaptureStdout.h"

#include <cstdio>
#include <unistd.h>

namespace vantrell::test {

CaptureStdout::CaptureStdout(int fd) : m_fd(fd)
{
    std::fflush(nullptr);
    // When the temporary file cannot open, nothing is redirected and m_saved stays -1, so the
    // destructor leaves the descriptor alone.
    if (!m_file.open())
        return;
    m_saved = ::dup(m_fd);
    ::dup2(m_file.handle(), m_fd);
}

CaptureStdout::~CaptureStdout()
{
    std::fflush(nullptr);
    if (m_saved >= 0) {
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
    }
}

QString CaptureStdout::text() const
{
    std::fflush(nullptr);
    QFile f(m_file.fileName());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(f.readAll());
}

}
