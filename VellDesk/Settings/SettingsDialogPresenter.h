#pragma once

#include "Settings/ServiceSections.h"

#include <QPointer>
#include <QWidget>

namespace vell {

// The settings window's questions and notices as window-modal message boxes
// (awaited on the ordinary event loop), the system clipboard and the
// desktop's link handler.
class SettingsDialogPresenter final : public SettingsPresenter {
public:
    explicit SettingsDialogPresenter(QWidget* window = nullptr)
        : m_window(window)
    {
    }
    void setParentWindow(QWidget* window) { m_window = window; }

    QCoro::Task<bool> confirm(
        QString title, QString message, QString confirmLabel, QString cancelLabel, bool destructive) override;
    QCoro::Task<bool> confirmIdentified(QString title, QString message, QString confirmLabel, QString cancelLabel,
        bool destructive, QString confirmIdentifier) override;
    QCoro::Task<void> alert(QString title, QString message, QString okLabel) override;
    void copyText(const QString& text) override;
    bool openUrl(const QUrl& url) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace vell
