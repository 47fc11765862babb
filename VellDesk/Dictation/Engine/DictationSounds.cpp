/*
 * Plays short named cues through playback streams that are opened on demand and then reused. A
 * play() request looks up the cue's entry in the shared map and either restarts its open stream or
 * starts the detached open() coroutine, which decodes the samples with load(), connects, and plays
 * if a request is still waiting. The result of each attempt is announced through cueOpened().
 */
#include "Dictation/Engine/DictationSounds.h"

#include "Audio/AudioDeviceError.h"
#include "Audio/EncodedAudioDecoder.h"
#include "Audio/PCMBuffer.h"
#include "Audio/WavFileReader.h"
#include "Core/Detached.h"
#include "Dictation/Engine/DictationManagerLog.h"
#include "Foundation/Error.h"
#include "Platform/PulseAudioPlayback.h"

#include <QPointer>
#include <exception>

namespace vell {

namespace {
// The cues play below full scale, as quiet as a system sound.
constexpr float kCueVolume = 0.6F;
} // namespace

// A null `playback` means no stream is open. `opening` keeps a second open() from starting while
// one is suspended, and `playWhenOpen` carries a request made meanwhile across to its end.
struct DictationSounds::Cue {
    std::unique_ptr<PulseAudioPlayback> playback;
    bool opening = false;
    bool playWhenOpen = false;
};

DictationSounds::DictationSounds(QObject* parent)
    : QObject(parent)
{
}

// Defined here, where Cue and PulseAudioPlayback are complete types, because destroying the map's
// unique pointers needs both.
DictationSounds::~DictationSounds() = default;

QString DictationSounds::resourceFor(const QString& name)
{
    if (name == QLatin1String("Morse") || name == QLatin1String("Pop"))
        return QStringLiteral(":/velldesk/sounds/%1.wav").arg(name);
    // The empty result doubles as the test for an unknown name in load() and play().
    return {};
}

std::shared_ptr<const DecodedAudio> DictationSounds::load(const QString& name)
{
    const QString resource = resourceFor(name);
    if (resource.isEmpty())
        return nullptr;
    try {
        WavFileReader reader(resource);
        const auto frames = reader.lengthInFrames();
        const std::uint32_t channels = reader.channelCount();
        if (frames <= 0 || channels == 0)
            return nullptr;
        auto buffer = PCMBuffer::allocate(reader.processingFormat(), std::uint32_t(frames));
        if (!buffer)
            return nullptr;
        auto audio = std::make_shared<DecodedAudio>();
        audio->sampleRate = std::uint32_t(reader.sampleRate());
        audio->channels = channels;
        audio->samples.reserve(std::size_t(frames) * channels);
        // A read of zero frames ends the loop. Samples arrive as one array per channel and are
        // stored interleaved: two stereo frames become L0 R0 L1 R1.
        while (const std::uint32_t read = reader.read(*buffer)) {
            for (std::uint32_t frame = 0; frame < read; ++frame) {
                for (std::uint32_t channel = 0; channel < channels; ++channel)
                    audio->samples.push_back(buffer->floatChannelData(channel)[frame] * kCueVolume);
            }
        }
        if (audio->samples.empty())
            return nullptr;
        return audio;
    } catch (const std::exception& error) {
        qCWarning(dictationlog::manager(), "The sound \"%s\" could not be read: %s", qPrintable(name),
            qPrintable(describeException(error)));
        return nullptr;
    }
}

bool DictationSounds::isOpen(const QString& name) const
{
    const auto found = m_cues.find(name);
    return found != m_cues.end() && found->second->playback != nullptr;
}

void DictationSounds::play(const QString& name)
{
    if (resourceFor(name).isEmpty())
        return;
    std::unique_ptr<Cue>& cue = m_cues[name];
    if (!cue)
        cue = std::make_unique<Cue>();
    if (cue->playback) {
        if (cue->playback->play())
            return;
        // The stream or the server has gone: the cue opens again.
        cue->playback.reset();
    }
    // Requests made while the stream opens collapse into one: three quick plays set the same flag
    // and give one sound.
    cue->playWhenOpen = true;
    if (!cue->opening)
        startDetached(open(name));
}

QCoro::Task<void> DictationSounds::open(QString name)
{
    // The object may be destroyed while the coroutine is suspended, and `cue` points into its map,
    // so `self` must be tested before either is touched again.
    QPointer<DictationSounds> self(this);
    Cue* cue = m_cues.at(name).get();
    cue->opening = true;
    std::unique_ptr<PulseAudioPlayback> playback;
    if (const std::shared_ptr<const DecodedAudio> audio = load(name)) {
        try {
            std::function<void()> onFinished;
            QByteArray streamName = QByteArrayLiteral("VellDesk sounds");
            playback = co_await PulseAudioPlayback::open(audio, std::move(onFinished), std::move(streamName));
        } catch (const std::exception& error) {
            qCInfo(dictationlog::manager(), "The sound \"%s\" stays silent: %s", qPrintable(name),
                qPrintable(describeException(error)));
        }
    }
    // Entries are never removed: the cue lives as long as the object.
    if (!self)
        co_return;
    cue->opening = false;
    cue->playback = std::move(playback);
    const bool opened = cue->playback != nullptr;
    if (opened && std::exchange(cue->playWhenOpen, false))
        cue->playback->play();
    // A failed open drops its request as well; the next play() sets the flag anew and tries again.
    cue->playWhenOpen = false;
    // Emitted last, once the cue's state is settled, so a slot may call play() or isOpen()
    // straight away.
    Q_EMIT cueOpened(name, opened);
}

} // namespace vell

#include "moc_DictationSounds.cpp"
