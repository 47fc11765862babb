/*
 * Gives a capture failure a technical sentence with its numeric code.
 */
#include "Audio/AudioCaptureError.h"

namespace vell {

QString AudioCaptureError::localizedDescription() const
{
    return QStringLiteral("The operation couldn't be completed. (AudioCaptureError error %1.)").arg(code());
}

} // namespace vell
