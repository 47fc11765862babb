#pragma once

#include "Foundation/Async/HandOffLock.h"

#include <coroutine>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vell {

// How a stream buffers elements its consumer has not taken yet.
struct BufferingPolicy {
    enum class Kind { unbounded, bufferingNewest, bufferingOldest };
    Kind kind = Kind::unbounded;
    std::size_t limit = std::numeric_limits<std::size_t>::max();

    static BufferingPolicy unbounded() { return {}; }
    // When full, the oldest buffered element gives way to the new one.
    static BufferingPolicy bufferingNewest(std::size_t n) { return { Kind::bufferingNewest, n }; }
    // When full, the new element is dropped.
    static BufferingPolicy bufferingOldest(std::size_t n) { return { Kind::bufferingOldest, n }; }
};

enum class YieldResult {
    enqueued,
    dropped, // buffer full: an element (the oldest or this one, per policy) was dropped
    terminated, // finished, or the consumer went away
};

namespace detail {

// The buffer of a stream: a ring that keeps its storage, so that a stream
// that hands elements over one by one allocates nothing once it has grown
// (a deque allocates and frees a block every few elements of a large type).
template <class T> class RingQueue final {
public:
    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    T& front() { return *m_slots[m_head]; }

    void pop_front()
    {
        m_slots[m_head].reset();
        m_head = (m_head + 1) & (m_capacity - 1);
        --m_size;
    }

    void push_back(T&& value)
    {
        nextSlot().emplace(std::move(value));
        ++m_size;
    }

    // The empty slot after the last element, for an element built where it
    // will stay; pushBuilt() makes it the last element.
    std::optional<T>& nextSlot()
    {
        if (m_size == m_capacity)
            grow();
        return m_slots[(m_head + m_size) & (m_capacity - 1)];
    }
    void pushBuilt() { ++m_size; }

    void clear()
    {
        while (!empty())
            pop_front();
    }

    // Trades contents and storage with another ring.
    void swap(RingQueue& other) noexcept
    {
        m_slots.swap(other.m_slots);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_head, other.m_head);
        std::swap(m_size, other.m_size);
    }

private:
    void grow()
    {
        std::vector<std::optional<T>> slots(m_slots.empty() ? 16 : 2 * m_slots.size());
        for (std::size_t i = 0; i < m_size; ++i)
            slots[i] = std::move(m_slots[(m_head + i) & (m_capacity - 1)]);
        m_slots = std::move(slots);
        m_capacity = m_slots.size();
        m_head = 0;
    }

    std::vector<std::optional<T>> m_slots; // a power of two in size
    std::size_t m_capacity = 0; // its size, kept apart (no division by the slot size)
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};

// Runs fn once on the application's main loop, queued (AsyncStream.cpp, so
// that this header stays free of QCoreApplication).
void postToMainLoop(std::function<void()> fn);

// Apart by this much, two fields never share a cache line, nor the pair of
// lines that x86 processors fetch together.
inline constexpr std::size_t kSeparateCacheLines = 128;

template <class T> struct StreamState {
    HandOffLock mutex;
    RingQueue<T> buffer;
    // The consumer's own: elements of an unbounded stream it took from the
    // buffer all at once, handed out without the lock. It sits on lines of
    // its own: the consumer writes it on every element it hands out, and on
    // a line shared with the lock and the buffer each of those writes would
    // take the line from the producer's core, and the producer's next yield
    // take it back (a transfer that costs more or less with where the two
    // threads run).
    alignas(kSeparateCacheLines) RingQueue<T> taken;
    alignas(kSeparateCacheLines) BufferingPolicy policy;
    bool finished = false;
    bool terminated = false;
    bool wakePosted = false;
    std::exception_ptr failure; // why the producer ended the stream, if it failed
    std::coroutine_handle<> waiter;
    std::function<void()> onTermination;

    // Takes the oldest buffered element, if any. The consumer only: of an
    // unbounded stream it takes every buffered element under one lock (the
    // two rings trade storage) and hands the rest out on later calls; of a
    // bounded one it takes one at a time, so that the policy still applies
    // to every element not handed out yet.
    std::optional<T> take()
    {
        if (taken.empty()) {
            std::lock_guard lock(mutex);
            if (buffer.empty())
                return std::nullopt;
            if (policy.kind != BufferingPolicy::Kind::unbounded) {
                std::optional<T> value(std::move(buffer.front()));
                buffer.pop_front();
                return value;
            }
            taken.swap(buffer);
        }
        std::optional<T> value(std::move(taken.front()));
        taken.pop_front();
        return value;
    }

    // Called with the lock held, by the consumer.
    bool hasElementLocked() const { return !taken.empty() || !buffer.empty(); }

    // Called with the lock held; returns the termination handler to run
    // outside it, once.
    std::function<void()> takeTermination() { return std::exchange(onTermination, nullptr); }

    // Called with the lock held: hands the waiting consumer one queued wake-up.
    void wakeLocked(const std::shared_ptr<StreamState>& self)
    {
        if (!waiter || wakePosted)
            return;
        wakePosted = true;
        postToMainLoop([self] {
            std::coroutine_handle<> handle;
            {
                std::lock_guard lock(self->mutex);
                self->wakePosted = false;
                handle = std::exchange(self->waiter, nullptr);
            }
            if (handle)
                handle.resume();
        });
    }
};

} // namespace detail

