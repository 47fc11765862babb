/*
 * Turns downloaded audio bytes into a player in two waits: decoding on a worker thread, then
 * opening a PulseAudio playback on the decoded samples. Either failure is logged with its cause
 * and leaves as the same SummaryAudioPlaybackError. The other methods only forward to the playback
 * that load() has put in place.
 */
#include "Platform/PulseSummaryAudioPlayer.h"

#include "Audio/AudioDeviceError.h"
#include "Audio/EncodedAudioDecoder.h"
#include "Foundation/Reporting/Log.h"
#include "Platform/PulseAudioPlayback.h"
#include "Platform/SummaryAudioPlaybackError.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrentRun>

namespace vell {

PulseSummaryAudioPlayer::PulseSummaryAudioPlayer() = default;

PulseSummaryAudioPlayer::~PulseSummaryAudioPlayer() = default;

QCoro::Task<std::unique_ptr<PulseSummaryAudioPlayer>> PulseSummaryAudioPlayer::load(QByteArray bytes)
{
    if (bytes.isEmpty())
        throw SummaryAudioPlaybackError();
    // Taken now because the bytes move into the worker's lambda, and the warning below still needs
    // their size.
    const qsizetype bytesSize = bytes.size();
    QFuture<std::optional<DecodedAudio>> decoding
        = QtConcurrent::run([bytes = std::move(bytes)] { return EncodedAudioDecoder::decode(bytes); });
    std::optional<DecodedAudio> decoded = co_await decoding;
    if (!decoded) {
        qCWarning(Log::audio) << "summary audio: the downloaded file of" << bytesSize
                              << "bytes holds no audio that can be decoded";
        throw SummaryAudioPlaybackError();
    }
    const auto audio = std::make_shared<const DecodedAudio>(std::move(decoded).value());

    std::unique_ptr<PulseSummaryAudioPlayer> player(new PulseSummaryAudioPlayer());
    // The playback's callback may be called when the player is gone; the guarded pointer then
    // turns it into nothing.
    QPointer<PulseSummaryAudioPlayer> notify(player.get());
    std::function<void()> onFinished = [notify] {
        if (notify)
            Q_EMIT notify->finished();
    };
    std::optional<AudioDeviceError> failure;
    try {
        player->m_playback = co_await PulseAudioPlayback::open(audio, std::move(onFinished));
    } catch (const AudioDeviceError& error) {
        // Only the error is copied here; logging and the new exception wait until the handler has
        // ended.
        failure = error;
    }
    if (failure) {
        qCWarning(Log::audio) << "summary audio: no output to play on:" << failure->detail();
        throw SummaryAudioPlaybackError();
    }
    co_return player;
}

double PulseSummaryAudioPlayer::duration() const
{
    // Needs no null check: the constructor is private, and load() hands out a player only after
    // the playback has opened.
    return m_playback->duration();
}

bool PulseSummaryAudioPlayer::prepareToPlay()
{
    return m_playback != nullptr;
}

bool PulseSummaryAudioPlayer::play()
{
    return m_playback->play();
}

void PulseSummaryAudioPlayer::stop()
{
    m_playback->stop();
}

bool PulseSummaryAudioPlayer::isPlaying() const
{
    return m_playback->isPlaying();
}

SummaryAudioPlayerFactory makeDefaultSummaryAudioPlayer()
{
    return [](QByteArray bytes) -> QCoro::Task<std::unique_ptr<SummaryAudioPlaying>> {
        // Awaited rather than returned directly, since the task's result has to be converted to a
        // pointer to the interface.
        co_return co_await PulseSummaryAudioPlayer::load(std::move(bytes));
    };
}

} // namespace vell

#include "moc_PulseSummaryAudioPlayer.cpp"
