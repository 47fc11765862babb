#pragma once

#include "Audio/PCMBuffer.h"
#include "Foundation/Async/AsyncStream.h"

#include <exception>
#include <mutex>
#include <utility>

namespace vell {

using AudioBufferStream = AsyncStream<PCMBuffer>;
using AudioBufferContinuation = AsyncStreamContinuation<PCMBuffer>;

// A new stream of PCM buffers with its producer end.
inline std::pair<AudioBufferStream, AudioBufferContinuation> makeAudioBufferStream(
    BufferingPolicy policy = BufferingPolicy::unbounded())
{
    return makeStream<PCMBuffer>(policy);
}

// The current output stream of a capture and its producer end, under one
// lock: audio threads yield into it while start and stop replace it.
//
// `take()` hands the stream to its one consumer; `renew()` finishes the
// stream being consumed (normally, or with the error that ended the run) and
// installs a fresh one, so the next start delivers on a new stream.
class CaptureOutputStream final {
public:
    explicit CaptureOutputStream(BufferingPolicy policy = BufferingPolicy::unbounded())
        : m_policy(policy)
    {
        auto [stream, continuation] = makeAudioBufferStream(m_policy);
        m_stream = std::move(stream);
        m_continuation = std::move(continuation);
    }

    // Safe from any thread.
    YieldResult yield(PCMBuffer buffer) const
    {
        AudioBufferContinuation continuation;
        {
            std::lock_guard lock(m_mutex);
            continuation = m_continuation;
        }
        return continuation.yield(std::move(buffer));
    }

    // The current stream; after the first call until the next renew() an
    // empty, ended stream.
    AudioBufferStream take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_stream, AudioBufferStream());
    }

    // `failure`, when given, is what the finished stream ends with.
    void renew(std::exception_ptr failure = {})
    {
        auto [stream, continuation] = makeAudioBufferStream(m_policy);
        AudioBufferContinuation old;
        {
            std::lock_guard lock(m_mutex);
            old = std::exchange(m_continuation, std::move(continuation));
            m_stream = std::move(stream);
        }
        old.finish(std::move(failure));
    }

    void finish() const
    {
        AudioBufferContinuation continuation;
        {
            std::lock_guard lock(m_mutex);
            continuation = m_continuation;
        }
        continuation.finish();
    }

private:
    BufferingPolicy m_policy;
    mutable std::mutex m_mutex;
    AudioBufferStream m_stream;
    AudioBufferContinuation m_continuation;
};

} // namespace vell
