#pragma once

#include "model/ListStamp.h"

#include <mutex>
#include <optional>

// The state of a list file that a window's list holds everything of: the file as the window last
// took it in, or as the window's last save put it in place; none where there was no file. The
// store's writer thread checks it right before it replaces the file, and moves it on after; the
// window sets it when it takes in what it read. Safe on any thread.
class KnownStamp
{
public:
    std::optional<ListStamp> get() const
    {
        std::lock_guard lock(m_mutex);
        return m_stamp;
    }
    void set(const std::optional<ListStamp> &stamp)
    {
        std::lock_guard lock(m_mutex);
        m_stamp = stamp;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<ListStamp> m_stamp;
};
