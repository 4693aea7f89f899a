#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>

// The threads of blocking work. Never Qt's global pool: painting splits its fills across that
// pool and waits for them, so work that blocks there would freeze the window.
inline QThreadPool *blockingPool()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("blocking work"));
        return p;
    }();
    return pool;
}

// Runs blocking work (waiting for the sound server, opening files) on blockingPool() and
// resumes the awaiting coroutine on its own thread with the result, or rethrows there what the
// work threw. The work must own everything it touches: the awaiting object may be gone by then.
// Await it as a named task (auto task = runBlocking(...); co_await task;): GCC 12 destroys a
// lambda twice when it is passed to a coroutine template inside the co_await expression.
template<typename Work>
QCoro::Task<std::invoke_result_t<Work &>> runBlocking(Work work)
{
    using Result = std::invoke_result_t<Work &>;
    struct Outcome
    {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    // Named, not awaited in place, for the same reason.
    QFuture<Outcome> future = QtConcurrent::run(blockingPool(), [work = std::move(work)]() mutable {
        Outcome result;
        try {
            result.value.emplace(work());
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    });
    const Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return *outcome.value;
}
