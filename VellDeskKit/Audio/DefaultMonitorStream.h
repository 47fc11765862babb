#pragma once

#include "Audio/AudioDeviceBackend.h"
#include "Audio/AudioDeviceStream.h"
#include "Foundation/Async/LifetimeGuard.h"

#include <QCoroTask>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vell {

// A recording stream on the monitor of the default output that stays on it:
// when the default output changes (a headset is plugged in, the user picks
// other speakers), it opens a stream on the new output's monitor and switches
// to it once that records, so the blocks handed on never stop and keep the
// format of the first stream (the server converts the new device's format).
//
// Audio servers differ in what they do with a monitor stream themselves:
// PulseAudio leaves it on the old monitor when the default changes and, when
// that device goes away, moves it to the default input (the microphone);
// PipeWire moves it to the new default output's monitor. Blocks recorded
// after a move by the server are held back until the stream is known to
// record the default output's monitor: then they are handed on, otherwise
// dropped and the stream replaced, so no other source is ever passed off as
// system audio.
//
// A new output's monitor opened only once the default has changed hears
// nothing of what that output rendered before: an output that plays renders
// ahead by its latency (up to 2 s on PulseAudio), and what is moved onto it
// at the switch goes out in that stretch. So while it runs, the stream also
// keeps a standby stream on the monitor of each other output (up to
// `maxStandbyStreams`), with the last `standbyKeptSeconds` of each kept: at
// a switch the standby of the new output takes over at the frame where the
// old one's audio ended, by the capture times of the two. The standby
// streams also keep those outputs running at the capture's latency.
//
// Main thread; blocks arrive on the server's audio thread as for any stream.
class DefaultMonitorStream final : public AudioDeviceStream {
public:
    // Blocks held back while a move is being checked, at most this long.
    static constexpr double maxHeldSeconds = 2.0;
    // Other outputs whose monitors are kept recording, at most.
    static constexpr std::size_t maxStandbyStreams = 4;
    // What is kept of each standby stream's latest blocks.
    static constexpr double standbyKeptSeconds = 0.5;

    // Opens the first stream on `request.sourceName` (the monitor of the
    // default output) and starts following. The request's `onEnded` is called
    // only when the stream was lost and no monitor could be opened in its
    // place. Throws AudioDeviceError.
    static QCoro::Task<std::unique_ptr<DefaultMonitorStream>> open(
        std::shared_ptr<AudioDeviceBackend> backend, AudioDeviceStreamRequest request);
    ~DefaultMonitorStream() override;
    DefaultMonitorStream(const DefaultMonitorStream&) = delete;
    DefaultMonitorStream& operator=(const DefaultMonitorStream&) = delete;

    AudioFormat format() const override { return m_format; }
    bool isRunning() const override;
    std::string sourceName() const override;
    QCoro::Task<void> setCorked(bool corked) override;

    // How often the stream moved to another monitor by itself.
    int switchCount() const { return m_switches; }

private:
    struct Gate;
    DefaultMonitorStream(std::shared_ptr<AudioDeviceBackend> backend, AudioDeviceStreamRequest request);

    AudioDeviceStreamRequest requestFor(std::uint64_t generation, const std::string& source);
    QCoro::Task<void> follow();
    QCoro::Task<void> followOnce();
    // Opens standby streams on the other outputs' monitors, and closes those
    // of outputs that went away or became the one recorded.
    QCoro::Task<void> refreshStandby();
    // Hands over to the standby stream of `source`; false when there is no
    // running one.
    bool takeOverFromStandby(const std::string& source, const std::string& sinkName);
    void lose();

    std::shared_ptr<AudioDeviceBackend> m_backend;
    AudioDeviceStreamRequest m_request;
    AudioFormat m_format;
    std::shared_ptr<Gate> m_gate;
    std::unique_ptr<AudioDeviceStream> m_current;
    struct Standby {
        std::uint64_t generation = 0;
        std::unique_ptr<AudioDeviceStream> stream;
    };
    std::map<std::string, Standby> m_standby; // by monitor name
    std::uint64_t m_nextGeneration = 0;
    std::uint64_t m_activeGeneration = 0; // of m_current
    std::optional<AudioDeviceSubscription> m_changes;
    bool m_corked = false;
    bool m_following = false;
    bool m_followAgain = false;
    bool m_lost = false;
    int m_switches = 0;
    LifetimeGuard m_lifetime;
};

} // namespace vell
