/*
 * Routes dictation audio either into a queue or to the attached provider session, and keeps a
 * second, separately trimmed copy for replay. append() feeds both; attachProvider() drains the
 * queue, while reattachProvider() reads the replay copy, and both send through flushInto(). While
 * a flush runs, new chunks are queued, so nothing overtakes older audio. confirm() trims the
 * replay copy from the front, and reset() returns everything to the initial state.
 */
#include "Dictation/Engine/DictationStartupAudioBuffer.h"

#include "Realtime/ProviderSession.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace vell {

QString DictationStartupAudioBufferError::localizedDescription() const
{
    return QStringLiteral("Dictation startup audio buffer exceeded %1 bytes (received %2).").arg(m_limit).arg(m_bytes);
}

QCoro::Task<DictationStartupAudioBuffer::AppendOutcome> DictationStartupAudioBuffer::append(QByteArray chunk)
{
    if (chunk.isEmpty() || m_dropping)
        co_return Buffered { static_cast<std::int64_t>(m_bufferedChunks.size()), m_bufferedBytes };
    // Done before any send, so a chunk whose send fails is still there for a replay.
    keep(chunk);
    if (!m_provider || m_isFlushing) {
        const std::int64_t total = m_bufferedBytes + chunk.size();
        // A total of exactly 960000 bytes, 30 seconds at 32 bytes per millisecond, is still
        // accepted.
        if (total > kMaxBufferedBytes)
            throw DictationStartupAudioBufferError(total, kMaxBufferedBytes);
        m_bufferedChunks.push_back(std::move(chunk));
        m_bufferedBytes = total;
        co_return Buffered { static_cast<std::int64_t>(m_bufferedChunks.size()), m_bufferedBytes };
    }
    // This copy keeps the session alive during the send even if detachProvider() or reset() clears
    // the member meanwhile.
    const auto provider = m_provider;
    const std::int64_t size = chunk.size();
    co_await provider->sendAudio(std::move(chunk));
    co_return Sent { size };
}

QCoro::Task<DictationStartupAudioBuffer::Flushed> DictationStartupAudioBuffer::attachProvider(
    std::shared_ptr<ProviderSession> provider)
{
    // What arrives while a batch goes out is held for the next batch.
    std::vector<QByteArray> batch;
    std::size_t taken = 0;
    const PieceSource nextPiece = [this, &batch, &taken]() -> std::optional<QByteArray> {
        if (taken == batch.size()) {
            if (m_bufferedChunks.empty())
                return std::nullopt;
            // The whole queue is taken at once: if two chunks arrive while a batch of three goes
            // out, those two form the next batch.
            batch = std::exchange(m_bufferedChunks, {});
            m_bufferedBytes = 0;
            taken = 0;
        }
        return std::move(batch[taken++]);
    };
    co_return co_await flushInto(std::move(provider), nextPiece);
}

QCoro::Task<DictationStartupAudioBuffer::Flushed> DictationStartupAudioBuffer::reattachProvider(
    std::shared_ptr<ProviderSession> provider)
{
    // The new session starts with the first byte kept; what is held is kept
    // too, and so is every chunk that arrives during the replay.
    m_keptFrom = 0;
    // A session offset rather than an index into m_kept, so it stays right when confirm() or
    // keep() removes bytes from the front during a send.
    std::int64_t next = 0;
    const PieceSource nextPiece = [this, &next]() -> std::optional<QByteArray> {
        if (next - m_keptFrom >= m_kept.size())
            return std::nullopt;
        // Confirmed meanwhile: it need not go out again.
        next = std::max(next, m_keptFrom);
        // With 16000 bytes kept, the pieces are 6400, 6400 and 3200 bytes.
        QByteArray piece = m_kept.mid(next - m_keptFrom, kReplayPieceBytes);
        next += piece.size();
        return piece;
    };
    const Flushed totals = co_await flushInto(std::move(provider), nextPiece);
    // Chunks queued during the replay were also added to m_kept and went out from there; left in
    // the queue, they would be sent twice by a later attachProvider().
    m_bufferedChunks.clear();
    m_bufferedBytes = 0;
    co_return totals;
}

QCoro::Task<DictationStartupAudioBuffer::Flushed> DictationStartupAudioBuffer::flushInto(
    std::shared_ptr<ProviderSession> provider, PieceSource nextPiece)
{
    m_isFlushing = true;
    Flushed totals;
    try {
        while (std::optional<QByteArray> piece = nextPiece()) {
            const std::int64_t size = piece->size();
            co_await provider->sendAudio(std::move(*piece));
            ++totals.chunks;
            totals.bytes += size;
        }
    } catch (...) {
        m_isFlushing = false;
        m_provider.reset();
        throw;
    }
    // Nothing suspends between the source running dry and this line, so no chunk can slip in
    // between and be left in the queue.
    m_provider = std::move(provider);
    m_isFlushing = false;
    co_return totals;
}

void DictationStartupAudioBuffer::detachProvider()
{
    m_provider.reset();
    m_isFlushing = false;
    // These chunks are in m_kept too, from where reattachProvider() sends them.
    m_bufferedChunks.clear();
    m_bufferedBytes = 0;
}

void DictationStartupAudioBuffer::confirm(std::int64_t sessionMs)
{
    const std::int64_t upTo = std::max<std::int64_t>(0, sessionMs) * kBytesPerMillisecond;
    // With m_keptFrom at 6400, confirm(1000) gives 32000 - 6400 = 25600 bytes to drop. A repeated
    // or older confirmation gives zero or less and changes nothing; one past the end drops only
    // what is kept.
    const std::int64_t drop = std::min<std::int64_t>(upTo - m_keptFrom, m_kept.size());
    if (drop <= 0)
        return;
    m_kept.remove(0, drop);
    m_keptFrom += drop;
}

void DictationStartupAudioBuffer::keep(const QByteArray& chunk)
{
    m_kept += chunk;
    // Whole samples only: the kept audio stays aligned.
    const std::int64_t over = (m_kept.size() - kMaxKeptBytes + 1) & ~std::int64_t(1);
    // The excess is rounded up to an even count: one byte over the limit removes two, and exactly
    // at the limit removes none.
    if (over > 0) {
        m_kept.remove(0, over);
        m_keptFrom += over;
    }
}

void DictationStartupAudioBuffer::dropProvider()
{
    reset();
    // Set after reset(), which clears the flag; only another reset() lets audio in again.
    m_dropping = true;
}

void DictationStartupAudioBuffer::reset()
{
    m_dropping = false;
    m_provider.reset();
    m_isFlushing = false;
    m_bufferedChunks.clear();
    m_bufferedBytes = 0;
    m_kept.clear();
    m_keptFrom = 0;
}

} // namespace vell
