/*
 * Takes one question through the assistant, from opening a chat to the last piece of the streamed
 * answer. The owner calls begin() to show the question, since ask() does not record it, and ask()
 * then makes two requests and appends the tokens. After each wait ask() checks stillWanted()
 * before it touches a member, as these may belong to a newer question by then. A failure is
 * returned with the streaming flag still set, and the owner ends the answer with fail().
 */
#include "Dictation/Engine/AskAnythingExchange.h"

#include "Dictation/Engine/DictationManagerInternal.h"
#include "Foundation/APIError.h"
#include "Foundation/TransportError.h"

#include <QNetworkReply>

namespace vell {

using namespace dictationmanager;

namespace {

// An answer that ended, or that is no longer wanted.
AskAnythingExchange::Outcome ended()
{
    // The null failure tells the caller that there is nothing to report.
    AskAnythingExchange::Outcome outcome;
    return outcome;
}

AskAnythingExchange::Outcome failed(std::exception_ptr error)
{
    AskAnythingExchange::Outcome outcome;
    outcome.failure = std::move(error);
    return outcome;
}

} // namespace

AskAnythingExchange::AskAnythingExchange(Clock& clock, std::function<void()> changed)
    : m_clock(clock)
    , m_changed(std::move(changed))
{
}

void AskAnythingExchange::clear()
{
    m_question.clear();
    m_answer.clear();
    m_streaming = false;
}

void AskAnythingExchange::begin(QString question)
{
    m_question = std::move(question);
    m_answer.clear();
    m_streaming = true;
}

// Unlike finish(), this does not call m_changed, so publishing is left to the caller.
void AskAnythingExchange::fail(const QString& sentence)
{
    m_streaming = false;
    // An answer that had partly arrived is kept, and the sentence is then not shown.
    if (m_answer.isEmpty())
        m_answer = sentence;
}

void AskAnythingExchange::finish()
{
    m_streaming = false;
    m_changed();
}

QCoro::Task<AskAnythingExchange::Outcome> AskAnythingExchange::ask(
    std::shared_ptr<DictationBackend> backend, QString question, StillWanted stillWanted, StreamToken streamToken)
{
    // The two requests end within the client's own time limits. An accepted
    // answer's stream has only the client's idle time-out, which keep-alive
    // comments renew without an event: the stream's deadline ends such an
    // answer as the client ends a silent one, so the panel and the next
    // dictation are not held by it for ever.
    const auto timedOut = [](const std::exception_ptr& error) {
        // Only the deadline's own error is turned into a network time-out; any other is passed on
        // unchanged.
        return isDeadline(error)
            ? std::make_exception_ptr(APIError::networkError(TransportError(QNetworkReply::TimeoutError,
                QStringLiteral("The assistant's answer timed out."), TransportError::Reason::timedOut)))
            : error;
    };
    auto chatRequest = backend->createCompanionChat();
    // captured() hands an exception back as a value, so stillWanted() is asked first and the error
    // of an unwanted request is dropped along with it.
    auto chat = co_await captured(std::move(chatRequest));
    if (!stillWanted())
        co_return ended();
    if (chat.failed())
        co_return failed(chat.error());
    auto sendRequest = backend->sendCompanionMessage(chat.value(), question);
    auto opened = co_await captured(std::move(sendRequest));
    if (!stillWanted())
        co_return ended();
    if (opened.failed())
        co_return failed(opened.error());
    // The token is fetched only now because the dictation's stop may have ended during the two
    // requests.
    const std::optional<CancellationToken> token = streamToken();
    if (!token)
        co_return ended();
    // No whole time is set, and every event restarts the gap: an answer with an event every 29
    // seconds may go on without limit, while 31 silent seconds end it.
    const StreamDeadline deadline { &m_clock, kFirstAnswerTimeout, kAnswerGapTimeout };
    // Both parts live in this coroutine, so every return from the loop drops the reader, which
    // lets go of the source, and the cancel registration with it.
    auto [events, registration] = cancellableStream(std::move(opened).value(), *token, deadline);
    while (true) {
        auto pulled = co_await captured(events.next());
        if (!stillWanted())
            co_return ended();
        // A cancelled stream is an ordinary end and carries no failure.
        if (pulled.failed())
            co_return failed(isCancellation(pulled.error()) ? nullptr : timedOut(pulled.error()));
        // A stream that closes without a Done event still completes the answer with the text
        // received so far.
        if (!pulled.value()) {
            finish();
            co_return ended();
        }
        // An event of a kind not handled below is skipped and the next one is read.
        const CompanionStreamEvent& event = *pulled.value();
        if (const auto* answered = std::get_if<CompanionStreamEvent::Token>(&event.value())) {
            m_answer += fromStd(answered->text);
            m_changed();
        } else if (std::holds_alternative<CompanionStreamEvent::Done>(event.value())) {
            finish();
            co_return ended();
        } else if (const auto* streamError = std::get_if<CompanionStreamEvent::Error>(&event.value())) {
            // Code and message are joined into one text, in the form "code: message". Tokens
            // received before the error stay in m_answer.
            const std::exception_ptr failure = std::make_exception_ptr(
                askAnythingError(2, fromStd(streamError->code) + QStringLiteral(": ") + fromStd(streamError->message)));
            co_return failed(failure);
        }
    }
}

} // namespace vell
