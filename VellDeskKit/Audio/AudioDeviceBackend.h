#pragma once

#include "Audio/AudioDeviceInfo.h"
#include "Audio/AudioDeviceStream.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vell {

// Ends a registration for device changes when destroyed.
class AudioDeviceSubscription final {
public:
    AudioDeviceSubscription() = default;
    explicit AudioDeviceSubscription(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    {
    }
    AudioDeviceSubscription(AudioDeviceSubscription&& other) noexcept
        : m_cancel(std::exchange(other.m_cancel, nullptr))
    {
    }
    AudioDeviceSubscription& operator=(AudioDeviceSubscription&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_cancel = std::exchange(other.m_cancel, nullptr);
        }
        return *this;
    }
    AudioDeviceSubscription(const AudioDeviceSubscription&) = delete;
    AudioDeviceSubscription& operator=(const AudioDeviceSubscription&) = delete;
    ~AudioDeviceSubscription() { reset(); }

    explicit operator bool() const { return bool(m_cancel); }
    void reset()
    {
        if (auto cancel = std::exchange(m_cancel, nullptr))
            cancel();
    }

private:
    std::function<void()> m_cancel;
};

// The audio server as the captures use it: what the default input and output
// are, recording streams, and word of device changes. Used from the main
// thread; every operation is answered or fails within a bounded time.
class AudioDeviceBackend {
public:
    virtual ~AudioDeviceBackend() = default;

    // The default input device; throws AudioDeviceError.
    virtual QCoro::Task<AudioDeviceInfo> defaultInput() = 0;
    // The default output device and its monitor; throws AudioDeviceError.
    virtual QCoro::Task<AudioOutputInfo> defaultOutput() = 0;
    // Every output device with what can record it (the monitor's name
    // only); none where the server cannot list them. Throws
    // AudioDeviceError.
    virtual QCoro::Task<std::vector<AudioOutputInfo>> outputs() { co_return std::vector<AudioOutputInfo>(); }
    // Opens a recording stream and waits until it records; throws
    // AudioDeviceError.
    virtual QCoro::Task<std::unique_ptr<AudioDeviceStream>> openStream(AudioDeviceStreamRequest request) = 0;
    // Calls `handler` on the main thread whenever a device appears or goes
    // away or a default device changes, until the subscription is dropped.
    virtual AudioDeviceSubscription observeChanges(std::function<void()> handler) = 0;
};

} // namespace vell
