/*
 * Words the error for display: tierUnavailable shows its own message, other kinds a generic
 * sentence with their code.
 */
#include "Agent/DesktopActuationError.h"

namespace vell {

QString DesktopActuationError::localizedDescription() const
{
    if (kind() == Kind::tierUnavailable)
        return m_message;
    return QStringLiteral("The operation couldn't be completed. (DesktopActuationError error %1.)").arg(code());
}

} // namespace vell
