#pragma once

#include "Audio/AudioDeviceBackend.h"
#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/Clock.h"

#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vell {

class PulseContext;

// The audio server on Linux: PulseAudio (or PipeWire's PulseAudio service).
// Connects on first use (once for callers that come while it connects) and
// again after the server went away, to `server`
// ("unix:/path/to/native") or, when it is empty, to the server the
// environment names. Main thread.
class PulseDeviceBackend final : public AudioDeviceBackend {
public:
    explicit PulseDeviceBackend(Clock::Duration timeout = std::chrono::seconds(5), std::string server = {});
    ~PulseDeviceBackend() override;

    QCoro::Task<AudioDeviceInfo> defaultInput() override;
    QCoro::Task<AudioOutputInfo> defaultOutput() override;
    QCoro::Task<std::vector<AudioOutputInfo>> outputs() override;
    QCoro::Task<std::unique_ptr<AudioDeviceStream>> openStream(AudioDeviceStreamRequest request) override;
    AudioDeviceSubscription observeChanges(std::function<void()> handler) override;

    // Until released, no connection is made: whoever asks waits, then
    // connects as usual. Start-up holds the connection while it builds its
    // first frame, which nothing from the server changes.
    void holdConnections();
    void releaseConnections();

private:
    struct Observers;
    // Who waits for the connection being made.
    using Waiting = std::vector<AsyncStreamContinuation<std::shared_ptr<PulseContext>>>;
    // Who waits for connections to be released.
    using Held = std::vector<AsyncStreamContinuation<bool>>;
    QCoro::Task<std::shared_ptr<PulseContext>> context();

    Clock::Duration m_timeout;
    std::string m_server;
    std::shared_ptr<PulseContext> m_context;
    std::shared_ptr<Waiting> m_connecting; // while a connection is being made
    std::unique_ptr<Held> m_held; // while connections are held
    std::shared_ptr<Observers> m_observers;
};

} // namespace vell
