/*
 * Builds the errors of the transcription socket and gives each kind a fixed English description.
 * Each factory here sets the kind and only the data that belongs to it, and localizedDescription()
 * picks that data up again by kind, so a factory and its case must change together.
 */
#include "Foundation/WebSocketConnectionError.h"

#include "Foundation/APIError.h"

#include <utility>

namespace vell {

WebSocketConnectionError WebSocketConnectionError::disconnected(std::exception_ptr underlying)
{
    WebSocketConnectionError error(Kind::disconnected);
    // Described before the move below, which hands the pointer over; afterwards the parameter can
    // no longer be counted on to hold the exception.
    error.m_underlyingDescription = describeExceptionPtr(underlying);
    error.m_underlying = std::move(underlying);
    return error;
}

WebSocketConnectionError WebSocketConnectionError::tokenFetchFailed(QString message)
{
    WebSocketConnectionError error(Kind::tokenFetchFailed);
    error.m_message = std::move(message);
    return error;
}

WebSocketConnectionError WebSocketConnectionError::serverError(std::optional<QString> message)
{
    WebSocketConnectionError error(Kind::serverError);
    error.m_message = std::move(message);
    return error;
}

WebSocketConnectionError WebSocketConnectionError::reconnectionExhausted(int attempts)
{
    WebSocketConnectionError error(Kind::reconnectionExhausted);
    error.m_attempts = attempts;
    return error;
}

QString WebSocketConnectionError::localizedDescription() const
{
    switch (kind()) {
    case Kind::disconnected:
        return m_underlying ? m_underlyingDescription : QStringLiteral("The WebSocket disconnected.");
    case Kind::tokenFetchFailed:
        return QStringLiteral("Failed to get transcription token: ") + m_message.value_or(QString());
    case Kind::serverError:
        // A message that is present but empty is returned as it is; only nullopt gives the
        // fallback sentence.
        return m_message ? *m_message : QStringLiteral("Transcription service error.");
    case Kind::reconnectionExhausted:
        return QStringLiteral("Failed to reconnect after %1 attempts.").arg(m_attempts);
    case Kind::superseded:
        return QStringLiteral("The WebSocket connection was replaced by a newer connection attempt.");
    case Kind::invalidURL:
        return QStringLiteral("Failed to construct a valid transcription WebSocket URL.");
    }
    // The switch has no default, so compilers can warn about an unhandled kind; this return covers
    // values outside the enum.
    return {};
}

} // namespace vell
