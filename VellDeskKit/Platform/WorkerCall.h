#pragma once

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <memory>
#include <type_traits>
#include <utility>

namespace vell {

// Runs `job` on a worker through `post`, which must run every job it is given
// (with whatever arguments the worker passes, such as its connection), and
// hands the job's result to the awaiting coroutine on the awaiting thread.
// The job must not throw.
template <class T, class Post, class Job> QCoro::Task<T> callOnWorker(Post&& post, Job job)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    post([promise, job = std::move(job)](auto&&... args) mutable {
        if constexpr (std::is_void_v<T>) {
            job(std::forward<decltype(args)>(args)...);
        } else {
            promise->addResult(job(std::forward<decltype(args)>(args)...));
        }
        promise->finish();
    });
    if constexpr (std::is_void_v<T>) {
        co_await std::move(future);
    } else {
        co_return co_await std::move(future);
    }
}

} // namespace vell
