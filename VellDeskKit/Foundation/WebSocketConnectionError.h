#pragma once

#include "Foundation/KindedError.h"

#include <QString>
#include <exception>
#include <optional>

namespace vell {

// The error of the recording's live-transcription socket. Six cases, in this
// order; `code()` is the case's index. Each case has a fixed description; the
// sentences shown to the user come from UserFacingErrorFormatter instead.
enum class WebSocketConnectionErrorKind {
    disconnected, // the receive loop failed; carries the underlying error, if any
    tokenFetchFailed, // a minted session cannot be used; carries why
    serverError, // the provider sent an error; carries its message, if any
    reconnectionExhausted, // every reconnection attempt failed; carries the count
    superseded, // a newer connection attempt replaced this one
    invalidURL, // no usable WebSocket URL
};

class WebSocketConnectionError final : public KindedError<WebSocketConnectionErrorKind> {
public:
    // `underlying` may be null: the socket went away without a reason.
    static WebSocketConnectionError disconnected(std::exception_ptr underlying = {});
    static WebSocketConnectionError tokenFetchFailed(QString message);
    static WebSocketConnectionError serverError(std::optional<QString> message = std::nullopt);
    static WebSocketConnectionError reconnectionExhausted(int attempts);
    static WebSocketConnectionError superseded() { return WebSocketConnectionError(Kind::superseded); }
    static WebSocketConnectionError invalidURL() { return WebSocketConnectionError(Kind::invalidURL); }

    // disconnected: the wrapped error (may be null) and its description, taken
    // when this error was made.
    const std::exception_ptr& underlying() const { return m_underlying; }
    const QString& underlyingDescription() const { return m_underlyingDescription; }

    // tokenFetchFailed: always present; serverError: the provider's message, if any.
    const std::optional<QString>& message() const { return m_message; }

    // reconnectionExhausted: the number of attempts made; 0 for the other cases.
    int attempts() const { return m_attempts; }

    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("WebSocketConnectionError"); }

private:
    explicit WebSocketConnectionError(Kind kind)
        : KindedError(kind)
    {
    }

    std::exception_ptr m_underlying;
    QString m_underlyingDescription;
    std::optional<QString> m_message;
    int m_attempts = 0;
};

} // namespace vell
