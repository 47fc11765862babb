#pragma once

#include "Foundation/Error.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace vell {

// The failures of a realtime provider session, equal by case and payload.
// Each case has a fixed fingerprint for log lines, breadcrumbs and metrics.
class ProviderError final : public Error {
public:
    enum class Kind {
        authError, // `server`: the provider's message, if any
        rateLimited, // `retryAfterMs`, if known
        unsupportedModel, // `text`: the offending provider, model or message
        transcriberInternal, // `text`: the message
        malformedFrame, // `text`: the raw type
        quotaExceeded,
        insufficientAudioActivity,
        sessionTimeLimitExceeded,
        chunkSizeExceeded,
        commitThrottled,
    };

    static ProviderError authError(std::optional<QString> server = std::nullopt);
    static ProviderError rateLimited(std::optional<std::int64_t> retryAfterMs = std::nullopt);
    static ProviderError unsupportedModel(QString text);
    static ProviderError transcriberInternal(QString message);
    static ProviderError malformedFrame(QString rawType);
    static ProviderError of(Kind kind) { return ProviderError(kind); }

    Kind kind() const { return m_kind; }
    const std::optional<QString>& server() const { return m_server; }
    const std::optional<std::int64_t>& retryAfterMs() const { return m_retryAfterMs; }
    // unsupportedModel, transcriberInternal, malformedFrame: the payload text.
    const QString& text() const { return m_text; }

    // "provider.auth_error" and so on; independent of the payload.
    QString fingerprint() const;

    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("ProviderError"); }
    int code() const override { return static_cast<int>(m_kind); }

    friend bool operator==(const ProviderError& a, const ProviderError& b)
    {
        return a.m_kind == b.m_kind && a.m_server == b.m_server && a.m_retryAfterMs == b.m_retryAfterMs
            && a.m_text == b.m_text;
    }

private:
    explicit ProviderError(Kind kind)
        : m_kind(kind)
    {
    }

    Kind m_kind;
    std::optional<QString> m_server;
    std::optional<std::int64_t> m_retryAfterMs;
    QString m_text;
};

} // namespace vell
