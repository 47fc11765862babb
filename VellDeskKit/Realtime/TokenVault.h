#pragma once

#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Realtime/SharedMint.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vell {

// Keeps one short-lived transcription credential ready: hands the cached one
// out while it stays valid for more than 30 more seconds, refreshes it in the
// background once 60 seconds or less remain, and lets concurrent callers
// share one mint. Main thread; one operation at a time between awaits.
class TokenVault final : public QObject {
    Q_OBJECT
public:
    static constexpr Clock::Duration usableLeeway = std::chrono::seconds(30);
    static constexpr Clock::Duration refreshLeeway = std::chrono::seconds(60);

    struct Token {
        QString value; // the credential; never logged
        Clock::Duration expiresAt {}; // on the vault's clock
        Clock::Duration mintedAt {};
        QString provider;
        QString model;
        std::optional<QUrl> endpoint;
        std::int64_t sampleRate = 0;

        bool isValid(Clock::Duration at, Clock::Duration leeway) const { return at + leeway < expiresAt; }
    };

    // The minting operation; a cancelled token means the vault no longer
    // wants the result.
    using Minter = std::function<QCoro::Task<Token>(CancellationToken)>;

    explicit TokenVault(Minter minter, Clock& clock = Clock::system(), QObject* parent = nullptr);

    // Throws the minter's error unchanged.
    QCoro::Task<Token> currentToken();
    // Starts a background mint, shared with one that runs.
    void prefetch();
    // Forgets the cached token and cancels the running mint.
    void invalidate();
    // The result of the running mint, or of a new one.
    QCoro::Task<Token> mintDeduplicated();
    // Starts a background mint when forced, when nothing is cached or when
    // 60 seconds or less are left.
    void refreshIfExpiringSoon(bool force = false);

    const std::optional<Token>& cachedToken() const { return m_cached; }
    bool hasMintInFlight() const { return m_inFlight != nullptr; }

private:
    QCoro::Task<void> backgroundMint();

    Minter m_minter;
    Clock& m_clock;
    std::optional<Token> m_cached;
    std::shared_ptr<SharedMint<Token>> m_inFlight;
    std::uint64_t m_nextMintId = 1;
    LifetimeGuard m_lifetime;
};

} // namespace vell
