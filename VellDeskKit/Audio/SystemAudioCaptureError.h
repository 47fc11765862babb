#pragma once

#include "Foundation/Error.h"

#include <QString>

namespace vell {

// Why the system's audio output could not be captured. `detail()` carries
// the audio server's own words.
class SystemAudioCaptureError final : public Error {
public:
    enum class Kind {
        failedToGetDefaultOutput, // the default output cannot be read
        failedToCreateTap, // the default output has no monitor source to record
        failedToStartDevice, // the monitor stream cannot be opened or resumed
        failedToStopDevice, // the monitor stream cannot be paused
        missingIOProc, // pause or resume finds no stream
    };

    SystemAudioCaptureError(Kind kind, QString detail = {});

    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }

    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("SystemAudioCaptureError"); }
    int code() const override { return static_cast<int>(m_kind); }

private:
    Kind m_kind;
    QString m_detail;
};

} // namespace vell
