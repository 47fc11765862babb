#pragma once

#include "Foundation/Error.h"

#include <QByteArray>
#include <QCoroTask>
#include <cstdint>
#include <memory>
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
// straight through. Main thread; operations interleave only at their sends,
// and the flush keeps the arrival order across them.
class DictationStartupAudioBuffer final {
public:
    static constexpr std::int64_t kMaxBufferedBytes = 960000;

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
    void reset();

    std::int64_t bufferedBytes() const { return m_bufferedBytes; }
    std::size_t bufferedChunkCount() const { return m_bufferedChunks.size(); }
    bool hasProvider() const { return m_provider != nullptr; }

private:
    std::vector<QByteArray> m_bufferedChunks;
    std::int64_t m_bufferedBytes = 0;
    std::shared_ptr<ProviderSession> m_provider;
    bool m_isFlushing = false;
    bool m_dropping = false;
};

} // namespace vell
