/*
 * Carries a one-way stop signal from a source to its tokens, which either poll the flag or
 * register a callback. Source and tokens share ownership of one mutex-guarded state, while a
 * registration refers to it weakly and so may outlive it. Cancelling sets the flag and empties the
 * callback map in one locked step, so a callback is either in that batch or finds the flag set and
 * runs immediately.
 */
#include "Foundation/Async/CancellationToken.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vell {

namespace detail {
struct CancellationState {
    std::mutex mutex;
    bool cancelled = false;
    // Starts at 1 because a registration treats id 0 as holding nothing.
    std::uint64_t nextId = 1;
    // Ordered by id, so cancellation runs callbacks in the order they were registered.
    std::map<std::uint64_t, std::function<void()>> callbacks;
};
} // namespace detail

QString CancelledError::localizedDescription() const
{
    return QStringLiteral("The operation was cancelled.");
}

QString CancelledError::typeName() const
{
    return QStringLiteral("CancelledError");
}

CancellationRegistration::CancellationRegistration(std::weak_ptr<detail::CancellationState> state, std::uint64_t id)
    : m_state(std::move(state))
    , m_id(id)
{
}

CancellationRegistration::CancellationRegistration(CancellationRegistration&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0))
{
}

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept
{
    if (this != &other) {
        // Drops the callback held so far; overwriting the id first would leave it registered with
        // no way to remove it.
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancellationRegistration::~CancellationRegistration()
{
    reset();
}

void CancellationRegistration::reset()
{
    if (m_id == 0)
        return;
    if (auto state = m_state.lock()) {
        std::lock_guard lock(state->mutex);
        // Does nothing if cancellation already emptied the map. It does not wait for a callback
        // that is already running, so reset() may return before that callback ends.
        state->callbacks.erase(m_id);
    }
    m_state.reset();
    m_id = 0;
}

CancellationToken::CancellationToken(std::shared_ptr<detail::CancellationState> state)
    : m_state(std::move(state))
{
}

bool CancellationToken::isCancelled() const
{
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

CancellationRegistration CancellationToken::onCancel(std::function<void()> callback) const
{
    if (!m_state || !callback)
        return {};
    {
        // The check and the insertion share one lock, otherwise a cancel() between them would miss
        // this callback.
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            const std::uint64_t id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(callback));
            return CancellationRegistration(m_state, id);
        }
    }
    // Already cancelled: the callback runs at once, outside the lock.
    callback();
    return {};
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancelledError();
}

CancellationSource::CancellationSource()
    : m_state(std::make_shared<detail::CancellationState>())
{
}

CancellationToken CancellationSource::token() const
{
    return CancellationToken(m_state);
}

void CancellationSource::cancel()
{
    std::vector<std::function<void()>> toRun;
    {
        std::lock_guard lock(m_state->mutex);
        // Later calls stop here, so callbacks run for the first cancel() only.
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        for (auto& [id, callback] : m_state->callbacks)
            toRun.push_back(std::move(callback));
        m_state->callbacks.clear();
    }
    // Outside the lock: a callback may register or unregister others.
    for (auto& callback : toRun)
        callback();
}

bool CancellationSource::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

} // namespace vell
