#include "Audio/MicrophoneCapture.h"

#include "Audio/AudioCaptureError.h"
#include "Audio/AudioDeviceError.h"
#include "Audio/AudioLog.h"

#include <algorithm>
#include <cmath>

namespace vell {

MicrophoneCapture::MicrophoneCapture(std::shared_ptr<AudioDeviceBackend> backend, AudioCaptureConfig config)
    : m_backend(std::move(backend))
    , m_config(config)
{
}

MicrophoneCapture::~MicrophoneCapture()
{
    // Closing the stream stops the audio thread's calls before the tap goes.
    m_stream.reset();
    if (m_isRecording)
        m_tap->end();
}

QCoro::Task<void> MicrophoneCapture::start()
{
    if (m_isRecording) {
        qCCritical(loggers::mic(), "[Mic] startRecording called while already recording — stopping first");
        co_await stop();
    }
    const AudioDeviceInfo input = co_await m_backend->defaultInput();
    qCInfo(loggers::mic(), "[Mic] Native input format: %fHz, %uch", input.sampleRate, input.channelCount);

    auto processor = CaptureAudioProcessor::create(m_config.sampleRate, m_config.channelCount);
    if (!processor)
        throw AudioCaptureError(AudioCaptureError::Kind::invalidFormat);
    m_tap->begin(std::move(*processor));
    qCInfo(loggers::mic(), "[Mic] Target format: %fHz, %uch", m_config.sampleRate, m_config.channelCount);

    AudioDeviceStreamRequest request
        = captureStreamRequest(m_config, input.sampleRate, input.channelCount, input.sixteenBitSamples);
    request.onBuffer = [tap = m_tap](const PCMBuffer& buffer) { tap->process(buffer); };
    // The stream calls this from inside itself: the capture closes it on a
    // later turn of the loop (a call that finds the capture gone is dropped).
    const std::uint64_t run = ++m_run;
    request.onEnded = [this, run] {
        QMetaObject::invokeMethod(
            this, [this, run] { handleInputLost(run); }, Qt::QueuedConnection);
    };

    qCInfo(loggers::mic(), "[Mic] Starting engine...");
    try {
        m_stream = co_await m_backend->openStream(std::move(request));
    } catch (...) {
        m_stream.reset();
        throw;
    }
    m_isRecording = true;
    m_isPaused = false;
    qCInfo(loggers::mic(), "[Mic] Engine started, recording = true");
    Q_EMIT stateChanged();
}

void MicrophoneCapture::handleInputLost(std::uint64_t run)
{
    if (run != m_run || !m_isRecording)
        return;
    qCWarning(loggers::mic(), "[Mic] Input stream ended by the audio server");
    m_stream.reset();
    m_isRecording = false;
    m_isPaused = false;
    // Everything converted so far, the converter's tail included, is still
    // delivered; then the stream ends with the loss.
    if (const auto stats = m_tap->end(AudioDeviceError::inputLost(QStringLiteral("microphone input ended"))))
        AudioDeviceTap::logSummary(loggers::mic(), "[Mic]", "input lost", *stats);
    Q_EMIT inputLost();
    Q_EMIT stateChanged();
}

QCoro::Task<void> MicrophoneCapture::pause()
{
    if (!m_isRecording || m_isPaused)
        co_return;
    m_isPaused = true;
    // The stream hands on what it recorded up to the pause while it pauses:
    // the tap lets that through and drops only what comes after.
    if (m_stream) {
        try {
            co_await m_stream->setCorked(true);
        } catch (const std::exception& error) {
            qCWarning(loggers::mic(), "[Mic] Engine pause not confirmed by the server: %s",
                qUtf8Printable(describeException(error)));
        }
    }
    if (m_isPaused) // unless a resume came meanwhile
        m_tap->setPaused(true);
    qCInfo(loggers::mic(), "[Mic] Engine paused");
    Q_EMIT stateChanged();
}

QCoro::Task<void> MicrophoneCapture::resume()
{
    if (!m_isRecording || !m_isPaused)
        co_return;
    try {
        if (!m_stream)
            throw AudioDeviceError(AudioDeviceError::Kind::streamFailed, QStringLiteral("no input stream"));
        co_await m_stream->setCorked(false);
    } catch (...) {
        qCCritical(loggers::mic(), "[Mic] Engine resume failed");
        throw;
    }
    m_tap->setPaused(false);
    m_isPaused = false;
    qCInfo(loggers::mic(), "[Mic] Engine resumed");
    Q_EMIT stateChanged();
}

QCoro::Task<void> MicrophoneCapture::stop()
{
    const bool wasRecording = m_isRecording;
    m_stream.reset();
    m_isRecording = false;
    m_isPaused = false;
    if (const auto stats = m_tap->end())
        AudioDeviceTap::logSummary(loggers::mic(), "[Mic]", "stop", *stats);
    if (wasRecording)
        Q_EMIT stateChanged();
    co_return;
}

} // namespace vell
