/*
 * Hands one shared PulseAudio connection to the device queries and stream openings, making it on
 * first use and again once it is no longer ready. Those calls all pass through context(), which
 * first waits out a hold, then reuses a ready connection, then joins one being made, and otherwise
 * connects itself. Change notices travel from the connection to the shared Observers, whose
 * handlers run in the order they subscribed. The connection and the subscriptions hold Observers
 * weakly, so either may outlive the backend.
 */
#include "Platform/PulseDeviceBackend.h"

#include "Audio/AudioDeviceError.h"
#include "Platform/PulseContext.h"
#include "Platform/PulseRecordStream.h"

#include <vector>

namespace vell {

struct PulseDeviceBackend::Observers {
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> handlers;

    void notify()
    {
        // A handler may drop its own or another subscription meanwhile.
        std::vector<std::uint64_t> ids;
        for (const auto& entry : handlers)
            ids.push_back(entry.first);
        for (std::uint64_t id : ids) {
            auto it = handlers.find(id);
            if (it == handlers.end())
                continue;
            // A copy, because a handler that drops its own subscription erases its map entry and
            // would otherwise destroy the function while it runs.
            auto handler = it->second;
            handler();
        }
    }
};

PulseDeviceBackend::PulseDeviceBackend(Clock::Duration timeout, std::string server)
    : m_timeout(timeout)
    , m_server(std::move(server))
    , m_observers(std::make_shared<Observers>())
{
}

PulseDeviceBackend::~PulseDeviceBackend()
{
    // Whoever still waits for a release gets the end, and an error.
    if (m_held) {
        for (const auto& waiter : *m_held)
            waiter.finish();
    }
}

void PulseDeviceBackend::holdConnections()
{
    if (!m_held)
        m_held = std::make_unique<Held>();
}

void PulseDeviceBackend::releaseConnections()
{
    // Taken out before the waiters are told, so context() sees no hold when a waiter resumes, and
    // a hold placed meanwhile starts a fresh list.
    const std::unique_ptr<Held> held = std::move(m_held);
    if (!held)
        return;
    for (const auto& waiter : *held) {
        waiter.yield(true);
        waiter.finish();
    }
}

QCoro::Task<std::shared_ptr<PulseContext>> PulseDeviceBackend::context()
{
    // Checked again after each wait, since connections may have been held anew between the release
    // and the moment this coroutine resumes.
    while (m_held) {
        auto [released, sink] = makeStream<bool>(BufferingPolicy::bufferingOldest(1));
        m_held->push_back(sink);
        // The backend may be gone by the time the wait ends.
        const std::weak_ptr<Observers> alive = m_observers;
        const std::optional<bool> go = co_await released.next();
        // No value means the destructor finished the stream. The second test covers a backend
        // destroyed after the release but before this resumes; going on would touch its members.
        if (!go || alive.expired())
            throw AudioDeviceError(AudioDeviceError::Kind::serverUnavailable, QStringLiteral("connection ended"));
    }
    if (m_context && m_context->isReady())
        co_return std::shared_ptr<PulseContext>(m_context); // a copy: the member stays
    if (m_connecting) {
        // One connection at a time: whoever asks while it is being made
        // waits for it, and shares its outcome.
        auto [made, sink] = makeStream<std::shared_ptr<PulseContext>>(BufferingPolicy::bufferingOldest(1));
        m_connecting->push_back(sink);
        const std::optional<std::shared_ptr<PulseContext>> context = co_await made.next();
        if (!context)
            throw AudioDeviceError(AudioDeviceError::Kind::serverUnavailable, QStringLiteral("connection ended"));
        co_return std::shared_ptr<PulseContext>(*context);
    }
    // From here until the attempt ends, later callers find this list through m_connecting and join
    // it. The local pointer keeps the list alive across the await.
    auto waiting = std::make_shared<Waiting>();
    m_connecting = waiting;
    auto observers = std::weak_ptr<Observers>(m_observers);
    std::shared_ptr<PulseContext> context;
    try {
        context = co_await PulseContext::connect(m_timeout, m_server);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (m_connecting == waiting)
            m_connecting.reset();
        // The waiters get the same exception as this caller, and with m_connecting cleared the
        // next call tries afresh.
        for (const auto& waiter : *waiting)
            waiter.finish(failure);
        throw;
    }
    context->setChangeHandler([observers] {
        if (auto strong = observers.lock())
            strong->notify();
    });
    m_context = context;
    if (m_connecting == waiting)
        m_connecting.reset();
    for (const auto& waiter : *waiting) {
        waiter.yield(std::shared_ptr<PulseContext>(context));
        waiter.finish();
    }
    co_return context;
}

QCoro::Task<AudioDeviceInfo> PulseDeviceBackend::defaultInput()
{
    auto context = co_await this->context();
    co_return co_await context->defaultInput();
}

QCoro::Task<AudioOutputInfo> PulseDeviceBackend::defaultOutput()
{
    auto context = co_await this->context();
    co_return co_await context->defaultOutput();
}

QCoro::Task<std::vector<AudioOutputInfo>> PulseDeviceBackend::outputs()
{
    auto context = co_await this->context();
    co_return co_await context->outputs();
}

QCoro::Task<std::unique_ptr<AudioDeviceStream>> PulseDeviceBackend::openStream(AudioDeviceStreamRequest request)
{
    auto context = co_await this->context();
    co_return co_await PulseRecordStream::open(std::move(context), std::move(request));
}

AudioDeviceSubscription PulseDeviceBackend::observeChanges(std::function<void()> handler)
{
    const std::uint64_t id = m_observers->nextId++;
    m_observers->handlers.emplace(id, std::move(handler));
    std::weak_ptr<Observers> observers = m_observers;
    return AudioDeviceSubscription([observers, id] {
        if (auto strong = observers.lock())
            strong->handlers.erase(id);
    });
}

} // namespace vell
