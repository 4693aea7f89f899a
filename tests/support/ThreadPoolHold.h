#pragma once

#include <QSemaphore>

#include <memory>

class QThreadPool;

namespace vantrell::test {

// Keeps every thread of a pool busy while it lives (or until release()), so that work queued
// there meanwhile waits. A test holds the pool that its step runs on (the blocking work of
// runBlocking(): loading the recogniser, opening a capture) to look at a state that the step
// would otherwise end before the test gets there on a machine that is slow to schedule it.
class ThreadPoolHold
{
public:
    // Returns once every thread of the pool is held; work already running finishes first.
    explicit ThreadPoolHold(QThreadPool &pool);
    ~ThreadPoolHold();
    ThreadPoolHold(const ThreadPoolHold &) = delete;
    ThreadPoolHold &operator=(const ThreadPoolHold &) = delete;

    // Lets the queued work run.
    void release();

private:
    struct Gate // shared with the holding jobs, which may still return after this is gone
    {
        QSemaphore held;
        QSemaphore released;
    };

    int m_threads = 0;
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

}
