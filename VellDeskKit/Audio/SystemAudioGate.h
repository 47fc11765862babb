#pragma once

#include "Audio/AudioDeviceBackend.h"

#include <QCoroTask>

namespace vell {

// Whether the system's audio output can be captured here: the default output
// has a monitor source. Callers ask before they build a system or dual
// capture.
class SystemAudioGate final {
public:
    SystemAudioGate() = delete;

    // Never throws: an unreachable server means no.
    static QCoro::Task<bool> isSupported(AudioDeviceBackend& backend);
};

} // namespace vell
