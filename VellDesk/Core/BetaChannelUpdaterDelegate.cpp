/*
 * Turns the stored beta opt-in into a set of extra channel names.
 */
#include "Core/BetaChannelUpdaterDelegate.h"

#include "Core/AppSettings.h"

namespace vell {

QSet<QString> BetaChannelUpdaterDelegate::allowedUpdateChannels() const
{
    if (m_settings.receiveBetaUpdates())
        return { QStringLiteral("beta") };
    return {};
}

} // namespace vell
