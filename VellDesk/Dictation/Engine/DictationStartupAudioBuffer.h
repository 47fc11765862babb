#pragma once

#include "Foundation/Error.h"

#include <QByteArray>
#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vell {

class ProviderSession;

// Held startup audio would pass the buffer's limit.
class DictationStartupAudioBufferError final : public Error {
public:
    DictationStartupAudioBufferError(std::int64_t bytes, std::int64_t limit)
        : m_bytes(bytes)
        , m_limit(limit)
    {
    }
    std::int64_t bytes() const { return m_bytes; }
    std::int64_t limit() const { return m_limit; }
    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("DictationStartupAudioBufferError"); }
    int code() const override { return 0; }
    friend bool operator==(const DictationStartupAudioBufferError& a, const DictationStartupAudioBufferError& b)
    {
        return a.m_bytes == b.m_bytes && a.m_limit == b.m_limit;
    }

private:
    std::int64_t m_bytes;
    std::int64_t m_limit;
};

// Holds a dictation's encoded audio until its provider session is ready,
// then sends it first, in arrival order, and passes every later chunk
// straight through. It also keeps the audio of the hold that the provider
// has not confirmed (16 kHz 16-bit mono, counted from the session's first
// byte), so that a session that replaces a lost one is sent that audio
// again. Main thread; operations interleave only at their sends, and the
// flushes keep the arrival order across them.
class DictationStartupAudioBuffer final {
public:
    static constexpr std::int64_t kMaxBufferedBytes = 960000;
    // 16 kHz, 16-bit mono.
    static constexpr std::int64_t kBytesPerMillisecond = 32;
    // At most this much unconfirmed audio is kept (the oldest goes first).
    static constexpr std::int64_t kMaxKeptBytes = 120 * 1000 * kBytesPerMillisecond;
    // The replay goes out in pieces of this size (200 ms).
    static constexpr std::int64_t kReplayPieceBytes = 200 * kBytesPerMillisecond;

    struct Buffered {
        std::int64_t chunks = 0;
        std::int64_t bytes = 0;
    };
    struct Sent {
        std::int64_t bytes = 0;
    };
    using AppendOutcome = std::variant<Buffered, Sent>;
    struct Flushed {
        std::int64_t chunks = 0;
        std::int64_t bytes = 0;
    };

    // Throws DictationStartupAudioBufferError or the provider's send error.
    QCoro::Task<AppendOutcome> append(QByteArray chunk);
    // Throws the provider's send error.
    QCoro::Task<Flushed> attachProvider(std::shared_ptr<ProviderSession> provider);
    // The provider's connection is gone: what is held and every later chunk
    // is dropped (the capture goes on; nothing is sent or held).
    void dropProvider();
    // The provider's connection is gone and another one is on its way: every
    // later chunk is held (and kept) until `reattachProvider`.
    void detachProvider();
    // Sends the new provider all the audio kept, unconfirmed and held, which
    // becomes the start of its session, then passes chunks through again.
    // Throws the provider's send error (the provider is then not attached).
    QCoro::Task<Flushed> reattachProvider(std::shared_ptr<ProviderSession> provider);
    // The provider has transcribed its session's audio up to `sessionMs`:
    // what comes before is not needed again.
    void confirm(std::int64_t sessionMs);
    void reset();

    // The unconfirmed audio kept, and where it starts in the session.
    std::int64_t keptBytes() const { return m_kept.size(); }
    std::int64_t keptFrom() const { return m_keptFrom; }

    std::int64_t bufferedBytes() const { return m_bufferedBytes; }
    std::size_t bufferedChunkCount() const { return m_bufferedChunks.size(); }
    bool hasProvider() const { return m_provider != nullptr; }

private:
    std::vector<QByteArray> m_bufferedChunks;
    std::int64_t m_bufferedBytes = 0;
    std::shared_ptr<ProviderSession> m_provider;
    bool m_isFlushing = false;
    bool m_dropping = false;
    QByteArray m_kept;
    // The session's byte offset of m_kept's first byte.
    std::int64_t m_keptFrom = 0;

    // The next piece of audio to send, or none once all went.
    using PieceSource = std::function<std::optional<QByteArray>()>;

    void keep(const QByteArray& chunk);
    // Sends the pieces in turn, then passes chunks through to `provider`;
    // a failed send leaves no provider attached and throws on.
    QCoro::Task<Flushed> flushInto(std::shared_ptr<ProviderSession> provider, PieceSource nextPiece);
};

} // namespace vell
