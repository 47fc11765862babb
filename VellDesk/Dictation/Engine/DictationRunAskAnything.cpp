// Answering a dictated question in the Ask Anything panel.

#include "Dictation/Engine/DictationManagerInternal.h"

namespace vell {

using namespace dictationmanager;

// ---- Ask Anything ----

QCoro::Task<void> DictationRun::finishWithAskAnything(QString text, std::uint64_t generation)
{
    // Taken before the wait on the exchange: once that resumes, the run may be gone, and this is
    // what tells whether its members can still be read.
    const auto alive = m_lifetime.alive();
    auto backend = m_host.backend();
    if (!backend) {
        const auto error = askAnythingError(
            1, QStringLiteral("Ask Anything is unavailable because the API client is not configured."));
        if (m_instrumentation)
            m_instrumentation->fail(error, { { QStringLiteral("stage"), QStringLiteral("ask_anything") } });
        m_instrumentation.reset();
        // A question is no text to keep: nothing of it goes to the history
        // or a recovery file.
        m_textHandedOver = true;
        m_host.setError(UserFacingErrorFormatter::message(error, UserFacingErrorContext::dictation));
        co_return;
    }
    // Set before the question goes out, so that a cancel during the answer finds the text handed
    // over and `keepDictatedText` publishes the failure at most, writing no copy.
    m_textHandedOver = true;
    m_askAnything.begin(text);
    Q_EMIT askAnythingPresented();
    if (m_overlayVisible) {
        m_overlayVisible = false;
        Q_EMIT overlayHidden();
    }
    Q_EMIT changed();
    // `alive` is tested first because the other conditions read members, which a destroyed run no
    // longer has. The generation is captured by value, so a newer dictation makes this answer
    // unwanted.
    const AskAnythingExchange::StillWanted stillWanted = [this, alive, generation] {
        return alive && generation == m_generation && !m_dictationCancellationRequested;
    };
    // Looks the stop task up at each call instead of holding its token, and answers `nullopt` once
    // that task has been reset.
    const AskAnythingExchange::StreamToken streamToken = [this]() -> std::optional<CancellationToken> {
        if (!m_stopAndInsertTask)
            return std::nullopt;
        return m_stopAndInsertTask->token();
    };
    auto asking = m_askAnything.ask(backend, text, stillWanted, streamToken);
    const AskAnythingExchange::Outcome answered = co_await std::move(asking);
    const std::exception_ptr failure = answered.failure;
    // With no failure nothing is left to do here: `finalizeTranscript` takes the run back to idle
    // after this returns.
    if (!alive || !failure)
        co_return;
    const QString sentence = UserFacingErrorFormatter::message(failure, UserFacingErrorContext::dictation);
    m_askAnything.fail(sentence);
    m_host.setError(sentence);
    recordFailure(failure, { { QStringLiteral("stage"), QStringLiteral("ask_anything") } },
        QStringLiteral("dictation.ask_anything"));
    Q_EMIT changed();
}

} // namespace vell
