/*
 * Builds provider errors and gives them a stable key and a display text. The factories fill only
 * the detail that belongs to their kind, and localizedDescription() shows the most specific text
 * it finds, falling back to the key from fingerprint().
 */
#include "Realtime/ProviderError.h"

#include <utility>

namespace vell {

ProviderError ProviderError::authError(std::optional<QString> server)
{
    ProviderError error(Kind::authError);
    error.m_server = std::move(server);
    return error;
}

ProviderError ProviderError::rateLimited(std::optional<std::int64_t> retryAfterMs)
{
    ProviderError error(Kind::rateLimited);
    error.m_retryAfterMs = retryAfterMs;
    return error;
}

// The model, message and raw-type factories share m_text, so whatever is passed to them becomes
// the displayed description unchanged.
ProviderError ProviderError::unsupportedModel(QString text)
{
    ProviderError error(Kind::unsupportedModel);
    error.m_text = std::move(text);
    return error;
}

ProviderError ProviderError::transcriberInternal(QString message)
{
    ProviderError error(Kind::transcriberInternal);
    error.m_text = std::move(message);
    return error;
}

ProviderError ProviderError::malformedFrame(QString rawType)
{
    ProviderError error(Kind::malformedFrame);
    error.m_text = std::move(rawType);
    return error;
}

// The keys are spelled out rather than derived from the enumerator names.
QString ProviderError::fingerprint() const
{
    switch (m_kind) {
    case Kind::authError:
        return QStringLiteral("provider.auth_error");
    case Kind::rateLimited:
        return QStringLiteral("provider.rate_limited");
    case Kind::unsupportedModel:
        return QStringLiteral("provider.unsupported_model");
    case Kind::transcriberInternal:
        return QStringLiteral("provider.transcriber_internal");
    case Kind::malformedFrame:
        return QStringLiteral("provider.malformed_frame");
    case Kind::quotaExceeded:
        return QStringLiteral("provider.quota_exceeded");
    case Kind::insufficientAudioActivity:
        return QStringLiteral("provider.insufficient_audio_activity");
    // This key leaves out the "exceeded" of its enumerator.
    case Kind::sessionTimeLimitExceeded:
        return QStringLiteral("provider.session_time_limit");
    case Kind::chunkSizeExceeded:
        return QStringLiteral("provider.chunk_size_exceeded");
    case Kind::commitThrottled:
        return QStringLiteral("provider.commit_throttled");
    }
    return {};
}

// The error has no sentence of its own; the payload text, where there is one,
// says the most, else the fingerprint names the case.
QString ProviderError::localizedDescription() const
{
    if (!m_text.isEmpty())
        return m_text;
    // Only authError() sets this among the factories here. A missing or empty server text falls
    // through to the key, "provider.auth_error".
    if (m_server && !m_server->isEmpty())
        return *m_server;
    // rateLimited(5000) ends here as "provider.rate_limited", so the delay doesn't appear in the
    // text.
    return fingerprint();
}

} // namespace vell
