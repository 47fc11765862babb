#pragma once

#include "Audio/AudioBufferStream.h"
#include "Audio/AudioEncoder.h"
#include "Audio/PCMBuffer.h"
#include "Audio/RealtimePCMEncoder.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Recording/Completion.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vell {

class AudioFileWriter;
class WebSocketManager;

// The audio task of one recording: carries every captured buffer to the
// local WAV file and to the live-transcription socket, in capture order.
//
// Buffers are taken from the capture's stream on the main thread, which
// encodes each for the file and, while live streaming is on, converts it for
// the socket and sends it in the same turn of the loop (a send the socket
// cannot take at once waits in order behind the one in flight). The file's
// bytes go to one worker thread, which appends them; the worker reports back
// only a failed append and its end, so a buffer costs the main loop no
// wake-up of its own. The file never waits for the network: a slow or broken
// socket delays only the sends.
//
// A failed append ends the task (no further buffer is written or sent); a
// failed send or conversion turns live streaming off for the rest of the
// recording while the file goes on. The owner hears of both, on the main
// thread, through the signals.
class RecordingAudioPipeline final : public QObject {
    Q_OBJECT

public:
    // `realtimeEncoder` is absent when no session was obtained;
    // `realtimeSendEnabled` false when live transcription was unavailable.
    RecordingAudioPipeline(AudioEncoder fileEncoder, std::shared_ptr<AudioFileWriter> writer,
        std::optional<RealtimePCMEncoder> realtimeEncoder, std::shared_ptr<WebSocketManager> socket,
        bool realtimeSendEnabled);
    ~RecordingAudioPipeline() override;

    // Runs the task over `buffers` until the stream ends (the capture
    // stopped) or a write fails, and every buffer taken was written and sent.
    void start(AudioBufferStream buffers);
    // Returns when the task has ended (at once when it never started).
    QCoro::Task<void> finished();
    bool isFinished() const { return !m_started || m_done->isComplete(); }

    bool realtimeSendEnabled() const { return m_realtimeSendEnabled->load(); }
    bool hasWriteFailure() const { return m_writeFailed->load(); }
    std::int64_t buffersTaken() const { return m_bufferCount; }

    // Whether the realtime encoder has to convert this buffer (another rate,
    // or several channels into one): then a missing result is the converter
    // holding audio back, not a buffer that cannot be sent.
    static bool needsConversion(const PCMBuffer& buffer, double targetRate, std::int64_t targetChannels);

Q_SIGNALS:
    // The file refused a buffer; nothing more is written.
    void writeFailed();
    // A send or a conversion failed; nothing more is streamed.
    void realtimeSendFailed();
    // The capture's stream ended with an error (its input was lost).
    void inputLost(std::exception_ptr failure);

private:
    // What the worker hands back to the main thread.
    enum class WorkerNotice { writeFailed, end };
    struct Input {
        QByteArray bytes; // the file's bytes of one buffer; null: the end
        std::int64_t count = 0;
    };

    QCoro::Task<void> takeBuffers(AudioBufferStream buffers);
    // Encodes one buffer for the file and hands it to the worker, then
    // converts and sends it while live streaming is on.
    void take(const PCMBuffer& buffer, std::int64_t count);
    // Sends in order: at once when nothing waits, else behind what does.
    void send(QByteArray chunk);
    QCoro::Task<void> drainSends();
    void reportSendFailure();
    QCoro::Task<void> watchWorker(AsyncStream<WorkerNotice> notices);
    void push(Input input);
    void runWorker();
    AudioEncoder m_fileEncoder;
    std::shared_ptr<AudioFileWriter> m_writer;
    std::optional<RealtimePCMEncoder> m_realtimeEncoder; // the main thread's
    std::shared_ptr<WebSocketManager> m_socket;
    std::shared_ptr<std::atomic<bool>> m_realtimeSendEnabled;
    std::shared_ptr<std::atomic<bool>> m_writeFailed = std::make_shared<std::atomic<bool>>(false);
    std::int64_t m_bufferCount = 0;
    bool m_sendFailureReported = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Input> m_queue;
    std::thread m_worker;
    AsyncStreamContinuation<WorkerNotice> m_notices;

    // Chunks waiting behind a send in flight, oldest first.
    std::deque<QByteArray> m_sendQueue;
    bool m_sending = false;
    std::shared_ptr<Completion> m_sendsDrained; // while a send is in flight

    bool m_started = false;
    std::optional<QCoro::Task<void>> m_takeTask;
    std::optional<QCoro::Task<void>> m_watchTask;
    std::optional<QCoro::Task<void>> m_drainTask;
    std::shared_ptr<Completion> m_taken = Completion::make();
    std::shared_ptr<Completion> m_done = Completion::make();
    LifetimeGuard m_lifetime;
};

} // namespace vell
