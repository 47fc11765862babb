#pragma once

#include "Platform/SummaryAudioPlaying.h"

#include <QObject>
#include <memory>

namespace vell {

class PulseAudioPlayback;

// Summary audio decoded with FFmpeg and played into the default output
// through a PulseAudio stream of its own.
class PulseSummaryAudioPlayer final : public QObject, public SummaryAudioPlaying {
    Q_OBJECT

public:
    // Decodes `bytes` (on a worker) and opens the output; resolves once the
    // audio is ready to play, throws SummaryAudioPlaybackError when the bytes
    // hold no audio or there is no output to play it on.
    static QCoro::Task<std::unique_ptr<PulseSummaryAudioPlayer>> load(QByteArray bytes);
    ~PulseSummaryAudioPlayer() override;

    double duration() const override;
    bool prepareToPlay() override;
    bool play() override;
    void stop() override;
    bool isPlaying() const;

Q_SIGNALS:
    // The audio played to its end.
    void finished();

private:
    PulseSummaryAudioPlayer();

    std::unique_ptr<PulseAudioPlayback> m_playback;
};

} // namespace vell
