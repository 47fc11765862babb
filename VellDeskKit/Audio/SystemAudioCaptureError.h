#pragma once

#include "Foundation/KindedError.h"

#include <QString>

namespace vell {

// Why the system's audio output could not be captured. `detail()` carries
// the audio server's own words.
enum class SystemAudioCaptureErrorKind {
    failedToGetDefaultOutput, // the default output cannot be read
    failedToCreateTap, // the default output has no monitor source to record
    failedToStartDevice, // the monitor stream cannot be opened or resumed
    failedToStopDevice, // the monitor stream cannot be paused
    missingIOProc, // pause or resume finds no stream
};

class SystemAudioCaptureError final : public KindedError<SystemAudioCaptureErrorKind> {
public:
    SystemAudioCaptureError(Kind kind, QString detail = {});

    const QString& detail() const { return m_detail; }

    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("SystemAudioCaptureError"); }

private:
    QString m_detail;
};

} // namespace vell
