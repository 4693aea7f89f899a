/*
 * Runs queued tasks on a set of threads that grows on demand: enqueue starts a new worker only
 * when the queue holds more tasks than idle workers and the limit allows, otherwise it wakes one.
 * All state sits under one mutex. Once shutdown sets the stopping flag, workers still empty the
 * queue before they return and are joined.
 */
#include "WorkerPool.h"

namespace standin {

WorkerPool::WorkerPool(std::size_t limit) : m_limit(limit) {}

WorkerPool::~WorkerPool()
{
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
    // Every idle worker already has a queued task to take: this one needs a worker of its own.
    if (m_tasks.size() > m_idle && m_workers.size() < m_limit)
        m_workers.emplace_back([this] { work(); });
    else
        m_wake.notify_one();
}

void WorkerPool::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &worker : m_workers) {
        if (worker.joinable())
            worker.join();
    }
}

void WorkerPool::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_tasks.empty()) {
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            --m_idle;
            // Woken with an empty queue can only mean stopping; with tasks left, a stopping worker
            // keeps running them.
            if (m_tasks.empty())
                return;
        }
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // The lock is dropped while the task runs, so enqueue and the other workers are not held
        // up by a long task.
        lock.unlock();
        task();
        lock.lock();
    }
}

}
