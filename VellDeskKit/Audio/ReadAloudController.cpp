#include "Audio/ReadAloudController.h"

namespace vell {

ReadAloudController::ReadAloudController(std::shared_ptr<TTSProvider> provider, QObject* parent)
    : QObject(parent)
    , m_provider(std::move(provider))
{
}

void ReadAloudController::setCancelled(bool cancelled)
{
    if (m_cancelled == cancelled)
        return;
    m_cancelled = cancelled;
    Q_EMIT cancelledChanged(cancelled);
}

void ReadAloudController::reset()
{
    m_segmenter = SentenceSegmenter();
    ++m_epoch;
    setCancelled(false);
}

void ReadAloudController::cancel()
{
    ++m_epoch;
    m_provider->stop();
    setCancelled(true);
}

QCoro::Task<void> ReadAloudController::feed(QString text)
{
    if (m_cancelled)
        co_return;
    const std::uint64_t epoch = m_epoch;
    auto alive = m_lifetime.alive();
    const QStringList sentences = m_segmenter.append(text);
    for (const QString& sentence : sentences) {
        // A cancel, or a reset for the next answer, ends this feed: its
        // sentences belong to the text that was dropped.
        if (!alive || m_cancelled || m_epoch != epoch)
            co_return;
        co_await speak(sentence);
    }
}

QCoro::Task<void> ReadAloudController::finish()
{
    if (m_cancelled)
        co_return;
    if (const auto rest = m_segmenter.flush())
        co_await speak(*rest);
}

QCoro::Task<void> ReadAloudController::speak(QString sentence)
{
    // The provider stays alive for the wait even if this controller goes.
    const auto provider = m_provider;
    co_await provider->speak(std::move(sentence));
}

} // namespace vell
