#include "Audio/DualAudioCaptureError.h"

#include "Foundation/Text/LanguageManager.h"

namespace vell {

DualAudioCaptureError::DualAudioCaptureError(Kind kind, QString reason)
    : KindedError(kind)
    , m_reason(std::move(reason))
{
}

QString DualAudioCaptureError::localizedDescription() const
{
    // The sentence has no Russian form of its own: both languages show it.
    const QString sentence = QStringLiteral(
        "System audio capture could not start. Complete System Audio setup in onboarding or enable VellDesk in "
        "system settings.");
    return tr2(sentence, sentence);
}

} // namespace vell
