/*
 * Builds audio server errors and turns their kind, plus the server's detail if there is one, into
 * a single sentence.
 */
#include "Audio/AudioDeviceError.h"

namespace vell {

AudioDeviceError::AudioDeviceError(Kind kind, QString detail)
    : KindedError(kind)
    , m_detail(std::move(detail))
{
}

std::exception_ptr AudioDeviceError::inputLost(QString detail)
{
    // Wraps the error without throwing it, so the caller can pass it on as a stream's end.
    return std::make_exception_ptr(AudioDeviceError(Kind::streamEnded, std::move(detail)));
}

QString AudioDeviceError::localizedDescription() const
{
    QString text;
    switch (kind()) {
    case Kind::serverUnavailable:
        text = QStringLiteral("The audio server is not available");
        break;
    case Kind::deviceUnavailable:
        text = QStringLiteral("The audio device is not available");
        break;
    case Kind::streamFailed:
        text = QStringLiteral("The audio stream could not be opened");
        break;
    case Kind::operationFailed:
        text = QStringLiteral("The audio server refused the request");
        break;
    case Kind::timedOut:
        text = QStringLiteral("The audio server did not answer in time");
        break;
    case Kind::streamEnded:
        text = QStringLiteral("The audio server ended the stream");
        break;
    }
    // With streamEnded and the detail "gone", the result is "The audio server ended the stream
    // (gone)."; an empty detail leaves out the brackets.
    if (!m_detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(m_detail);
    return text + QLatin1Char('.');
}

} // namespace vell
