/*
 * Turns the stored opt-in flag into a channel set: "beta" when true, an empty set otherwise.
 */
#include "Shell/BetaChannelUpdaterDelegate.h"

#include "Foundation/Defaults.h"

namespace vell {

QSet<QString> BetaChannelUpdaterDelegate::allowedUpdateChannels() const
{
    if (m_defaults.boolValue(QString::fromLatin1(kReceiveBetaUpdatesKey)))
        return { QStringLiteral("beta") };
    return {};
}

} // namespace vell
