/*
 * Asks the backend for the default output and answers yes when it names a monitor source; a failed
 * query counts as no.
 */
#include "Audio/SystemAudioGate.h"

namespace vell {

QCoro::Task<bool> SystemAudioGate::isSupported(AudioDeviceBackend& backend)
{
    try {
        const AudioOutputInfo output = co_await backend.defaultOutput();
        co_return output.monitor.has_value();
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace vell