// The producer's handle of a stream. Copyable; every method is thread-safe,
// so an audio callback can feed the stream: it only locks, appends and, on the
// consumer's first element after waiting, posts one wake-up to the main loop.
template <class T> class AsyncStreamContinuation {
public:
    AsyncStreamContinuation() = default;
    explicit AsyncStreamContinuation(std::shared_ptr<detail::StreamState<T>> state)
        : m_state(std::move(state))
    {
    }

    YieldResult yield(const T& value) const { return yield(T(value)); }

    // Moves the element straight into the buffer.
    YieldResult yield(T&& value) const
    {
        if (!m_state)
            return YieldResult::terminated;
        std::lock_guard lock(m_state->mutex);
        return yieldLocked(m_state, std::move(value));
    }

    // Builds the element where it is buffered, so that it is never moved on
    // the way: build(std::optional<T>& slot) emplaces it into the empty slot,
    // or leaves the slot empty to yield nothing (the result is then
    // `enqueued`). Without room (a bounded policy at its limit), build runs
    // on an empty slot of its own and its element goes through yield. build
    // runs with the stream locked: it must not use this stream. When build
    // throws, nothing is yielded and the exception propagates. Nothing is
    // built once the stream has ended.
    template <class Build> YieldResult yieldBuilt(Build&& build) const
    {
        if (!m_state)
            return YieldResult::terminated;
        std::lock_guard lock(m_state->mutex);
        return yieldBuiltLocked(m_state, build);
    }

    // Several elements yielded under one lock, the stream locked from the
    // batch's start to its end: a producer that has a run of elements at
    // once (the events of one chunk of a body) pays for one lock, not one
    // for each. While a batch is open, its producer uses the stream only
    // through the batch; a consumer on another thread waits for its end. It
    // lives no longer than the continuation it was opened on.
    class Batch {
    public:
        explicit Batch(const AsyncStreamContinuation& output)
            : m_state(output.m_state)
        {
            if (m_state)
                m_state->mutex.lock();
        }
        ~Batch()
        {
            if (m_state)
                m_state->mutex.unlock();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // As the stream's yieldBuilt.
        template <class Build> YieldResult yieldBuilt(Build&& build)
        {
            return m_state ? yieldBuiltLocked(m_state, build) : YieldResult::terminated;
        }

    private:
        const std::shared_ptr<detail::StreamState<T>>& m_state;
    };

    // Ends the stream: the consumer gets what is buffered, then the end.
    // With an error, the end is that error: `next()` throws it once every
    // buffered element has been taken.
    void finish(std::exception_ptr failure = {}) const
    {
        if (!m_state)
            return;
        std::function<void()> termination;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->finished || m_state->terminated)
                return;
            m_state->finished = true;
            m_state->failure = std::move(failure);
            termination = m_state->takeTermination();
            m_state->wakeLocked(m_state);
        }
        if (termination)
            termination();
    }

    // Runs once when the stream ends: finished by the producer or dropped by
    // the consumer. Runs at once when it already has ended.
    void onTermination(std::function<void()> handler) const
    {
        if (!m_state)
            return;
        {
            std::lock_guard lock(m_state->mutex);
            if (!m_state->finished && !m_state->terminated) {
                m_state->onTermination = std::move(handler);
                return;
            }
        }
        if (handler)
            handler();
    }

    bool isTerminated() const
    {
        if (!m_state)
            return true;
        std::lock_guard lock(m_state->mutex);
        return m_state->finished || m_state->terminated;
    }

private:
    static YieldResult yieldLocked(const std::shared_ptr<detail::StreamState<T>>& state, T&& value)
    {
        if (state->finished || state->terminated)
            return YieldResult::terminated;
        auto result = YieldResult::enqueued;
        const auto& policy = state->policy;
        if (state->buffer.size() >= policy.limit) {
            result = YieldResult::dropped;
            if (policy.kind == BufferingPolicy::Kind::bufferingOldest || policy.limit == 0)
                return result;
            state->buffer.pop_front();
        }
        state->buffer.push_back(std::move(value));
        state->wakeLocked(state);
        return result;
    }

    // No room: the element takes the way of yield, and its policy.
    template <class Build>
    [[gnu::noinline]] static YieldResult yieldBuiltWithoutRoom(
        const std::shared_ptr<detail::StreamState<T>>& state, Build& build)
    {
        std::optional<T> element;
        build(element);
        return element ? yieldLocked(state, std::move(*element)) : YieldResult::enqueued;
    }

    template <class Build>
    static YieldResult yieldBuiltLocked(const std::shared_ptr<detail::StreamState<T>>& state, Build& build)
    {
        if (state->finished || state->terminated)
            return YieldResult::terminated;
        if (state->buffer.size() >= state->policy.limit)
            return yieldBuiltWithoutRoom(state, build);
        std::optional<T>& slot = state->buffer.nextSlot();
        try {
            build(slot);
        } catch (...) {
            slot.reset();
            throw;
        }
        if (slot) {
            state->buffer.pushBuilt();
            state->wakeLocked(state);
        }
        return YieldResult::enqueued;
    }

    std::shared_ptr<detail::StreamState<T>> m_state;
};

