#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace vantrell::test {

// Keeps every thread of a thread pool busy while it lives (or until release()), so blocking work
// queued meanwhile waits: the global pool's (reading the list, painting large images), or the
// pool of runBlocking() (opening a capture, loading the recogniser).
// A test uses it to look at a state that the work would otherwise end before the test gets
// there on a machine that is slow to schedule it. Qt 6.4 paints large images on the same pool:
// a widget test keeps its window from painting meanwhile (QWidget::setUpdatesEnabled).
class ThreadPoolHold
{
public:
    // Returns once every thread of the pool is held; work already running finishes first.
    explicit ThreadPoolHold(QThreadPool *pool = QThreadPool::globalInstance());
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
