#include "CaptureStdout.h"

#include <cstdio>
#include <unistd.h>

namespace vantrell::test {

CaptureStdout::CaptureStdout()
{
    std::fflush(stdout);
    if (!m_file.open())
        return;
    m_saved = ::dup(STDOUT_FILENO);
    ::dup2(m_file.handle(), STDOUT_FILENO);
}

CaptureStdout::~CaptureStdout()
{
    std::fflush(stdout);
    if (m_saved >= 0) {
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }
}

QString CaptureStdout::text() const
{
    std::fflush(stdout);
    QFile f(m_file.fileName());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(f.readAll());
}

}
