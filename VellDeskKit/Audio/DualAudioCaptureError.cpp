/*
 * Keeps the given reason for `reason()` alone: the sentence from `localizedDescription()` is fixed
 * and holds none of it.
 */
#include "Audio/DualAudioCaptureError.h"

#include "Foundation/Text/Translations.h"

namespace vell {

DualAudioCaptureError::DualAudioCaptureError(Kind kind, QString reason)
    : KindedError(kind)
    , m_reason(std::move(reason))
{
}

QString DualAudioCaptureError::localizedDescription() const
{
    return untranslated(
        "System audio capture could not start. Complete System Audio setup in onboarding or enable VellDesk in "
        "system settings.");
}

} // namespace vell
