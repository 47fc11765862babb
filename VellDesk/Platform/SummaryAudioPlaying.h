#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <functional>
#include <memory>

namespace vell {

// Playback of one loaded summary-audio file.
class SummaryAudioPlaying {
public:
    virtual ~SummaryAudioPlaying() = default;
    // Length of the loaded audio in seconds.
    virtual double duration() const = 0;
    virtual bool prepareToPlay() = 0;
    // False when playback did not start.
    virtual bool play() = 0;
    virtual void stop() = 0;
};

// Makes a player from downloaded audio bytes and resolves once the audio has
// loaded (so its duration is known); throws when the bytes cannot be played.
using SummaryAudioPlayerFactory = std::function<QCoro::Task<std::unique_ptr<SummaryAudioPlaying>>(QByteArray bytes)>;

// The player the application uses: FFmpeg decoding into a PulseAudio stream
// on the default output.
SummaryAudioPlayerFactory makeDefaultSummaryAudioPlayer();

} // namespace vell
