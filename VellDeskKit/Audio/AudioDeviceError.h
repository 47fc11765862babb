#pragma once

#include "Foundation/KindedError.h"

#include <QString>
#include <exception>

namespace vell {

// A failure of the audio server or one of its devices: the server cannot be
// reached, there is no such device, a stream could not be opened or a request
// was refused or not answered in time. `detail()` carries the server's own
// words (never user data).
enum class AudioDeviceErrorKind {
    serverUnavailable, // no audio server answers
    deviceUnavailable, // the device asked for does not exist
    streamFailed, // a stream could not be opened
    operationFailed, // a request was refused
    timedOut, // a request was not answered in time
    streamEnded, // the server ended a running stream (device removed, stream killed)
};

class AudioDeviceError final : public KindedError<AudioDeviceErrorKind> {
public:
    AudioDeviceError(Kind kind, QString detail);

    // What a capture's stream ends with when the server ended its input.
    static std::exception_ptr inputLost(QString detail);

    const QString& detail() const { return m_detail; }

    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("AudioDeviceError"); }

private:
    QString m_detail;
};

} // namespace vell
