#pragma once

#include "Audio/AudioDeviceStream.h"

#include <QCoroTask>
#include <cstdint>
#include <memory>
#include <string>

struct pa_stream;

namespace vell {

class PulseContext;

// A PulseAudio record stream at the rate and channel count asked for, in
// 32-bit float or 16-bit integers as asked, handed on as 32-bit float.
// Blocks arrive on the server connection's thread, are split into
// planes there and handed to the request's `onBuffer`, gathered to the
// request's `framesPerDelivery` when it asks for that; a hole the server
// reports is handed on as silence, so the timeline stays whole. Each block
// carries when its first frame was captured, by the server's timing of the
// stream. The server may move the stream to another source; `sourceName()`
// follows it.
class PulseRecordStream final : public AudioDeviceStream {
public:
    // Opens the stream and waits until it records. Throws AudioDeviceError.
    static QCoro::Task<std::unique_ptr<AudioDeviceStream>> open(
        std::shared_ptr<PulseContext> context, AudioDeviceStreamRequest request);
    ~PulseRecordStream() override;

    AudioFormat format() const override { return m_format; }
    bool isRunning() const override;
    std::string sourceName() const override;
    QCoro::Task<void> setCorked(bool corked) override;

private:
    struct Shared;
    PulseRecordStream(std::shared_ptr<PulseContext> context, AudioFormat format);

    static void onRead(pa_stream* stream, std::size_t bytes, void* userdata);
    static void onState(pa_stream* stream, void* userdata);
    static void onMoved(pa_stream* stream, void* userdata);
    // Notes the source the stream records, and asks whether it is a monitor.
    static void updateSource(pa_stream* stream, Shared& shared);
    // Asks the server how much of the stream's audio it holds back now.
    static void askHeldBack(pa_stream* stream, Shared& shared);
    // Asks the server where the stream stands and how much of it it holds
    // back, unless a question is in flight.
    static void askTiming(pa_stream* stream, Shared& shared);
    // Moves what the server delivered into the gathered frames: `readable`
    // bytes of it when the caller knows how many there are (the read
    // callback is told), else until the stream is empty.
    static void gather(pa_stream* stream, Shared& shared, std::size_t readable = SIZE_MAX);
    // Room for `frames` more gathered frames; false when it cannot be had.
    static bool reserveGathered(Shared& shared, std::uint32_t frames);
    // Hands the gathered frames on as one buffer.
    static void handOver(Shared& shared);

    std::shared_ptr<PulseContext> m_context;
    AudioFormat m_format;
    pa_stream* m_stream = nullptr;
    std::unique_ptr<Shared> m_shared;
};

} // namespace vell
