#include "Realtime/TokenVault.h"

namespace vell {

TokenVault::TokenVault(Minter minter, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_minter(std::move(minter))
    , m_clock(clock)
{
}

QCoro::Task<TokenVault::Token> TokenVault::currentToken()
{
    if (m_cached && m_cached->isValid(m_clock.now(), usableLeeway)) {
        Token cached = *m_cached;
        refreshIfExpiringSoon(false);
        co_return cached;
    }
    Token minted = co_await mintDeduplicated();
    co_return minted;
}

void TokenVault::refreshIfExpiringSoon(bool force)
{
    if (!force && m_cached && m_clock.now() < m_cached->expiresAt - refreshLeeway)
        return;
    backgroundMint();
}

void TokenVault::prefetch()
{
    backgroundMint();
}

QCoro::Task<void> TokenVault::backgroundMint()
{
    try {
        co_await mintDeduplicated();
    } catch (...) {
        // A background refresh that fails leaves the next caller to mint.
    }
}

QCoro::Task<TokenVault::Token> TokenVault::mintDeduplicated()
{
    if (m_inFlight) {
        const auto joined = m_inFlight;
        Token shared = co_await joined->wait();
        co_return shared;
    }
    const auto alive = m_lifetime.alive();
    auto mint = std::make_shared<SharedMint<Token>>(m_nextMintId++);
    m_inFlight = mint;
    mint->start(m_minter);
    std::exception_ptr failure;
    std::optional<Token> token;
    try {
        Token minted = co_await mint->wait();
        token = minted;
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the mint still on record may store its token or clear the record:
    // after invalidate() or a newer mint, this one's result is not kept.
    if (alive && m_inFlight == mint) {
        m_inFlight.reset();
        if (token)
            m_cached = token;
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*token);
}

void TokenVault::invalidate()
{
    m_cached.reset();
    if (m_inFlight)
        m_inFlight->cancel();
    m_inFlight.reset();
}

} // namespace vell
