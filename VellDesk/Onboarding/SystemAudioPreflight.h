#pragma once

#include "Foundation/Async/Clock.h"

#include <QCoroTask>
#include <memory>

namespace vell {

class AudioDeviceBackend;

// The short capture that proves system audio can be recorded: where the
// default output has a monitor, a system-audio capture is started, waited on
// for its first buffer (silent or not) for up to `timeoutSeconds` on `clock`,
// and stopped again on every path. Answers whether a buffer arrived; false at
// once, without a capture, where the output has no monitor. Throws only what
// starting the capture throws (SystemAudioCaptureError, AudioCaptureError),
// after stopping it.
QCoro::Task<bool> runSystemAudioPreflight(
    std::shared_ptr<AudioDeviceBackend> backend, double timeoutSeconds, Clock& clock = Clock::system());

} // namespace vell
