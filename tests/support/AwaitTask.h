#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace vell::test {

// Runs a task to its end in a nested event loop and hands back its result or
// rethrows its error (QCoro::waitFor never returns when a task throws).
// Gives up after `timeoutMs` of real time.
template <class T> T awaitTask(QCoro::Task<T> task, int timeoutMs = 15000)
{
    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    // NOLINTNEXTLINE(bugprone-use-after-move): each branch moves `inner` once; the check reads both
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

} // namespace vell::test
