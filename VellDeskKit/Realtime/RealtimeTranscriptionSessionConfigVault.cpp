/*
 * Mints session configs ahead of need and hands each to one take. prefetch() records a mint as in
 * flight, and completeMint() moves its result into the cache. take() empties the cache first, then
 * joins a recorded mint for the same key or starts one of its own, and checks the result before
 * returning it. Mint ids tell a current result from one that was taken over, replaced or
 * invalidated.
 */
#include "Realtime/RealtimeTranscriptionSessionConfigVault.h"

#include "Realtime/RealtimeTranscriptionSessionConfigVaultError.h"

#include <algorithm>
#include <chrono>

namespace vell {

namespace {

// "en_US" becomes "en-us"; empty text, "auto" and "und" all become "multi".
QString normalizedLanguage(const QString& language)
{
    QString text = language.trimmed().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (text.isEmpty() || text == u"auto" || text == u"und")
        return QStringLiteral("multi");
    return text;
}

// A negative span counts as zero.
std::int64_t ageMilliseconds(Clock::Duration from, Clock::Duration to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(to - from, Clock::Duration::zero())).count();
}

} // namespace

RealtimeTranscriptionSessionConfigVault::RealtimeTranscriptionSessionConfigVault(
    Minter minter, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_minter(std::move(minter))
    , m_clock(clock)
{
}

bool RealtimeTranscriptionSessionConfigVault::isFresh(
    std::int64_t expiresInSeconds, Clock::Duration mintedAt, Clock::Duration now)
{
    if (expiresInSeconds < 1)
        return false;
    // Lifetimes come from the service: a year at most keeps the sum in range.
    const std::int64_t lifetime = std::min<std::int64_t>(expiresInSeconds, 365LL * 86400);
    // The margin is a quarter of the lifetime, kept between 3 and 30 seconds. A lifetime of 60
    // gives 15, so the config is fresh for 45 seconds; 600 gives 30, so 570. With a lifetime of 3
    // seconds or less nothing remains, and the config is never fresh.
    const std::int64_t margin = lifetime < 12 ? 3 : std::min<std::int64_t>(lifetime / 4, 30);
    return now < mintedAt + std::chrono::seconds(lifetime - margin);
}

// Works one way only: a config for "en" serves "en-US", but one for "en-US" does not serve "en".
// The added hyphen keeps "en" from matching a longer code that merely starts with the same
// letters.
bool RealtimeTranscriptionSessionConfigVault::languageServes(const QString& configLanguage, const QString& requested)
{
    const QString config = normalizedLanguage(configLanguage);
    const QString wanted = normalizedLanguage(requested);
    return wanted == config || wanted.startsWith(config + QLatin1Char('-'));
}

// An absent provider or model accepts whatever the config has.
bool RealtimeTranscriptionSessionConfigVault::providerMatches(const RealtimeTranscriptionSessionConfig& config,
    const std::optional<QString>& provider, const std::optional<QString>& model)
{
    if (provider && *provider != QString::fromStdString(config.provider))
        return false;
    return !model || *model == QString::fromStdString(config.model);
}

// With `record` the mint becomes the one in flight and its result is cached; without it the result
// reaches only the take that waits for it.
std::shared_ptr<RealtimeTranscriptionSessionConfigVault::Mint> RealtimeTranscriptionSessionConfigVault::startMint(
    const Key& key, bool record)
{
    auto mint = std::make_shared<Mint>(m_nextMintId++);
    Minter minter = m_minter;
    Clock* clock = &m_clock;
    const auto alive = m_lifetime.alive();
    std::function<void(Mint&)> onDone;
    if (record) {
        onDone = [this, alive](Mint& done) {
            if (!alive)
                return;
            if (done.value())
                completeMint(done.id(), *done.value());
            else
                clearInFlight(done.id());
        };
    }
    // Recorded first: a minter that finishes at once completes inside start().
    if (record)
        m_inFlight = mint;
    // The operation captures copies and the clock's address instead of `this`, so it can go on
    // after the vault is destroyed.
    mint->start(
        [minter, clock, key](CancellationToken token) -> QCoro::Task<Entry> {
            // Passing the values as parameters copies them into the coroutine's frame; captures
            // would live only as long as the lambda object.
            return [](Minter run, Clock* at, Key wanted, CancellationToken stop) -> QCoro::Task<Entry> {
                auto task = run(wanted, stop);
                auto config = co_await std::move(task);
                co_return Entry { wanted, std::move(config), at->now() };
            }(minter, clock, key, std::move(token));
        },
        std::move(onDone));
    return mint;
}

void RealtimeTranscriptionSessionConfigVault::completeMint(std::uint64_t id, const Entry& entry)
{
    // A mint that a take has claimed, invalidate() has dropped or a newer prefetch has replaced no
    // longer matches, so its late result is not cached. This keeps a claimed config from being
    // handed out twice.
    if (!m_inFlight || m_inFlight->id() != id)
        return;
    m_cached = entry;
    m_inFlight.reset();
}

void RealtimeTranscriptionSessionConfigVault::clearInFlight(std::uint64_t id)
{
    if (m_inFlight && m_inFlight->id() == id)
        m_inFlight.reset();
}

void RealtimeTranscriptionSessionConfigVault::prefetch(const Key& key)
{
    const Clock::Duration now = m_clock.now();
    if (m_cached && m_cached->key == key && isFresh(m_cached->config.expiresInSeconds, m_cached->mintedAt, now))
        return;
    if (m_inFlight && m_inFlightKey == key)
        return;
    // A recorded mint for another key is replaced here, not cancelled; its result is later ignored
    // because the id differs.
    m_inFlightKey = key;
    startMint(key, true);
}

QCoro::Task<RealtimeTranscriptionSessionConfigVault::TakeResult> RealtimeTranscriptionSessionConfigVault::take(
    Key key, std::optional<QString> expectedProvider, std::optional<QString> expectedModel)
{
    const auto alive = m_lifetime.alive();
    const Clock::Duration now = m_clock.now();
    if (m_cached) {
        Entry entry = std::move(*m_cached);
        m_cached.reset();
        if (entry.key == key && isFresh(entry.config.expiresInSeconds, entry.mintedAt, now)
            && languageServes(QString::fromStdString(entry.config.language), key.language)
            && providerMatches(entry.config, expectedProvider, expectedModel))
            co_return TakeResult { std::move(entry.config), true, ageMilliseconds(entry.mintedAt, now) };
        // An entry no take handed out is thrown away, whatever it was.
    }

    std::shared_ptr<Mint> mint;
    bool prefetched = false;
    if (m_inFlight && m_inFlightKey == key) {
        // Moving the pointer out leaves m_inFlight null, so a second take for this key starts its
        // own mint.
        mint = std::move(m_inFlight);
        prefetched = true;
    } else {
        mint = startMint(key, false);
    }
    Entry entry = co_await mint->wait();
    // If the vault went away during the wait, its clock reference must not be used; the mint time
    // stands in and the age comes out as 0.
    const Clock::Duration after = alive ? m_clock.now() : entry.mintedAt;
    const QString actualLanguage = QString::fromStdString(entry.config.language);
    if (!languageServes(actualLanguage, key.language))
        throw RealtimeTranscriptionSessionConfigVaultError::unexpectedLanguage(key.language, actualLanguage);
    if (!providerMatches(entry.config, expectedProvider, expectedModel)) {
        throw RealtimeTranscriptionSessionConfigVaultError::unexpectedProvider(expectedProvider, expectedModel,
            QString::fromStdString(entry.config.provider), QString::fromStdString(entry.config.model));
    }
    co_return TakeResult { std::move(entry.config), prefetched,
        prefetched ? ageMilliseconds(entry.mintedAt, after) : 0 };
}

void RealtimeTranscriptionSessionConfigVault::invalidate()
{
    m_cached.reset();
    // Reaches only a recorded mint; one already claimed by a take runs on for that take.
    if (m_inFlight)
        m_inFlight->cancel();
    m_inFlight.reset();
}

} // namespace vell
