#pragma once

#include "Library/RecordingDetailPresenter.h"

class QMenu;

namespace vell {

// The detail page's questions as window-modal dialogs (awaited, never a
// nested event loop), the share link as a small menu, the system clipboard.
class RecordingDetailDialogPresenter final : public RecordingDetailPresenter {
public:
    QCoro::Task<bool> confirmDelete(QWidget* context, bool permanently) override;
    QCoro::Task<std::optional<QString>> chooseExportFile(
        QWidget* context, QString proposedName, QString extension) override;
    void showShareMenu(QWidget* anchor, QUrl link) override;
    void copyText(const QString& text) override;

    // The share menu's entries for `link`: "Open in Browser" for https links
    // only, and "Send by E-mail" with the link in the message.
    static QMenu* makeShareMenu(const QUrl& link, QWidget* parent);
    static QUrl mailLink(const QUrl& link);
    // The save dialog's type for an exported file ("Markdown document
    // (*.md)"), or nothing where the desktop knows no type for `extension`.
    static QString exportNameFilter(const QString& extension);
};

} // namespace vell
