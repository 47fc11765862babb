#pragma once

#include "Recording/RecordingViewPresenter.h"

namespace vell {

// The recording views' questions as window-modal dialogs (awaited, never a
// nested event loop), and the people popover as a popup window under its chip.
class RecordingDialogPresenter final : public RecordingViewPresenter {
public:
    QCoro::Task<bool> confirmDiscardRecording(QWidget* context) override;
    QCoro::Task<bool> confirmPermanentDelete(QWidget* context, int count) override;
    QCoro::Task<std::optional<QString>> askSpeakerName(QWidget* context, QString draft) override;
    QCoro::Task<bool> confirmDeletePerson(QWidget* context, QString displayName) override;
    QCoro::Task<bool> confirmMergePerson(QWidget* context, QString intoName) override;
    void showPopover(QWidget* popover, QWidget* anchor) override;
    void hidePopover(QWidget* popover) override;

private:
    QCoro::Task<bool> ask(QWidget* context, QString title, QString message, QString confirm, bool destructive);
};

} // namespace vell
