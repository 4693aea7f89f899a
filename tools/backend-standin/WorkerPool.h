#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace standin {

// The stand-in's workers: one more is started only when a connection finds every worker busy, up
// to a limit. A burst of sign-ins, each holding its worker while it hashes, gets a worker each, so
// a request arriving meanwhile does not wait behind them all; a stand-in that serves one test at a
// time keeps a thread or two.
class WorkerPool : public httplib::TaskQueue
{
public:
    explicit WorkerPool(std::size_t limit);
    ~WorkerPool() override;

    void enqueue(std::function<void()> task) override;
    // Runs what is queued, then joins every worker.
    void shutdown() override;

private:
    void work();

    const std::size_t m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::thread> m_workers;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

}
