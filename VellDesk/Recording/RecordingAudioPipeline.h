#pragma once

#include "Audio/AudioBufferStream.h"
#include "Audio/AudioEncoder.h"
#include "Audio/PCMBuffer.h"
#include "Audio/RealtimePCMEncoder.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Recording/Completion.h"

#include <QByteArray>
#include <QCoroTask>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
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
// Buffers are taken from the capture's stream on the main thread and handed
// to one worker thread, which encodes and appends them to the file and, while
// live streaming is on, converts them for the socket. The converted chunks
// come back to the main thread and are sent one at a time, in order. The file
// never waits for the network: a slow or broken socket delays only the sends.
//
// A failed append ends the task (no further buffer is read); a failed send or
// conversion turns live streaming off for the rest of the recording while the
// file goes on. The owner hears of both, on the main thread, through the
// callbacks.
class RecordingAudioPipeline final {
public:
    struct Callbacks {
        // The file refused a buffer; nothing more is written.
        std::function<void()> writeFailed;
        // A send or a conversion failed; nothing more is streamed.
        std::function<void()> realtimeSendFailed;
        // The capture's stream ended with an error (its input was lost).
        std::function<void(std::exception_ptr)> inputLost;
    };

    // `realtimeEncoder` is absent when no session was obtained;
    // `realtimeSendEnabled` false when live transcription was unavailable.
    RecordingAudioPipeline(AudioEncoder fileEncoder, std::shared_ptr<AudioFileWriter> writer,
        std::optional<RealtimePCMEncoder> realtimeEncoder, std::shared_ptr<WebSocketManager> socket,
        bool realtimeSendEnabled, Callbacks callbacks);
    ~RecordingAudioPipeline();
    RecordingAudioPipeline(const RecordingAudioPipeline&) = delete;
    RecordingAudioPipeline& operator=(const RecordingAudioPipeline&) = delete;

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

private:
    // What the worker hands back to the main thread, in order.
    struct Output {
        enum class Kind { chunk, writeFailed, sendFailed, end };
        Kind kind = Kind::end;
        QByteArray bytes;
    };
    struct Input {
        PCMBuffer buffer; // null: the end
        std::int64_t count = 0;
    };

    QCoro::Task<void> takeBuffers(AudioBufferStream buffers);
    QCoro::Task<void> sendChunks(AsyncStream<Output> outputs);
    void push(Input input);
    void runWorker();
    void process(const Input& input);

    AudioEncoder m_fileEncoder;
    std::shared_ptr<AudioFileWriter> m_writer;
    std::optional<RealtimePCMEncoder> m_realtimeEncoder; // the worker's alone once started
    std::shared_ptr<WebSocketManager> m_socket;
    Callbacks m_callbacks;
    std::shared_ptr<std::atomic<bool>> m_realtimeSendEnabled;
    std::shared_ptr<std::atomic<bool>> m_writeFailed = std::make_shared<std::atomic<bool>>(false);
    std::int64_t m_bufferCount = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Input> m_queue;
    std::thread m_worker;
    AsyncStreamContinuation<Output> m_outputs;

    bool m_started = false;
    std::optional<QCoro::Task<void>> m_takeTask;
    std::optional<QCoro::Task<void>> m_sendTask;
    std::shared_ptr<Completion> m_taken = Completion::make();
    std::shared_ptr<Completion> m_done = Completion::make();
    LifetimeGuard m_lifetime;
};

} // namespace vell
