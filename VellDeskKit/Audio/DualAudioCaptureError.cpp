#include "Audio/DualAudioCaptureError.h"

namespace vell {

DualAudioCaptureError::DualAudioCaptureError(Kind kind, QString reason)
    : KindedError(kind)
    , m_reason(std::move(reason))
{
}

QString DualAudioCaptureError::localizedDescription() const
{
    // English in every language, left out of the translations on purpose.
    return QStringLiteral(
        "System audio capture could not start. Complete System Audio setup in onboarding or enable VellDesk in "
        "system settings.");
}

} // namespace vell
