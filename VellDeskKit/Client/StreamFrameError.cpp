/*
 * Builds an error's readable text from its kind; only a malformed payload also shows the
 * underlying description, and a value outside the enum gives an empty string.
 */
#include "Client/StreamFrameError.h"

namespace vell {

QString StreamFrameError::localizedDescription() const
{
    switch (kind()) {
    case Kind::malformedFrame:
        return QStringLiteral("Malformed SSE frame: ") + m_detail;
    case Kind::malformedPayload:
        return QStringLiteral("Failed to decode ") + m_detail + QStringLiteral(" payload: ") + m_underlying;
    case Kind::unknownEventType:
        return QStringLiteral("Unknown SSE event type: ") + m_detail;
    }
    return {};
}

} // namespace vell
