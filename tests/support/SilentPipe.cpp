/*
 * Makes a named pipe and runs a watcher thread that, every three seconds until stopped, opens the
 * pipe to write without blocking to release any waiting reader. The destructor stops the thread,
 * releases once more and removes the pipe.
 */
#include "SilentPipe.h"

#include <QFile>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrell::test {

SilentPipe::SilentPipe(const QString &path) : m_path(path)
{
    m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (!m_made)
        return;
    m_watcher = std::thread([this] {
        std::unique_lock lock(m_mutex);
        // Loops until m_stop is set under the mutex; each timeout runs one release.
        while (!m_wake.wait_for(lock, std::chrono::seconds(3), [this] { return m_stop; }))
            letReadersGo();
    });
}

SilentPipe::~SilentPipe()
{
    if (!m_made)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_watcher.join();
    letReadersGo();
    ::unlink(QFile::encodeName(m_path).constData());
}

void SilentPipe::letReadersGo()
{
    // Without a reader the open fails at once (ENXIO); with one, it lets the reader's open return.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    m_waitedOn = true;
    ::close(fd);
}

}
