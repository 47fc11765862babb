#pragma once

#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vell {

// A stream (or an operation) that went quiet for longer than its deadline.
class DeadlineExceededError final : public std::runtime_error {
public:
    DeadlineExceededError()
        : std::runtime_error("no answer before the deadline")
    {
    }
};

// How long a stream may take for its first element and between two elements,
// and, when `whole` is set, for all of it from the moment it is read.
struct StreamDeadline {
    Clock* clock = nullptr;
    Clock::Duration firstElement {};
    Clock::Duration betweenElements {};
    std::optional<Clock::Duration> whole = std::nullopt;
};

namespace detail {
// One re-armable timer on a clock that ends `out` with DeadlineExceededError
// when it fires; disarmed when dropped.
template <class T> class DeadlineTimer final : public std::enable_shared_from_this<DeadlineTimer<T>> {
public:
    DeadlineTimer(Clock& clock, AsyncStreamContinuation<T> out)
        : m_clock(clock)
        , m_out(std::move(out))
    {
    }
    ~DeadlineTimer() { disarm(); }
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    void arm(Clock::Duration delay)
    {
        disarm();
        m_id = m_clock.scheduleAfter(delay, [weak = this->weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->m_id = 0;
                self->m_out.finish(std::make_exception_ptr(DeadlineExceededError()));
            }
        });
    }
    void disarm()
    {
        if (m_id)
            m_clock.cancel(std::exchange(m_id, 0));
    }

private:
    Clock& m_clock;
    AsyncStreamContinuation<T> m_out;
    Clock::TimerId m_id = 0;
};

// Hands a task's result on as the one element of `out`.
template <class T> QCoro::Task<void> relayTask(QCoro::Task<T> task, AsyncStreamContinuation<T> out)
{
    try {
        T value = co_await std::move(task);
        out.yield(std::move(value));
        out.finish();
    } catch (...) {
        out.finish(std::current_exception());
    }
}

// Hands the elements of `source` on to `out` until either ends. Once `out`
// has ended (cancelled, or let go of by its reader), `source` is let go of at
// once: its producer stops (a transfer is aborted) and this relay, waiting for
// an element nobody would read, ends instead of waiting for the source's end.
// Streams are read, dropped and cancelled on the main thread.
// `wholeTimer` is only held, so that it lasts as long as the relay.
template <class T>
QCoro::Task<void> relayStream(AsyncStream<T> source, AsyncStreamContinuation<T> out,
    std::shared_ptr<DeadlineTimer<T>> timer = {}, Clock::Duration between = {},
    [[maybe_unused]] std::shared_ptr<DeadlineTimer<T>> wholeTimer = {})
{
    const auto held = std::make_shared<AsyncStream<T>>(std::move(source));
    out.onTermination([weak = std::weak_ptr<AsyncStream<T>>(held)] {
        if (const auto stream = weak.lock())
            *stream = AsyncStream<T>();
    });
    try {
        while (auto value = co_await held->next()) {
            if (out.yield(std::move(*value)) == YieldResult::terminated)
                co_return;
            if (timer)
                timer->arm(between);
        }
        out.finish();
    } catch (...) {
        out.finish(std::current_exception());
    }
}
} // namespace detail

// A stream that ends with CancelledError as soon as `token` is cancelled,
// even while its consumer waits for the next element of `source`. Keep the
// registration as long as the stream is read.
template <class T>
std::pair<AsyncStream<T>, CancellationRegistration> cancellableStream(AsyncStream<T> source, CancellationToken token)
{
    auto [stream, continuation] = makeStream<T>();
    // An init-capture: clang 14, which clang-tidy runs on, cannot capture a structured binding.
    auto registration = token.onCancel(
        [continuation = continuation] { continuation.finish(std::make_exception_ptr(CancelledError())); });
    detail::relayStream<T>(std::move(source), continuation);
    return { std::move(stream), std::move(registration) };
}

// The same, also ending with DeadlineExceededError when `source` gives no
// element within the deadline's first wait, or none within its wait between
// two elements, or has not ended within its whole time. The source is let go
// of then, as on a cancel.
template <class T>
std::pair<AsyncStream<T>, CancellationRegistration> cancellableStream(
    AsyncStream<T> source, CancellationToken token, StreamDeadline deadline)
{
    auto [stream, continuation] = makeStream<T>();
    // An init-capture: clang 14, which clang-tidy runs on, cannot capture a structured binding.
    auto registration = token.onCancel(
        [continuation = continuation] { continuation.finish(std::make_exception_ptr(CancelledError())); });
    auto timer = std::make_shared<detail::DeadlineTimer<T>>(*deadline.clock, continuation);
    timer->arm(deadline.firstElement);
    std::shared_ptr<detail::DeadlineTimer<T>> wholeTimer;
    if (deadline.whole) {
        wholeTimer = std::make_shared<detail::DeadlineTimer<T>>(*deadline.clock, continuation);
        wholeTimer->arm(*deadline.whole);
    }
    detail::relayStream<T>(
        std::move(source), continuation, std::move(timer), deadline.betweenElements, std::move(wholeTimer));
    return { std::move(stream), std::move(registration) };
}

// An operation's result as a stream of one element, so that a deadline can
// be put on it. A late result is dropped.
template <class T> AsyncStream<T> streamOfResult(QCoro::Task<T> task)
{
    auto [stream, continuation] = makeStream<T>();
    detail::relayTask<T>(std::move(task), continuation);
    return std::move(stream);
}

// The operation's result, or DeadlineExceededError once `timeout` passes on
// `clock` without one, or CancelledError once `token` is cancelled.
template <class T>
QCoro::Task<T> withDeadline(QCoro::Task<T> task, Clock& clock, Clock::Duration timeout, CancellationToken token = {})
{
    const StreamDeadline deadline { &clock, timeout, timeout };
    auto [results, registration] = cancellableStream(streamOfResult<T>(std::move(task)), token, deadline);
    auto result = co_await results.next();
    if (!result)
        throw DeadlineExceededError();
    T value = std::move(*result);
    co_return value;
}

} // namespace vell
