#pragma once

#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/CancellationToken.h"

#include <QCoroTask>
#include <memory>
#include <utility>

namespace vell {

namespace detail {
// Hands the elements of `source` on to `out` until either ends. Once `out`
// has ended (cancelled, or let go of by its reader), `source` is let go of at
// once: its producer stops (a transfer is aborted) and this relay, waiting for
// an element nobody would read, ends instead of waiting for the source's end.
// Streams are read, dropped and cancelled on the main thread.
template <class T> QCoro::Task<void> relayStream(AsyncStream<T> source, AsyncStreamContinuation<T> out)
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
    auto registration
        = token.onCancel([continuation] { continuation.finish(std::make_exception_ptr(CancelledError())); });
    detail::relayStream<T>(std::move(source), continuation);
    return { std::move(stream), std::move(registration) };
}

} // namespace vell
