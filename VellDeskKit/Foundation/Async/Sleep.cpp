#include "Foundation/Async/Sleep.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <memory>

namespace vell {

namespace {

// Resumed exactly once: by the timer, or by the cancellation, whichever comes
// first. Both resume on the main thread; the state is only touched there.
struct SleepState {
    std::coroutine_handle<> handle;
    Clock* clock = nullptr;
    Clock::TimerId timer = 0;
    CancellationRegistration registration;
    bool done = false;
    bool cancelled = false;
};

class SleepAwaiter {
public:
    SleepAwaiter(Clock::Duration deadline, CancellationToken token, Clock& clock)
        : m_deadline(deadline)
        , m_token(std::move(token))
        , m_state(std::make_shared<SleepState>())
    {
        m_state->clock = &clock;
    }

    bool await_ready() const { return m_token.isCancelled(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        auto state = m_state;
        state->handle = handle;
        state->timer = state->clock->schedule(m_deadline, [state] {
            if (state->done)
                return;
            state->done = true;
            state->registration.reset();
            state->handle.resume();
        });
        state->registration = m_token.onCancel([state] {
            // The canceller may be on any thread: resume on the main loop.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [state] {
                    if (state->done)
                        return;
                    state->done = true;
                    state->cancelled = true;
                    state->clock->cancel(state->timer);
                    state->handle.resume();
                },
                Qt::QueuedConnection);
        });
    }

    void await_resume() const
    {
        if (m_state->cancelled || (!m_state->done && m_token.isCancelled()))
            throw CancelledError();
    }

private:
    Clock::Duration m_deadline;
    CancellationToken m_token;
    std::shared_ptr<SleepState> m_state;
};

} // namespace

QCoro::Task<void> sleepUntil(Clock::Duration deadline, CancellationToken token, Clock& clock)
{
    co_await SleepAwaiter(deadline, std::move(token), clock);
}

QCoro::Task<void> sleepFor(Clock::Duration duration, CancellationToken token, Clock& clock)
{
    // A cancelled wait never reads the clock: its owner may already be gone.
    if (token.isCancelled())
        throw CancelledError();
    co_await SleepAwaiter(clock.now() + duration, std::move(token), clock);
}

} // namespace vell
