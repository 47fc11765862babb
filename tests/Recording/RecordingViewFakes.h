/*
 * Lets a test stand in for the user of the recording views' dialogs. A question passes through
 * wait(), which logs it in asked and then either returns at once with an automatic answer or joins
 * a queue and suspends its coroutine on its own gate. confirm() and enterText() both end in
 * answer(), which takes the front of that queue, stores the result in the shared question and
 * opens the gate. The coroutine then resumes and reads the result from the same object.
 */
#pragma once

#include "Recording/RecordingViewPresenter.h"
#include "support/FakeService.h"

#include <QCoroSignal>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <memory>
#include <optional>

namespace vell::test {

// Answers the recording views' questions: each question waits until the test
// answers it (oldest first), unless an automatic answer is set. The popover
// is never shown; the fake only keeps track of it.
class FakeRecordingViewPresenter final : public RecordingViewPresenter {
public:
    struct Question {
        QString kind;
        QString argument;
        // A gate for each question, so that answering one leaves the others suspended.
        std::shared_ptr<FakeGate> gate = std::make_shared<FakeGate>();
        bool yes = false;
        std::optional<QString> text;
    };

    // Every question asked, in order ("discard", "permanentDelete 2",
    // "rename Anna", "deletePerson Anna", "merge bob").
    QStringList asked;
    std::optional<bool> autoConfirm;
    // The outer optional says whether an automatic answer is set, the inner one whether a name was
    // entered. A set outer with an empty inner plays a cancelled dialog.
    std::optional<std::optional<QString>> autoText;
    QWidget* shownPopover = nullptr;
    int popoverShows = 0;

    int pending() const { return static_cast<int>(m_pending.size()); }
    // Answers the oldest open question.
    void confirm(bool yes) { answer(yes, std::nullopt); }
    void enterText(std::optional<QString> text)
    {
        const bool given = text.has_value();
        answer(given, std::move(text));
    }

    QCoro::Task<bool> confirmDiscardRecording(QWidget*) override
    {
        co_return (co_await wait(QStringLiteral("discard"), QString())).yes;
    }
    QCoro::Task<bool> confirmPermanentDelete(QWidget*, int count) override
    {
        co_return (co_await wait(QStringLiteral("permanentDelete"), QString::number(count))).yes;
    }
    QCoro::Task<std::optional<QString>> askSpeakerName(QWidget*, QString draft) override
    {
        co_return (co_await wait(QStringLiteral("rename"), draft)).text;
    }
    QCoro::Task<bool> confirmDeletePerson(QWidget*, QString displayName) override
    {
        co_return (co_await wait(QStringLiteral("deletePerson"), displayName)).yes;
    }
    QCoro::Task<bool> confirmMergePerson(QWidget*, QString intoName) override
    {
        co_return (co_await wait(QStringLiteral("merge"), intoName)).yes;
    }
    void showPopover(QWidget* popover, QWidget*) override
    {
        shownPopover = popover;
        ++popoverShows;
    }
    void hidePopover(QWidget* popover) override
    {
        if (shownPopover == popover)
            shownPopover = nullptr;
    }

private:
    void answer(bool yes, std::optional<QString> text)
    {
        // An answer given while nothing is pending is dropped and does not count for a later
        // question.
        if (m_pending.empty())
            return;
        auto question = m_pending.front();
        m_pending.pop_front();
        question->yes = yes;
        question->text = std::move(text);
        // Opened last, since the resumed coroutine copies yes and text out of the question.
        question->gate->open();
    }

    QCoro::Task<Question> wait(QString kind, QString argument)
    {
        asked << (argument.isEmpty() ? kind : kind + QLatin1Char(' ') + argument);
        auto question = std::make_shared<Question>();
        question->kind = kind;
        question->argument = argument;
        // Name questions look only at autoText and the yes/no questions only at autoConfirm, so
        // setting one still leaves the other sort waiting.
        if (kind == QLatin1String("rename") && autoText) {
            question->text = *autoText;
            co_return *question;
        }
        if (kind != QLatin1String("rename") && autoConfirm) {
            question->yes = *autoConfirm;
            co_return *question;
        }
        m_pending.push_back(question);
        if (!question->gate->isOpen())
            co_await qCoro(question->gate.get(), &FakeGate::opened);
        co_return *question;
    }

    std::deque<std::shared_ptr<Question>> m_pending;
};

} // namespace vell::test
