#pragma once

#include <QLoggingCategory>

// The loggers of Audio's classes, one per owner (see Foundation/Reporting/Log.h).
namespace vell::loggers {

Q_DECLARE_LOGGING_CATEGORY(mic) // MicrophoneCapture: "is.dumari.velldesk.kit" "mic"
Q_DECLARE_LOGGING_CATEGORY(audioEngineHost) // AudioEngineHost: "is.dumari.velldesk.kit" "audioEngineHost"
Q_DECLARE_LOGGING_CATEGORY(dualAudio) // DualAudioCapture: "is.dumari.velldesk.kit" "dual-audio"
Q_DECLARE_LOGGING_CATEGORY(systemAudio) // SystemAudioCapture: "is.dumari.velldesk.kit" "system-audio"
Q_DECLARE_LOGGING_CATEGORY(audio) // AudioCompressor: "is.dumari.velldesk" "audio"

} // namespace vell::loggers
