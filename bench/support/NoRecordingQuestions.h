#pragma once

#include "Recording/RecordingViewPresenter.h"

namespace vell::bench {

// A recording view's questions, each answered "no" at once: nothing a
// benchmark opens ever waits on a dialog.
class NoRecordingQuestions final : public RecordingViewPresenter {
public:
    QCoro::Task<bool> confirmDiscardRecording(QWidget*) override { co_return false; }
    QCoro::Task<bool> confirmPermanentDelete(QWidget*, int) override { co_return false; }
    QCoro::Task<std::optional<QString>> askSpeakerName(QWidget*, QString) override { co_return std::nullopt; }
    QCoro::Task<bool> confirmDeletePerson(QWidget*, QString) override { co_return false; }
    QCoro::Task<bool> confirmMergePerson(QWidget*, QString) override { co_return false; }
    void showPopover(QWidget*, QWidget*) override { }
    void hidePopover(QWidget*) override { }
};

} // namespace vell::bench
