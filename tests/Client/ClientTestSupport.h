#pragma once

#include "Client/APIClient.h"
#include "Foundation/AsyncStream.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <vector>

namespace vell::test {

// Runs a task to completion in a nested event loop (tests only) and returns
// its value or rethrows its error. Gives up after `timeoutMs` of real time,
// so a lost wake-up fails the test instead of hanging it.
template<class T>
T runTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    auto body = [](QCoro::Task<T> inner, auto* out, std::exception_ptr* failure, bool* finished,
                    QEventLoop* quit) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out->emplace(true);
            } else {
                out->emplace(co_await std::move(inner));
            }
        } catch (...) {
            *failure = std::current_exception();
        }
        *finished = true;
        quit->quit();
    };
    auto runner = body(std::move(task), &result, &error, &done, &loop);
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.quit(); });
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Drains a stream until it ends.
template<class T>
std::vector<T> collect(AsyncStream<T> stream, int timeoutMs = 10000)
{
    auto drain = [](AsyncStream<T> source) -> QCoro::Task<std::vector<T>> {
        std::vector<T> all;
        while (auto value = co_await source.next())
            all.push_back(std::move(*value));
        co_return all;
    };
    return runTask(drain(std::move(stream)), timeoutMs);
}

// The APIError a task fails with; fails the test when it succeeds or fails
// otherwise.
template<class T>
std::optional<APIError> apiErrorOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const APIError& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "unexpected error: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "the task succeeded";
    return std::nullopt;
}

} // namespace vell::test
