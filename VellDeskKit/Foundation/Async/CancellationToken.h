#pragma once

#include "Foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vell {

namespace detail {
struct CancellationState;
}

// Raised by an operation that stopped because its token was cancelled. Kept
// apart from time-outs: a caller that cancelled knows it by this type alone.
class CancelledError final : public Error {
public:
    QString localizedDescription() const override;
    QString typeName() const override;
};

// Unregisters its callback when destroyed. Move-only.
class CancellationRegistration final {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::weak_ptr<detail::CancellationState> state, std::uint64_t id);
    CancellationRegistration(CancellationRegistration&& other) noexcept;
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    ~CancellationRegistration();

    void reset();

private:
    std::weak_ptr<detail::CancellationState> m_state;
    std::uint64_t m_id = 0;
};

// The observing side: passed down to every operation that can be stopped.
// A default-constructed token is never cancelled. Copies share one state.
class CancellationToken final {
public:
    CancellationToken() = default;

    bool isCancelled() const;
    bool canBeCancelled() const { return m_state != nullptr; }

    // Runs `callback` once when the token is cancelled, on the thread that
    // cancels it; at once (on this thread) when it already is cancelled.
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> callback) const;

    // Throws CancelledError when cancelled.
    void throwIfCancelled() const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state);
    std::shared_ptr<detail::CancellationState> m_state;
};

// The owning side: whoever starts an operation keeps the source and cancels it.
class CancellationSource final {
public:
    CancellationSource();

    CancellationToken token() const;
    void cancel();
    bool isCancelled() const;

private:
    std::shared_ptr<detail::CancellationState> m_state;
};

} // namespace vell
