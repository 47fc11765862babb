#pragma once

#include "Audio/AudioBufferStream.h"
#include "Audio/CaptureAudioProcessor.h"
#include "Audio/PCMBuffer.h"

#include <QLoggingCategory>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace vell {

// The part of a capture that its audio thread touches: the current
// processor, the output stream and a paused switch. The audio thread calls
// `process()` for every recorded block; start and stop, on the main thread,
// install a processor and end the run.
//
// Thread-safe. The lock is held only to read or swap the processor; the
// conversion and the yield run outside it.
class AudioDeviceTap final {
public:
    // Installs a fresh processor (zeroed counters) for a new run.
    void begin(CaptureAudioProcessor processor);

    // On the audio thread: converts a block and yields it. A block the server
    // timed hands its capture time on to the converted one, moved by what
    // the converter holds back, so that the times of a run's converted
    // blocks follow one another as their frames do. Returns the
    // converted buffer, or none when it was dropped (no run, paused, or
    // rejected by the processor).
    std::optional<PCMBuffer> process(const PCMBuffer& buffer);

    // While paused, recorded blocks are dropped.
    void setPaused(bool paused) { m_paused.store(paused, std::memory_order_release); }

    // Ends the run once no audio thread calls `process()` any more: yields
    // what the converter still holds, finishes the stream being consumed
    // (with `failure` as its end, when given), installs a fresh one and drops
    // the processor. Returns the run's counters, or none when no run was begun.
    std::optional<CaptureAudioProcessingStats> end(std::exception_ptr failure = {});

    // Finishes the current stream and installs a fresh one, without a run.
    void renewStream() { m_slot.renew(); }

    AudioBufferStream takeStream() { return m_slot.take(); }

    // The capture summary line of a finished run: error level with every
    // counter when a buffer was rejected for a fault, else info level with
    // the flow counters. `prefix` is the capture's tag, such as "[Mic]".
    static void logSummary(const QLoggingCategory& category, const char* prefix, const char* reason,
        const CaptureAudioProcessingStats& stats);

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<CaptureAudioProcessor> m_processor;
    // Frames in and out of the current processor; its audio thread only.
    struct FrameCounts {
        std::uint64_t in = 0;
        std::uint64_t out = 0;
    };
    std::shared_ptr<FrameCounts> m_counts;
    std::atomic<bool> m_paused { false };
    CaptureOutputStream m_slot;
};

} // namespace vell