// The consumer's end of a stream, used on the main thread:
//     while (auto value = co_await stream.next()) { ... }
// Move-only; destroying it ends the stream for the producer.
template <class T> class AsyncStream {
public:
    AsyncStream() = default;
    explicit AsyncStream(std::shared_ptr<detail::StreamState<T>> state)
        : m_state(std::move(state))
    {
    }
    AsyncStream(AsyncStream&&) noexcept = default;
    AsyncStream& operator=(AsyncStream&& other) noexcept
    {
        if (this != &other) {
            terminate();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    AsyncStream(const AsyncStream&) = delete;
    AsyncStream& operator=(const AsyncStream&) = delete;
    ~AsyncStream() { terminate(); }

    bool isValid() const { return m_state != nullptr; }

    class NextAwaiter {
    public:
        explicit NextAwaiter(std::shared_ptr<detail::StreamState<T>> state)
            : m_state(std::move(state))
        {
        }
        NextAwaiter(NextAwaiter&& other) noexcept
            : m_state(std::move(other.m_state))
            , m_handle(std::exchange(other.m_handle, nullptr))
        {
        }
        NextAwaiter(const NextAwaiter&) = delete;
        NextAwaiter& operator=(const NextAwaiter&) = delete;
        NextAwaiter& operator=(NextAwaiter&&) = delete;
        // A coroutine destroyed while it waits here is no longer woken: a
        // wake-up queued by the producer or by dropping the stream finds no
        // waiter instead of a freed frame.
        ~NextAwaiter()
        {
            if (!m_state || !m_handle)
                return;
            std::lock_guard lock(m_state->mutex);
            if (m_state->waiter == m_handle)
                m_state->waiter = nullptr;
        }

        bool await_ready() const
        {
            if (!m_state)
                return true;
            if (!m_state->taken.empty())
                return true;
            std::lock_guard lock(m_state->mutex);
            return !m_state->buffer.empty() || m_state->finished || m_state->terminated;
        }

        bool await_suspend(std::coroutine_handle<> handle)
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->hasElementLocked() || m_state->finished || m_state->terminated)
                return false;
            m_state->waiter = handle;
            m_handle = handle;
            return true;
        }

        std::optional<T> await_resume()
        {
            if (!m_state)
                return std::nullopt;
            if (auto value = m_state->take())
                return value;
            std::exception_ptr failure;
            {
                std::lock_guard lock(m_state->mutex);
                failure = m_state->failure;
            }
            if (failure)
                std::rethrow_exception(failure);
            return std::nullopt;
        }

    private:
        std::shared_ptr<detail::StreamState<T>> m_state;
        std::coroutine_handle<> m_handle;
    };

    // The next element, or nullopt once the stream has ended and is drained;
    // throws the producer's error instead when it ended the stream with one.
    NextAwaiter next() { return NextAwaiter(m_state); }

    // Takes an element without waiting, if one is buffered. Never throws.
    std::optional<T> tryNext() { return m_state ? m_state->take() : std::nullopt; }

    // True once the producer finished and every element was taken.
    bool isFinished() const
    {
        if (!m_state)
            return true;
        std::lock_guard lock(m_state->mutex);
        return (m_state->finished || m_state->terminated) && !m_state->hasElementLocked();
    }

    // The error the producer ended the stream with; null while it runs or
    // when it ended normally.
    std::exception_ptr failure() const
    {
        if (!m_state)
            return nullptr;
        std::lock_guard lock(m_state->mutex);
        return m_state->failure;
    }

private:
    void terminate()
    {
        if (!m_state)
            return;
        std::function<void()> termination;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->buffer.clear();
            m_state->taken.clear();
            if (!m_state->finished && !m_state->terminated)
                termination = m_state->takeTermination();
            m_state->terminated = true;
            // A next() still waiting in another coroutine ends with nothing,
            // so that a consumer can be stopped from outside its loop.
            m_state->wakeLocked(m_state);
        }
        if (termination)
            termination();
        m_state.reset();
    }

    std::shared_ptr<detail::StreamState<T>> m_state;
};

// Makes a stream together with the handle that feeds it.
template <class T>
std::pair<AsyncStream<T>, AsyncStreamContinuation<T>> makeStream(BufferingPolicy policy = BufferingPolicy::unbounded())
{
    auto state = std::make_shared<detail::StreamState<T>>();
    state->policy = policy;
    return { AsyncStream<T>(state), AsyncStreamContinuation<T>(state) };
}

} // namespace vell
