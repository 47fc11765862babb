#include "Recording/RecordingAudioPipeline.h"

#include "Audio/AudioFileWriter.h"
#include "Foundation/Async/Captured.h"
#include "Realtime/WebSocketManager.h"
#include "Recording/RecorderLog.h"

#include <cmath>

namespace vell {

namespace {
// The first five buffers and every fiftieth are logged.
bool isLoggedBuffer(std::int64_t count)
{
    return count < 6 || count % 50 == 0;
}
} // namespace

RecordingAudioPipeline::RecordingAudioPipeline(AudioEncoder fileEncoder, std::shared_ptr<AudioFileWriter> writer,
    std::optional<RealtimePCMEncoder> realtimeEncoder, std::shared_ptr<WebSocketManager> socket,
    bool realtimeSendEnabled, Callbacks callbacks)
    : m_fileEncoder(fileEncoder)
    , m_writer(std::move(writer))
    , m_realtimeEncoder(std::move(realtimeEncoder))
    , m_socket(std::move(socket))
    , m_callbacks(std::move(callbacks))
    , m_realtimeSendEnabled(std::make_shared<std::atomic<bool>>(realtimeSendEnabled))
{
}

RecordingAudioPipeline::~RecordingAudioPipeline()
{
    if (!m_worker.joinable())
        return;
    if (!m_taken->isComplete())
        push(Input {});
    m_worker.join();
}

bool RecordingAudioPipeline::needsConversion(const PCMBuffer& buffer, double targetRate, std::int64_t targetChannels)
{
    if (buffer.isNull())
        return false;
    const AudioFormat& format = buffer.format();
    if (std::abs(format.sampleRate - targetRate) >= 0.5)
        return true;
    return targetChannels == 1 && format.channelCount != 1;
}

void RecordingAudioPipeline::start(AudioBufferStream buffers)
{
    if (m_started)
        return;
    m_started = true;
    auto [outputs, continuation] = makeStream<Output>();
    m_outputs = continuation;
    m_worker = std::thread([this] { runWorker(); });
    m_sendTask.emplace(sendChunks(std::move(outputs)));
    m_takeTask.emplace(takeBuffers(std::move(buffers)));
}

QCoro::Task<void> RecordingAudioPipeline::finished()
{
    if (!m_started)
        co_return;
    co_await Completion::wait(m_done);
}

void RecordingAudioPipeline::push(Input input)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(input));
    }
    m_wake.notify_one();
}

QCoro::Task<void> RecordingAudioPipeline::takeBuffers(AudioBufferStream buffers)
{
    const auto alive = m_lifetime.alive();
    qCInfo(recorderlog::audio(), "Recording audio task started");
    std::exception_ptr failure;
    while (!m_writeFailed->load()) {
        std::optional<PCMBuffer> buffer;
        try {
            buffer = co_await buffers.next();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive)
            co_return;
        // A buffer that arrives after a failed write is neither written nor sent.
        if (!buffer || m_writeFailed->load())
            break;
        const std::int64_t count = ++m_bufferCount;
        if (isLoggedBuffer(count))
            qCDebug(recorderlog::audio(), "Recording buffer count=%ld frames=%u", long(count), buffer->frameLength());
        push(Input { std::move(*buffer), count });
    }
    push(Input {});
    m_taken->complete();
    if (failure && m_callbacks.inputLost)
        m_callbacks.inputLost(failure);
}

void RecordingAudioPipeline::runWorker()
{
    for (;;) {
        Input input;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_queue.empty(); });
            input = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (input.buffer.isNull()) {
            // The converter's held-back tail goes out after the last buffer.
            if (!m_writeFailed->load() && m_realtimeSendEnabled->load() && m_realtimeEncoder) {
                if (std::optional<QByteArray> tail = m_realtimeEncoder->flush(); tail && !tail->isEmpty())
                    m_outputs.yield(Output { Output::Kind::chunk, std::move(*tail) });
            }
            m_outputs.yield(Output { Output::Kind::end, {} });
            m_outputs.finish();
            return;
        }
        process(input);
    }
}

void RecordingAudioPipeline::process(const Input& input)
{
    if (m_writeFailed->load())
        return;
    const std::optional<QByteArray> bytes = m_fileEncoder.encode(input.buffer);
    if (!bytes || bytes->isEmpty())
        return; // a buffer that cannot be encoded is skipped
    if (isLoggedBuffer(input.count))
        qCDebug(recorderlog::audio(), "Encoded recording audio bytes=%ld", long(bytes->size()));
    if (!m_writer->append(*bytes)) {
        qCWarning(recorderlog::audio(), "Disk write failed — stopping recording to preserve data");
        m_writeFailed->store(true);
        m_outputs.yield(Output { Output::Kind::writeFailed, {} });
        return;
    }
    if (!m_realtimeSendEnabled->load())
        return;
    if (!m_realtimeEncoder) {
        m_realtimeSendEnabled->store(false);
        m_outputs.yield(Output { Output::Kind::sendFailed, {} });
        return;
    }
    std::optional<QByteArray> chunk = m_realtimeEncoder->encode(input.buffer);
    if (!chunk || chunk->isEmpty()) {
        // A converter may hold the first audio back: nothing to send yet.
        if (chunk
            || needsConversion(input.buffer, m_realtimeEncoder->targetSampleRate(), m_realtimeEncoder->channels()))
            return;
        m_realtimeSendEnabled->store(false);
        m_outputs.yield(Output { Output::Kind::sendFailed, {} });
        return;
    }
    m_outputs.yield(Output { Output::Kind::chunk, std::move(*chunk) });
}

QCoro::Task<void> RecordingAudioPipeline::sendChunks(AsyncStream<Output> outputs)
{
    const auto alive = m_lifetime.alive();
    bool sendFailureReported = false;
    auto reportSendFailure = [&] {
        m_realtimeSendEnabled->store(false);
        if (sendFailureReported)
            return;
        sendFailureReported = true;
        qCWarning(recorderlog::audio(), "Realtime audio send failed; continuing with local backup only");
        if (m_callbacks.realtimeSendFailed)
            m_callbacks.realtimeSendFailed();
    };
    bool ended = false;
    while (!ended) {
        std::optional<Output> output = co_await outputs.next();
        if (!alive)
            co_return;
        if (!output)
            break;
        switch (output->kind) {
        case Output::Kind::chunk: {
            if (!m_realtimeSendEnabled->load())
                break;
            if (!m_socket) {
                reportSendFailure();
                break;
            }
            auto sent = co_await captured(m_socket->sendAudio(std::move(output->bytes)));
            if (!alive)
                co_return;
            if (sent.failed())
                reportSendFailure();
            break;
        }
        case Output::Kind::sendFailed:
            reportSendFailure();
            break;
        case Output::Kind::writeFailed:
            if (m_callbacks.writeFailed)
                m_callbacks.writeFailed();
            break;
        case Output::Kind::end:
            ended = true;
            break;
        }
    }
    qCInfo(recorderlog::audio(), "Recording audio task finished");
    m_done->complete();
}

} // namespace vell
