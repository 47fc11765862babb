#pragma once

#include "Dictation/Engine/DictationManagerEnvironment.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vell {

// A dictated question asked of the assistant in a chat of its own, and the
// answer as it streams in, which the Ask Anything panel shows. The owner
// publishes each change (`changed`) and words a failure.
class AskAnythingExchange final {
public:
    // How long an accepted answer may go without an event, at its start and
    // between two events.
    static constexpr Clock::Duration kFirstAnswerTimeout = std::chrono::seconds(30);
    static constexpr Clock::Duration kAnswerGapTimeout = std::chrono::seconds(30);

    // Whether the dictation that asked is still the current one.
    using StillWanted = std::function<bool()>;
    // The token that ends the answer's stream; none when the dictation's
    // stop has already ended.
    using StreamToken = std::function<std::optional<CancellationToken>()>;

    // How an answer ended: `failure` is what went wrong, none when it
    // ended or is no longer wanted.
    struct Outcome {
        std::exception_ptr failure;
    };

    AskAnythingExchange(Clock& clock, std::function<void()> changed);

    const QString& question() const { return m_question; }
    const QString& answer() const { return m_answer; }
    bool isStreaming() const { return m_streaming; }

    // No question: a new Ask Anything dictation starts.
    void clear();
    // Shows `question` with an answer still to come.
    void begin(QString question);
    // Asks `question` and streams the answer in. Once the answer is no
    // longer wanted nothing of this object is touched.
    QCoro::Task<Outcome> ask(
        std::shared_ptr<DictationBackend> backend, QString question, StillWanted stillWanted, StreamToken streamToken);
    // Ends the answer on a failure: its sentence stands as the answer where
    // none came.
    void fail(const QString& sentence);

private:
    void finish();

    Clock& m_clock;
    std::function<void()> m_changed;
    QString m_question;
    QString m_answer;
    bool m_streaming = false;
};

} // namespace vell
