/*
 * Builds the error's text from its numeric code and appends the detail after a space, so an error
 * without detail ends at the full stop.
 */
#include "Audio/SystemAudioCaptureError.h"

namespace vell {

SystemAudioCaptureError::SystemAudioCaptureError(Kind kind, QString detail)
    : KindedError(kind)
    , m_detail(std::move(detail))
{
}

QString SystemAudioCaptureError::localizedDescription() const
{
    QString text
        = QStringLiteral("The operation couldn't be completed. (SystemAudioCaptureError error %1.)").arg(code());
    if (!m_detail.isEmpty())
        text += QStringLiteral(" %1").arg(m_detail);
    return text;
}

} // namespace vell
