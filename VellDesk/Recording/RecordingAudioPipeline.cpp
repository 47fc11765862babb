/*
 * Splits each captured buffer into two paths: encoded bytes for the audio file, appended by a
 * worker thread, and realtime chunks for the socket, sent one after another by a coroutine. The
 * mutex guards only the file queue; the atomic flags carry a failed write, or the end of sending,
 * to the other steps. A failed send turns off the realtime path alone, while a failed write ends
 * both. The end travels in order: the last buffer, an empty input to the worker, its end notice,
 * then the remaining sends, after which finished() returns.
 */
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
    bool realtimeSendEnabled)
    : m_fileEncoder(fileEncoder)
    , m_writer(std::move(writer))
    , m_realtimeEncoder(std::move(realtimeEncoder))
    , m_socket(std::move(socket))
    , m_realtimeSendEnabled(std::make_shared<std::atomic<bool>>(realtimeSendEnabled))
{
}

RecordingAudioPipeline::~RecordingAudioPipeline()
{
    if (!m_worker.joinable())
        return;
    // Once m_taken is complete the end marker is already queued; otherwise it is pushed here,
    // since the worker would wait forever and the join would hang. The join also lasts until the
    // buffers queued before the marker have been handled.
    if (!m_taken->isComplete())
        push(Input {});
    m_worker.join();
}

bool RecordingAudioPipeline::needsConversion(const PCMBuffer& buffer, double targetRate, std::int64_t targetChannels)
{
    if (buffer.isNull())
        return false;
    const AudioFormat& format = buffer.format();
    // Rates less than 0.5 Hz apart count as equal: 48000 against 24000 needs conversion, 48000.2
    // against 48000 does not. Stereo to a mono target does too, but mono to a two-channel target
    // does not.
    if (std::abs(format.sampleRate - targetRate) >= 0.5)
        return true;
    return targetChannels == 1 && format.channelCount != 1;
}

void RecordingAudioPipeline::start(AudioBufferStream buffers)
{
    if (m_started)
        return;
    m_started = true;
    auto [notices, continuation] = makeStream<WorkerNotice>();
    m_notices = continuation;
    m_worker = std::thread([this] { runWorker(); });
    m_watchTask.emplace(watchWorker(std::move(notices)));
    m_takeTask.emplace(takeBuffers(std::move(buffers)));
}

QCoro::Task<void> RecordingAudioPipeline::finished()
{
    // Without a start nothing would ever complete m_done, so waiting would not end.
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
    // A failed write is noticed only when next() returns, so the loop ends with the following
    // buffer or the end of the stream.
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
        take(*buffer, count);
    }
    // The converter's held-back tail goes out after the last buffer.
    if (!m_writeFailed->load() && m_realtimeSendEnabled->load() && m_realtimeEncoder) {
        if (std::optional<QByteArray> tail = m_realtimeEncoder->flush(); tail && !tail->isEmpty())
            send(std::move(*tail));
    }
    // The marker must be queued before m_taken completes, because the destructor takes completion
    // as proof that the worker has been told to end.
    push(Input {});
    m_taken->complete();
    if (failure)
        Q_EMIT inputLost(failure);
}

void RecordingAudioPipeline::take(const PCMBuffer& buffer, std::int64_t count)
{
    std::optional<QByteArray> bytes = m_fileEncoder.encode(buffer);
    if (!bytes || bytes->isEmpty())
        return; // a buffer that cannot be encoded is skipped
    if (isLoggedBuffer(count))
        qCDebug(recorderlog::audio(), "Encoded recording audio bytes=%ld", long(bytes->size()));
    // The file's bytes are queued before any realtime step, so a failure there cannot cost the
    // recording this buffer.
    push(Input { std::move(*bytes), count });
    if (!m_realtimeSendEnabled->load())
        return;
    if (!m_realtimeEncoder) {
        reportSendFailure();
        return;
    }
    std::optional<QByteArray> chunk = m_realtimeEncoder->encode(buffer);
    if (!chunk || chunk->isEmpty()) {
        // A converter may hold the first audio back: nothing to send yet.
        if (chunk || needsConversion(buffer, m_realtimeEncoder->targetSampleRate(), m_realtimeEncoder->channels()))
            return;
        // No chunk although rate and channels already match: nothing is being held back, so this
        // is a real encoding failure.
        reportSendFailure();
        return;
    }
    send(std::move(*chunk));
}

void RecordingAudioPipeline::send(QByteArray chunk)
{
    m_sendQueue.push_back(std::move(chunk));
    if (m_sending)
        return; // the send in flight takes it next
    // One drain runs at a time, which keeps chunks in capture order.
    m_drainTask.emplace(drainSends());
}

QCoro::Task<void> RecordingAudioPipeline::drainSends()
{
    const auto alive = m_lifetime.alive();
    m_sending = true;
    while (!m_sendQueue.empty()) {
        // The chunk leaves the queue before the wait, as send() may append and reportSendFailure()
        // may clear the queue meanwhile.
        QByteArray chunk = std::move(m_sendQueue.front());
        m_sendQueue.pop_front();
        // Once the file has refused a buffer, nothing more goes out.
        if (!m_realtimeSendEnabled->load() || m_writeFailed->load())
            continue;
        if (!m_socket) {
            reportSendFailure();
            continue;
        }
        auto sent = co_await captured(m_socket->sendAudio(std::move(chunk)));
        if (!alive)
            co_return;
        if (sent.failed())
            reportSendFailure();
    }
    m_sending = false;
    if (m_sendsDrained)
        std::exchange(m_sendsDrained, nullptr)->complete();
}

void RecordingAudioPipeline::reportSendFailure()
{
    // Later buffers then go to the file only. The signal is emitted once, however many sends fail.
    m_realtimeSendEnabled->store(false);
    m_sendQueue.clear();
    if (m_sendFailureReported)
        return;
    m_sendFailureReported = true;
    qCCritical(recorderlog::audio(), "Realtime audio send failed; continuing with local backup only");
    Q_EMIT realtimeSendFailed();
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
        // Null bytes mark the end; take() skips empty encodings, so audio cannot be mistaken for
        // the marker.
        if (input.bytes.isNull()) {
            m_notices.yield(WorkerNotice::end);
            m_notices.finish();
            return;
        }
        // After a failure the queue is still emptied, without writing, so that the worker reaches
        // the marker and can be joined.
        if (m_writeFailed->load())
            continue;
        if (!m_writer->append(input.bytes)) {
            qCCritical(recorderlog::audio(), "Disk write failed — stopping recording to preserve data");
            m_writeFailed->store(true);
            m_notices.yield(WorkerNotice::writeFailed);
        }
    }
}

QCoro::Task<void> RecordingAudioPipeline::watchWorker(AsyncStream<WorkerNotice> notices)
{
    const auto alive = m_lifetime.alive();
    for (;;) {
        std::optional<WorkerNotice> notice = co_await notices.next();
        if (!alive)
            co_return;
        if (!notice || *notice == WorkerNotice::end)
            break;
        if (*notice == WorkerNotice::writeFailed)
            Q_EMIT writeFailed();
    }
    // Every buffer is written; what was sent before the end goes out too.
    if (m_sending) {
        // The drain completes this when its queue is empty, so finished() does not return while a
        // chunk is still being sent.
        if (!m_sendsDrained)
            m_sendsDrained = Completion::make();
        co_await Completion::wait(m_sendsDrained);
        if (!alive)
            co_return;
    }
    qCInfo(recorderlog::audio(), "Recording audio task finished");
    m_done->complete();
}

} // namespace vell

#include "moc_RecordingAudioPipeline.cpp"
