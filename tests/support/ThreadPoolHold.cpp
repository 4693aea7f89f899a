#include "ThreadPoolHold.h"

#include <QTest>
#include <QThreadPool>

namespace vantrell::test {

ThreadPoolHold::ThreadPoolHold(QThreadPool *pool)
{
    m_threads = pool->maxThreadCount();
    for (int i = 0; i < m_threads; ++i) {
        pool->start([gate = m_gate] {
            gate->held.release();
            gate->released.acquire();
        });
    }
    // The event loop runs meanwhile: work still running may wait for the main thread.
    if (!QTest::qWaitFor([this] { return m_gate->held.available() == m_threads; }, 60000))
        qFatal("the thread pool did not become free");
}

ThreadPoolHold::~ThreadPoolHold()
{
    release();
}

void ThreadPoolHold::release()
{
    m_gate->released.release(m_threads);
    m_threads = 0;
}

}
