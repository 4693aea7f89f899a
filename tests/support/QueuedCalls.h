#pragma once

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace vantrell::test {

// Runs the event loop until every call queued on the main thread before this one has run: a
// call of its own, queued behind them, is the sign. For a check that something did not follow
// an action, where the follow-up would have been queued by the action.
inline bool runQueuedCalls(int timeoutMs = 30000)
{
    auto done = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done] { *done = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return *done; }, timeoutMs);
}

}
