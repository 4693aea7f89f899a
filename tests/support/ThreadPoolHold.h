#pragma once

#include <QSemaphore>

class QThreadPool;

#include <memory>

namespace vantrell::test {

// Keeps every thread of a pool busy while it lives (or until release()), so work queued there
// meanwhile waits: on blockingPool(), loading the recogniser or opening a capture. A test uses it
// to look at a state that the work would otherwise end before the test gets there on a machine
// that is slow to schedule it.
class ThreadPoolHold
{
public:
    // Returns once every thread of the pool is held; work already running finishes first.
    explicit ThreadPoolHold(QThreadPool *pool);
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
