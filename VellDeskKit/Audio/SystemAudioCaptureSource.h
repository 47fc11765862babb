#pragma once

#include "Audio/AudioCaptureSource.h"
#include "Foundation/Async/Clock.h"

#include <QCoroTask>

namespace vell {

// A capture of the system's audio output.
class SystemAudioCaptureSource : public AudioCaptureSource {
public:
    // True as soon as a recorded block (silent or not) arrived since the last
    // start; false when `timeout` passes first.
    virtual QCoro::Task<bool> waitForAudio(Clock::Duration timeout) = 0;
};

} // namespace vell
