#pragma once

#include "Foundation/Error.h"

#include <QString>

namespace vell {

// A failure of the audio server or one of its devices: the server cannot be
// reached, there is no such device, a stream could not be opened or a request
// was refused or not answered in time. `detail()` carries the server's own
// words (never user data).
class AudioDeviceError final : public Error {
public:
    enum class Kind {
        serverUnavailable, // no audio server answers
        deviceUnavailable, // the device asked for does not exist
        streamFailed, // a stream could not be opened or was ended by the server
        operationFailed, // a request was refused
        timedOut, // a request was not answered in time
    };

    AudioDeviceError(Kind kind, QString detail);

    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }

    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("AudioDeviceError"); }
    int code() const override { return static_cast<int>(m_kind); }

private:
    Kind m_kind;
    QString m_detail;
};

} // namespace vell
