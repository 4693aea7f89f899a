#pragma once

#include "model/FileCalls.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vantrell::test {

// The store's file calls, with each rename held until the test opens the gate: the writer thread
// stops in the middle of a save, with the list written but not yet in its place.
class GatedRenames : public FileCalls
{
public:
    int renameAt(int folder, const char *from, const char *to) override
    {
        std::unique_lock lock(m_mutex);
        m_reached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        return FileCalls::renameAt(folder, from, to);
    }
    // Returns once a rename waits at the gate, or false when none came.
    bool waitUntilReached()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_reached; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

}
