#pragma once

#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/CancellationToken.h"

#include <QCoroTask>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vell {

// One running mint whose result any number of callers await. Started once
// with the operation to run; every `wait()` ends with its value or rethrows
// its error. Main thread only.
template <class T> class SharedMint final : public std::enable_shared_from_this<SharedMint<T>> {
public:
    using Operation = std::function<QCoro::Task<T>(CancellationToken)>;

    explicit SharedMint(std::uint64_t id)
        : m_id(id)
    {
    }

    std::uint64_t id() const { return m_id; }
    bool isDone() const { return m_done; }
    void cancel() { m_cancellation.cancel(); }

    // Runs `operation`; `onDone` is called once it has ended, before any
    // waiter resumes.
    void start(Operation operation, std::function<void(SharedMint&)> onDone = {})
    {
        run(this->shared_from_this(), std::move(operation), std::move(onDone));
    }

    QCoro::Task<T> wait()
    {
        auto self = this->shared_from_this();
        if (!self->m_done) {
            auto [stream, input] = makeStream<bool>();
            self->m_waiters.push_back(input);
            co_await stream.next();
        }
        if (self->m_error)
            std::rethrow_exception(self->m_error);
        T value = *self->m_value;
        co_return value;
    }

    const std::optional<T>& value() const { return m_value; }
    const std::exception_ptr& error() const { return m_error; }

private:
    static QCoro::Task<void> run(
        std::shared_ptr<SharedMint> self, Operation operation, std::function<void(SharedMint&)> onDone)
    {
        try {
            auto task = operation(self->m_cancellation.token());
            T value = co_await std::move(task);
            self->m_value.emplace(std::move(value));
        } catch (...) {
            self->m_error = std::current_exception();
        }
        self->m_done = true;
        if (onDone)
            onDone(*self);
        for (auto& waiter : std::exchange(self->m_waiters, {}))
            waiter.yield(true);
    }

    std::uint64_t m_id;
    CancellationSource m_cancellation;
    bool m_done = false;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::vector<AsyncStreamContinuation<bool>> m_waiters;
};

} // namespace vell
