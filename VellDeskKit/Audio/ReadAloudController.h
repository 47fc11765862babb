#pragma once

#include "Audio/SentenceSegmenter.h"
#include "Audio/TTSProvider.h"
#include "Foundation/Async/LifetimeGuard.h"

#include <QCoroTask>
#include <QObject>
#include <cstdint>
#include <memory>

namespace vell {

// Speaks text that arrives in pieces, each sentence as soon as it is
// complete, and stops at once on cancel(). Used on the main thread; callers
// await each feed() before the next.
class ReadAloudController final : public QObject {
    Q_OBJECT
public:
    explicit ReadAloudController(std::shared_ptr<TTSProvider> provider, QObject* parent = nullptr);

    // Drops unspoken text and becomes active again.
    void reset();

    // Speaks every sentence `text` completes, one after another. Does nothing
    // while cancelled; stops before the next sentence when cancelled (or
    // reset) meanwhile.
    QCoro::Task<void> feed(QString text);

    // Speaks what is left without a sentence end.
    QCoro::Task<void> finish();

    // Silences the provider; feed() and finish() do nothing until reset().
    void cancel();

    bool isCancelled() const { return m_cancelled; }

Q_SIGNALS:
    // cancel() silenced it (true), or reset() made it active again (false).
    void cancelledChanged(bool cancelled);

private:
    void setCancelled(bool cancelled);
    QCoro::Task<void> speak(QString sentence);

    std::shared_ptr<TTSProvider> m_provider;
    SentenceSegmenter m_segmenter;
    bool m_cancelled = false;
    std::uint64_t m_epoch = 0; // grows with every cancel() and reset()
    LifetimeGuard m_lifetime;
};

} // namespace vell
