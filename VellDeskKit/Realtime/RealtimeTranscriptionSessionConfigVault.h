#pragma once

#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Models/RealtimeTranscriptionSessionConfig.h"
#include "Realtime/SharedMint.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vell {

// Keeps one minted session config ready for the next dictation: mints ahead
// through the owner's operation, keeps the config while a safety margin
// before its expiry remains, lets a take share a mint under way, hands each
// config out at most once and checks it is the language, provider and model
// asked for. Main thread; one operation at a time between awaits.
class RealtimeTranscriptionSessionConfigVault final : public QObject {
    Q_OBJECT
public:
    struct Key {
        QString language; // exact text
        int channels = 1;
        RealtimeTranscriptionPurpose purpose = RealtimeTranscriptionPurpose::dictation;

        friend bool operator==(const Key&, const Key&) = default;
    };

    struct TakeResult {
        RealtimeTranscriptionSessionConfig config;
        bool prefetched = false; // minted before the take asked for it
        std::int64_t tokenAgeMilliseconds = 0; // 0 when the take minted itself
    };

    // The minting operation; a cancelled token means the vault no longer
    // wants the result (the operation decides how to end).
    using Minter = std::function<QCoro::Task<RealtimeTranscriptionSessionConfig>(Key, CancellationToken)>;

    explicit RealtimeTranscriptionSessionConfigVault(
        Minter minter, Clock& clock = Clock::system(), QObject* parent = nullptr);

    // Starts a mint in the background unless a fresh config or a mint for
    // this key is there; returns at once.
    void prefetch(const Key& key);
    // Throws the minter's error unchanged, or RealtimeTranscriptionSessionConfigVaultError.
    QCoro::Task<TakeResult> take(Key key, std::optional<QString> expectedProvider = std::nullopt,
        std::optional<QString> expectedModel = std::nullopt);
    void invalidate();

    // Whether a config minted `expiresInSeconds` for its lifetime at
    // `mintedAt` is still fresh at `now`.
    static bool isFresh(std::int64_t expiresInSeconds, Clock::Duration mintedAt, Clock::Duration now);
    // Whether a config in `configLanguage` serves a request for `requested`.
    static bool languageServes(const QString& configLanguage, const QString& requested);

    bool hasCachedEntry() const { return m_cached.has_value(); }
    bool hasMintInFlight() const { return m_inFlight != nullptr; }

private:
    struct Entry {
        Key key;
        RealtimeTranscriptionSessionConfig config;
        Clock::Duration mintedAt {};
    };
    using Mint = SharedMint<Entry>;

    std::shared_ptr<Mint> startMint(const Key& key, bool record);
    void completeMint(std::uint64_t id, const Entry& entry);
    void clearInFlight(std::uint64_t id);
    static bool providerMatches(const RealtimeTranscriptionSessionConfig& config,
        const std::optional<QString>& provider, const std::optional<QString>& model);

    Minter m_minter;
    Clock& m_clock;
    std::optional<Entry> m_cached;
    std::shared_ptr<Mint> m_inFlight;
    Key m_inFlightKey;
    std::uint64_t m_nextMintId = 1;
    LifetimeGuard m_lifetime;
};

} // namespace vell
