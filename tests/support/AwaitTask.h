#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <type_traits>

namespace vantrell::test {

namespace detail {
template<typename T>
QCoro::Task<> drive(QCoro::Task<T> *task, std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> *result,
                    std::exception_ptr *error, QEventLoop *loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await *task;
            result->emplace(true);
        } else {
            result->emplace(co_await *task);
        }
    } catch (...) {
        *error = std::current_exception();
    }
    loop->quit();
}
}

// Runs the event loop until the task ends and returns its value or rethrows its exception
// (QCoro::waitFor loses exceptions). A task still running after timeoutMs ends the test process,
// as its frame would outlive what it points to.
template<typename T>
T await(QCoro::Task<T> task, int timeoutMs = 60000)
{
    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    auto driver = detail::drive(&task, &result, &error, &loop);
    if (!result && !error) {
        QTimer::singleShot(timeoutMs, &loop, [] { qFatal("a task did not finish in time"); });
        loop.exec();
    }
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

}
