// Answering a dictated question in the Ask Anything panel.

#include "Dictation/DictationManagerInternal.h"
#include "Foundation/APIError.h"
#include "Foundation/TransportError.h"

#include <QNetworkReply>

namespace vell {

using namespace dictationmanager;

// ---- Ask Anything ----

QCoro::Task<void> DictationManager::finishWithAskAnything(QString text, std::uint64_t generation)
{
    const auto alive = m_lifetime.alive();
    const auto askError = [](int code, QString description) {
        return DictationDomainError(QStringLiteral("is.dumari.velldesk.dictation.ask"), code, std::move(description));
    };
    auto backend = m_backend;
    if (!backend) {
        const auto error
            = askError(1, QStringLiteral("Ask Anything is unavailable because the API client is not configured."));
        if (m_instrumentation)
            m_instrumentation->fail(error, { { QStringLiteral("stage"), QStringLiteral("ask_anything") } });
        m_instrumentation.reset();
        // A question is no text to keep: nothing of it goes to the history
        // or a recovery file.
        m_textHandedOver = true;
        setError(UserFacingErrorFormatter::message(error, UserFacingErrorContext::dictation));
        co_return;
    }
    m_textHandedOver = true;
    m_askAnythingQuestion = text;
    m_askAnythingAnswer.clear();
    m_isAskAnythingStreaming = true;
    Q_EMIT askAnythingPresented();
    if (m_overlayVisible) {
        m_overlayVisible = false;
        Q_EMIT overlayHidden();
    }
    Q_EMIT changed();
    const auto failWith = [this](const std::exception_ptr& error) {
        m_isAskAnythingStreaming = false;
        const QString sentence = UserFacingErrorFormatter::message(error, UserFacingErrorContext::dictation);
        if (m_askAnythingAnswer.isEmpty())
            m_askAnythingAnswer = sentence;
        setError(sentence);
        recordFailure(error, { { QStringLiteral("stage"), QStringLiteral("ask_anything") } },
            QStringLiteral("dictation.ask_anything"));
        Q_EMIT changed();
    };
    const auto stillWanted = [this, &alive, generation] {
        return alive && generation == m_generation && !m_dictationCancellationRequested;
    };
    // The two requests end within the client's own time limits. An accepted
    // answer's stream has only the client's idle time-out, which keep-alive
    // comments renew without an event: the stream's deadline ends such an
    // answer as the client ends a silent one, so the panel and the next
    // dictation are not held by it for ever.
    const auto timedOut = [](const std::exception_ptr& error) {
        return isDeadline(error)
            ? std::make_exception_ptr(APIError::networkError(TransportError(QNetworkReply::TimeoutError,
                QStringLiteral("The assistant's answer timed out."), TransportError::Reason::timedOut)))
            : error;
    };
    auto chatRequest = backend->createCompanionChat();
    auto chat = co_await captured(std::move(chatRequest));
    if (!stillWanted())
        co_return;
    if (chat.failed()) {
        failWith(chat.error());
        co_return;
    }
    auto sendRequest = backend->sendCompanionMessage(chat.value(), text);
    auto opened = co_await captured(std::move(sendRequest));
    if (!stillWanted())
        co_return;
    if (opened.failed()) {
        failWith(opened.error());
        co_return;
    }
    if (!m_stopAndInsertTask)
        co_return;
    const StreamDeadline deadline { &m_clock, kAskAnythingFirstAnswerTimeout, kAskAnythingAnswerGapTimeout };
    auto [events, registration] = cancellableStream(std::move(opened).value(), m_stopAndInsertTask->token(), deadline);
    while (true) {
        auto pulled = co_await captured(events.next());
        if (!stillWanted())
            co_return;
        if (pulled.failed()) {
            if (!isCancellation(pulled.error()))
                failWith(timedOut(pulled.error()));
            co_return;
        }
        if (!pulled.value()) {
            m_isAskAnythingStreaming = false;
            Q_EMIT changed();
            co_return;
        }
        const CompanionStreamEvent& event = *pulled.value();
        if (const auto* token = std::get_if<CompanionStreamEvent::Token>(&event.value())) {
            m_askAnythingAnswer += fromStd(token->text);
            Q_EMIT changed();
        } else if (std::holds_alternative<CompanionStreamEvent::Done>(event.value())) {
            m_isAskAnythingStreaming = false;
            Q_EMIT changed();
            co_return;
        } else if (const auto* streamError = std::get_if<CompanionStreamEvent::Error>(&event.value())) {
            failWith(std::make_exception_ptr(
                askError(2, fromStd(streamError->code) + QStringLiteral(": ") + fromStd(streamError->message))));
            co_return;
        }
    }
}

} // namespace vell
