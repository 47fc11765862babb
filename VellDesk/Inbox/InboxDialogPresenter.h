#pragma once

#include "Inbox/InboxPresenter.h"

namespace vell {

// The inbox's questions as window-modal dialogs (awaited, never a nested
// event loop); links go to the desktop's browser.
class InboxDialogPresenter final : public InboxPresenter {
public:
    QCoro::Task<std::optional<QString>> chooseUploadFile(QWidget* context) override;
    QCoro::Task<bool> confirmDeleteItem(QWidget* context) override;
    void openUrl(const QUrl& url) override;
};

} // namespace vell
