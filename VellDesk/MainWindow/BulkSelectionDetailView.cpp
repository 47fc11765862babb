#include "MainWindow/BulkSelectionDetailView.h"

#include "Design/VellComponents.h"
#include "MainWindow/MainWindowText.h"
#include "UI/ContentUnavailableViewCompat.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vell {

BulkSelectionDetailView::BulkSelectionDetailView(
    int selectionCount, bool isTrash, bool isOperationInProgress, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bulk-selection-detail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(64, 64, 64, 64);
    column->setSpacing(16);
    column->addStretch(1);
    m_state = new ContentUnavailableViewCompat(
        mainWindowText(QT_TRANSLATE_NOOP("MainWindow", "%1 Recordings Selected")).arg(QString::number(selectionCount)),
        isTrash ? QStringLiteral("trash") : QStringLiteral("rectangle.stack"),
        mainWindowText(isTrash
                ? QT_TRANSLATE_NOOP("MainWindow", "Restore them or delete them permanently.")
                : QT_TRANSLATE_NOOP("MainWindow",
                    "Use the context menu to move them into folders, or the header button to send them to trash.")),
        this);
    column->addWidget(m_state);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch(1);
    auto addButton = [&](const char* key, const char* name, void (BulkSelectionDetailView::*requested)()) {
        auto* button = new VellGhostButton(mainWindowText(key), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setEnabled(!isOperationInProgress);
        connect(button, &QPushButton::clicked, this, requested);
        row->addWidget(button);
        return button;
    };
    if (isTrash) {
        m_restore = addButton(QT_TRANSLATE_NOOP("MainWindow", "Restore"), "bulk-selection-restore",
            &BulkSelectionDetailView::restoreRequested);
        m_delete = addButton(QT_TRANSLATE_NOOP("MainWindow", "Delete Permanently"), "bulk-selection-delete",
            &BulkSelectionDetailView::permanentDeleteRequested);
    } else {
        m_trash = addButton(QT_TRANSLATE_NOOP("MainWindow", "Move to Trash"), "bulk-selection-trash",
            &BulkSelectionDetailView::trashRequested);
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
}

} // namespace vell
