#include "Audio/DualAudioCaptureError.h"

#include "Foundation/Text/LanguageManager.h"

namespace vell {

QString DualAudioCaptureError::localizedDescription() const
{
    return LanguageManager::shared().pick(
        QStringLiteral(
            "System audio capture could not start. Complete System Audio setup in onboarding or enable VellDesk in "
            "System Settings."),
        QStringLiteral(
            "Не удалось начать запись системного звука. Завершите настройку системного звука в приветствии или "
            "разрешите VellDesk доступ в настройках системы."));
}

} // namespace vell
