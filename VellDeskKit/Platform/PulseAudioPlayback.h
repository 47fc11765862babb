#pragma once

#include "Audio/EncodedAudioDecoder.h"

#include <QByteArray>
#include <QCoroTask>
#include <functional>
#include <memory>

struct pa_stream;

namespace vell {

class PulseContext;

// Plays decoded audio into the default output through a PulseAudio playback
// stream on a server connection of its own.
//
// The stream's callbacks run on the connection's thread under its lock and
// only copy samples out of the shared, unchanging audio; the owner takes the
// same lock, unhooks every callback and cancels the pending drain before it
// lets go of what they use, so no callback ever outlives the playback.
// Use and destroy on the main thread.
class PulseAudioPlayback final {
public:
    // Connects and opens a paused stream at the audio's own rate, named
    // `streamName` in the server's list; `onFinished` runs on the main thread
    // when a play has been heard to its end.
    // Throws AudioDeviceError (no server, no output, refused).
    static QCoro::Task<std::unique_ptr<PulseAudioPlayback>> open(std::shared_ptr<const DecodedAudio> audio,
        std::function<void()> onFinished, QByteArray streamName = QByteArrayLiteral("VellDesk summary audio"));
    ~PulseAudioPlayback();
    PulseAudioPlayback(const PulseAudioPlayback&) = delete;
    PulseAudioPlayback& operator=(const PulseAudioPlayback&) = delete;

    double duration() const;
    // Plays from the start; false when the stream or the server has gone.
    bool play();
    // Silences at once and rewinds.
    void stop();
    bool isPlaying() const;

private:
    struct Shared;
    PulseAudioPlayback(std::shared_ptr<PulseContext> context, std::shared_ptr<const DecodedAudio> audio);

    static void onWrite(pa_stream* stream, std::size_t bytes, void* userdata);
    static void onState(pa_stream* stream, void* userdata);
    static void onDrained(pa_stream* stream, int success, void* userdata);
    static void fill(pa_stream* stream, Shared& shared);
    static void cancelDrain(Shared& shared);

    std::shared_ptr<PulseContext> m_context;
    pa_stream* m_stream = nullptr;
    std::unique_ptr<Shared> m_shared;
};

} // namespace vell
