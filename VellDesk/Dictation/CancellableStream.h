#pragma once

#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/CancellationToken.h"

#include <QCoroTask>
#include <utility>

namespace vell {

namespace detail {
template <class T> QCoro::Task<void> relayStream(AsyncStream<T> source, AsyncStreamContinuation<T> out)
{
    try {
        while (auto value = co_await source.next()) {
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
