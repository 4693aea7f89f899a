#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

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

// The same behind every event posted so far at any priority, the widgets' repaints included: a
// window asks for its repaint with an event of low priority, which waits behind every call of
// normal priority. For a check that something was not repainted.
inline bool runPostedEvents(int timeoutMs = 30000)
{
    class Sign : public QObject
    {
    public:
        bool done = false;
        bool event(QEvent *event) override
        {
            if (event->type() != QEvent::User)
                return QObject::event(event);
            done = true;
            return true;
        }
    } sign;
    QCoreApplication::postEvent(&sign, new QEvent(QEvent::User), Qt::LowEventPriority);
    return QTest::qWaitFor([&] { return sign.done; }, timeoutMs);
}

// The same past the timers already due as well and the events they post, such as a view's
// deferred layout and its repaint: timers fire in the order they are due, so a timer of its own,
// due a millisecond later (a zero one may be turned into a posted call), fires after them.
inline bool runDueTimersAndPostedEvents(int timeoutMs = 30000)
{
    auto fired = std::make_shared<bool>(false);
    QTimer::singleShot(1, Qt::PreciseTimer, QCoreApplication::instance(), [fired] { *fired = true; });
    return QTest::qWaitFor([&] { return *fired; }, timeoutMs) && runPostedEvents(timeoutMs);
}

}
