/*
 * Builds handshake errors and turns them into readable text. Each factory sets the kind and only
 * that kind's details, and localizedDescription() picks its wording by kind.
 */
#include "Realtime/HandshakeError.h"

namespace vell {

HandshakeError HandshakeError::closedBeforeOpen(int closeCode, std::optional<QString> reason)
{
    HandshakeError error(Kind::closedBeforeOpen);
    error.m_closeCode = closeCode;
    error.m_reason = std::move(reason);
    return error;
}

HandshakeError HandshakeError::completedBeforeOpen(std::optional<QString> underlyingDescription)
{
    HandshakeError error(Kind::completedBeforeOpen);
    error.m_underlying = std::move(underlyingDescription);
    return error;
}

QString HandshakeError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::closedBeforeOpen:
        // The two-argument arg() fills both places in one pass, so a "%1" inside the reason stays
        // as it is. Code 1006 without a reason reads "(code: 1006, reason: (none))".
        return QStringLiteral("WebSocket closed before handshake completed (code: %1, reason: %2)")
            .arg(QString::number(m_closeCode), m_reason.value_or(QStringLiteral("(none)")));
    case Kind::completedBeforeOpen:
        if (m_underlying)
            return QStringLiteral("WebSocket task completed before handshake: ") + *m_underlying;
        return QStringLiteral("WebSocket task completed before handshake");
    case Kind::timedOut:
        return QStringLiteral("WebSocket handshake timed out");
    }
    // Reached only for a value outside the enum.
    return {};
}

} // namespace vell
