/*
 * Bridges the time between the first captured audio and a ready provider session. append() holds
 * chunks while no provider is attached or a flush is running, and sends them directly otherwise.
 * attachProvider() sends what is held and sets the provider only once nothing is left, so a new
 * chunk cannot overtake an older one.
 */
#include "Dictation/DictationStartupAudioBuffer.h"

#include "Realtime/ProviderSession.h"

namespace vell {

QString DictationStartupAudioBufferError::localizedDescription() const
{
    return QStringLiteral("Dictation startup audio buffer exceeded %1 bytes (received %2).").arg(m_limit).arg(m_bytes);
}

QCoro::Task<DictationStartupAudioBuffer::AppendOutcome> DictationStartupAudioBuffer::append(QByteArray chunk)
{
    // An empty or dropped chunk is no error: the caller gets the current totals back.
    if (chunk.isEmpty() || m_dropping)
        co_return Buffered { static_cast<std::int64_t>(m_bufferedChunks.size()), m_bufferedBytes };
    if (!m_provider || m_isFlushing) {
        const std::int64_t total = m_bufferedBytes + chunk.size();
        // Exactly 960000 bytes still fit: with 959000 held, a chunk of 1000 is taken and one of
        // 1001 throws. The check comes before the push, so a refused chunk leaves the buffer as it
        // was.
        if (total > kMaxBufferedBytes)
            throw DictationStartupAudioBufferError(total, kMaxBufferedBytes);
        m_bufferedChunks.push_back(std::move(chunk));
        m_bufferedBytes = total;
        co_return Buffered { static_cast<std::int64_t>(m_bufferedChunks.size()), m_bufferedBytes };
    }
    // The local reference keeps the session alive during the send, even if reset() clears the
    // member meanwhile.
    const auto provider = m_provider;
    const std::int64_t size = chunk.size();
    co_await provider->sendAudio(std::move(chunk));
    co_return Sent { size };
}

QCoro::Task<DictationStartupAudioBuffer::Flushed> DictationStartupAudioBuffer::attachProvider(
    std::shared_ptr<ProviderSession> provider)
{
    m_isFlushing = true;
    Flushed totals;
    try {
        // Chunks that arrive during a send are appended to the emptied member, so batches are
        // taken until none came in meanwhile.
        while (!m_bufferedChunks.empty()) {
            std::vector<QByteArray> batch = std::exchange(m_bufferedChunks, {});
            m_bufferedBytes = 0;
            for (auto& chunk : batch) {
                const std::int64_t size = chunk.size();
                co_await provider->sendAudio(std::move(chunk));
                ++totals.chunks;
                totals.bytes += size;
            }
        }
    } catch (...) {
        m_isFlushing = false;
        m_provider.reset();
        throw;
    }
    m_provider = std::move(provider);
    m_isFlushing = false;
    co_return totals;
}

void DictationStartupAudioBuffer::dropProvider()
{
    // reset() clears the dropping flag, so the flag has to be set after it.
    reset();
    m_dropping = true;
}

void DictationStartupAudioBuffer::reset()
{
    m_dropping = false;
    m_provider.reset();
    m_isFlushing = false;
    m_bufferedChunks.clear();
    m_bufferedBytes = 0;
}

} // namespace vell
