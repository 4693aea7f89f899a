#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vantrell::test {

// A named pipe that nobody writes to, at `path` while it lives. Opening it to read waits for a
// writer for good; so that a test of code that does so fails instead of hanging, a watcher lets
// any reader it finds waiting go on every few seconds (it opens the pipe to write and closes it
// again: the reader then reads an empty file) and notes that one waited. Code that never opens
// the pipe leaves the watcher nothing to do, however slow the machine.
class SilentPipe
{
public:
    explicit SilentPipe(const QString &path);
    // Lets a waiting reader go and removes the pipe.
    ~SilentPipe();
    SilentPipe(const SilentPipe &) = delete;
    SilentPipe &operator=(const SilentPipe &) = delete;

    bool isMade() const { return m_made; }
    QString path() const { return m_path; }
    // A reader was found waiting to open the pipe.
    bool wasWaitedOn() const { return m_waitedOn; }

private:
    void letReadersGo();

    QString m_path;
    bool m_made = false;
    std::atomic<bool> m_waitedOn = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_watcher;
};

}
