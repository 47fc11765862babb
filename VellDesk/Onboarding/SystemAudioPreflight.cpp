/*
 * Tries one real capture and reports whether audio came, as a straight line of awaited steps:
 * check support, start, wait, stop.
 */
#include "Onboarding/SystemAudioPreflight.h"

#include "Audio/SystemAudioCapture.h"
#include "Audio/SystemAudioGate.h"

#include <chrono>

namespace vell {

QCoro::Task<bool> runSystemAudioPreflight(
    std::shared_ptr<AudioDeviceBackend> backend, double timeoutSeconds, Clock& clock)
{
    if (!backend || !co_await SystemAudioGate::isSupported(*backend))
        co_return false;
    auto capture = std::make_unique<SystemAudioCapture>(backend, AudioCaptureConfig::defaultConfig(), clock);
    // co_await is not allowed inside a catch handler, so the error is kept here and rethrown after
    // stop() has been awaited.
    std::exception_ptr failure;
    try {
        co_await capture->start();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await capture->stop();
        std::rethrow_exception(failure);
    }
    // A negative timeout counts as zero: -3 becomes 0.
    const auto timeout
        = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    const bool received = co_await capture->waitForAudio(timeout);
    co_await capture->stop();
    co_return received;
}

} // namespace vell
