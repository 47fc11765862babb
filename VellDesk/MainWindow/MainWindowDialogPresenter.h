#pragma once

#include "MainWindow/MainWindowPresenter.h"

namespace vell {

// The main window's dialogs as window-modal message boxes and the file
// dialog (the desktop portal's where present); links open in the browser,
// https only.
class MainWindowDialogPresenter final : public MainWindowPresenter {
public:
    QCoro::Task<std::optional<int>> showAlert(QWidget* context, MainWindowAlert alert) override;
    QCoro::Task<std::optional<QString>> chooseAudioFile(
        QWidget* context, QString title, QStringList extensions) override;
    void openLink(const QUrl& url) override;
};

} // namespace vell
