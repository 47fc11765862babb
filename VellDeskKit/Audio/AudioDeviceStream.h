#pragma once

#include "Audio/AudioCaptureConfig.h"
#include "Audio/AudioFormat.h"
#include "Audio/PCMBuffer.h"

#include <QCoroTask>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vell {

// What a capture asks of the audio server when it opens a recording stream.
struct AudioDeviceStreamRequest {
    // The source to record; empty for the default input (the stream then
    // follows the server's routing of default streams).
    std::string sourceName;
    // Rate and channel count to record at: the source's native ones, so the
    // server does not convert.
    double sampleRate = 0;
    std::uint32_t channelCount = 0;
    // Asks the server for 16-bit integer samples rather than float: half the
    // bytes for a source whose own samples are 16-bit. Handed on as float
    // all the same.
    bool sixteenBitSamples = false;
    // Frames per callback asked of the server (a hint).
    std::uint32_t framesPerBuffer = 0;
    // When not 0, the blocks the server sends are gathered and handed on in
    // buffers of at least this many frames, so a consumer that has no use
    // for smaller blocks is called a few times per second instead of for
    // every packet. What is gathered is never lost: it is handed on before a
    // move to another source, before the stream pauses, when the server ends
    // the stream and when it is closed.
    std::uint32_t framesPerDelivery = 0;
    // How often, once the stream has recorded a couple of seconds, the
    // server is asked how its frames stand against the clock (each question
    // is two round trips to it). A few times a second keeps the buffers'
    // capture times sharp to the sample, as a mix of two streams needs; a
    // stream whose times only inform may ask far more rarely and let the
    // server's thread sleep between its blocks.
    double retimeSeconds = 0.1;
    // Called on the server's audio thread for every block recorded: 32-bit
    // float planar at the stream's format. The buffer may be reused once the
    // call returns: keep a copy, not the buffer. Must not block. The last
    // gathered frames (see framesPerDelivery) may come from the thread that
    // pauses or closes the stream, never at the same time as a call from
    // the audio thread.
    std::function<void(const PCMBuffer&)> onBuffer;
    // Called on the main thread when the server ends the stream (device
    // removed, server gone); not when the stream is closed by its owner.
    std::function<void()> onEnded;
    // Called on the server's audio thread when the server moves the stream
    // to another source (a default device changed, or its device went away),
    // with the new source's name, before any block of the new source. Must
    // not block.
    std::function<void(const std::string& sourceName)> onMoved;
};

// A capture's request for a source recording at `rate` with `channels`:
// that rate and those channels (the capture's converter resamples and mixes
// down), 16-bit samples when the source's own are, and the packets and
// deliveries `config` asks for. The callbacks are left to the caller.
AudioDeviceStreamRequest captureStreamRequest(
    const AudioCaptureConfig& config, double rate, std::uint32_t channels, bool sixteenBitSamples);

// An open recording stream. Destroying it closes it: once the destructor
// returns, `onBuffer` is never called again.
class AudioDeviceStream {
public:
    virtual ~AudioDeviceStream() = default;

    // The format of the delivered buffers.
    virtual AudioFormat format() const = 0;
    // False once the server has ended the stream.
    virtual bool isRunning() const = 0;
    // The source the stream records now: the server may move it. Any thread.
    virtual std::string sourceName() const = 0;
    // Suspends or resumes recording; throws AudioDeviceError.
    virtual QCoro::Task<void> setCorked(bool corked) = 0;
};

// A planar 32-bit float buffer from one block of interleaved float samples
// as the server records them: frames = samples ÷ channels. None when there is
// no data, when the block holds fewer samples than channels, or when the
// format or the buffer cannot be made.
std::optional<PCMBuffer> planarBufferFromInterleaved(
    const float* samples, std::size_t byteCount, std::uint32_t channels, double sampleRate);

} // namespace vell
