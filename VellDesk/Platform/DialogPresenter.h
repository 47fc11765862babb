#pragma once

#include "Core/ClipboardWriter.h"
#include "Core/ShellPresenter.h"

#include <QPointer>
#include <QWidget>

namespace vell {

// The shell's questions as window-modal message boxes (awaited, never a
// nested event loop) and the system clipboard.
class DialogPresenter final : public ShellPresenter, public ClipboardWriter {
public:
    void setParentWindow(QWidget* window) { m_window = window; }
    QCoro::Task<bool> confirmSignOutWithPendingBackups(int pendingBackups) override;
    QCoro::Task<bool> confirmQuitWhileRecording() override;
    QCoro::Task<void> tellUpdatesComeWithPackages() override;
    void setText(const QString& text) override;

private:
    QCoro::Task<bool> ask(QString title, QString message, QString confirm);
    QPointer<QWidget> m_window;
};

} // namespace vell
