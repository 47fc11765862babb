/*
 * Stands in for the windows a user would answer, so a test runs through dialogs without opening
 * one. A test fills queues and flags beforehand, the code under test asks through the interface,
 * and the test then reads what was recorded. No method here awaits anything, so an answer is ready
 * as soon as the call returns. The state is plain public data that the fakes do not reset; each
 * test gets fresh ones with its fixture.
 */
#pragma once

// Fakes of the main window's dialogs and panes, which answer as a test tells
// them and keep what they were asked.
#include "MainWindow/MainWindowPresenter.h"
#include "Recording/RecordingViewPresenter.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <optional>
#include <vector>

namespace vell::test {

// Answers the main window's dialogs from a queue (none: the dialog stays
// open) and keeps what it was asked.
class FakeMainWindowPresenter final : public MainWindowPresenter {
public:
    std::vector<MainWindowAlert> alerts;
    // Taken from the front, one per alert, so an answer must be queued before its alert is shown.
    // With {0} queued, the first alert returns 0 and the second an empty optional, the same as a
    // queued nullopt.
    std::deque<std::optional<int>> answers;
    std::deque<std::optional<QString>> files;
    QList<QUrl> links;
    int panels = 0;

    QCoro::Task<std::optional<int>> showAlert(QWidget*, MainWindowAlert alert) override
    {
        alerts.push_back(alert);
        std::optional<int> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> chooseAudioFile(QWidget*, QString, QStringList) override
    {
        // Counted before the queue is read, so a panel that gets no file still counts.
        ++panels;
        std::optional<QString> file;
        if (!files.empty()) {
            file = files.front();
            files.pop_front();
        }
        co_return file;
    }
    void openLink(const QUrl& url) override { links << url; }
};

class FakePanes final : public PrivacyPaneOpener {
public:
    // Off by default; a test that expects a button leading to the privacy pane has to turn it on
    // before the alert is built.
    bool available = false;
    QStringList opened;
    bool isAvailable() const override { return available; }
    void open(const QString& address) override { opened << address; }
};

class FakeRecordingPresenter final : public RecordingViewPresenter {
public:
    QList<int> permanentDeleteCounts;
    // Steers the permanent delete only. Discarding a recording is agreed to regardless, and
    // naming, deleting or merging a person is declined.
    bool confirm = true;
    QCoro::Task<bool> confirmDiscardRecording(QWidget*) override { co_return true; }
    QCoro::Task<bool> confirmPermanentDelete(QWidget*, int count) override
    {
        permanentDeleteCounts << count;
        co_return confirm;
    }
    QCoro::Task<std::optional<QString>> askSpeakerName(QWidget*, QString) override { co_return std::nullopt; }
    QCoro::Task<bool> confirmDeletePerson(QWidget*, QString) override { co_return false; }
    QCoro::Task<bool> confirmMergePerson(QWidget*, QString) override { co_return false; }
    void showPopover(QWidget*, QWidget*) override { }
    void hidePopover(QWidget*) override { }
};

} // namespace vell::test
