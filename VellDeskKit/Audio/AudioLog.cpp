/*
 * Defines the log categories the header declares; logging filter rules match the strings given
 * here.
 */
#include "Audio/AudioLog.h"

namespace vell::loggers {

Q_LOGGING_CATEGORY(mic, "is.dumari.velldesk.kit.mic")
Q_LOGGING_CATEGORY(audioEngineHost, "is.dumari.velldesk.kit.audioEngineHost")
Q_LOGGING_CATEGORY(dualAudio, "is.dumari.velldesk.kit.dual-audio")
Q_LOGGING_CATEGORY(systemAudio, "is.dumari.velldesk.kit.system-audio")
Q_LOGGING_CATEGORY(audio, "is.dumari.velldesk.audio")

} // namespace vell::loggers
