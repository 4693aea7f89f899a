#pragma once

#include "AwaitTask.h"

#include "backend/APIError.h"
#include "backend/TokenStore.h"

#include <QtTest>

#include <functional>
#include <optional>

// Small helpers shared by the backend tests.
namespace backendtest {

inline std::optional<QString> storedToken(TokenStore &tokens)
{
    return vantrell::test::await(tokens.read());
}

inline void storeToken(TokenStore &tokens, const QString &token)
{
    vantrell::test::await(tokens.write(token));
}

inline void removeToken(TokenStore &tokens)
{
    vantrell::test::await(tokens.remove());
}

// Runs the task and returns the APIError it throws, or none when it succeeds; any other
// exception escapes.
template<typename T>
std::optional<APIError> apiErrorOf(QCoro::Task<T> task)
{
    try {
        vantrell::test::await(std::move(task));
    } catch (const APIError &error) {
        return error;
    }
    return std::nullopt;
}

template<typename T>
QCoro::Task<> discard(QCoro::Task<T> task)
{
    co_await task;
}

}
