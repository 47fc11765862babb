/*
 * Centres a state view above one row of buttons and fills both for the given selection. The
 * constructor creates the widgets without texts and ends with setSelection, which alone writes the
 * texts, visibility and enabled state, so the first display and later changes take the same path.
 * Clicks leave as signals; the pane itself changes no recording.
 */
#include "MainWindow/BulkSelectionDetailView.h"

#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "MainWindow/MainWindowText.h"
#include "MainWindow/MainWindowTr.h"
#include "UI/EmptyStateView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vell {

BulkSelectionDetailView::BulkSelectionDetailView(
    int selectionCount, bool isTrash, bool isOperationInProgress, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bulk-selection-detail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(design::space::page, design::space::page, design::space::page, design::space::page);
    column->setSpacing(design::space::l);
    column->addStretch(1);
    m_state = new EmptyStateView(QString(), QString(), QString(), this);
    column->addWidget(m_state);
    auto* row = new QHBoxLayout;
    row->setSpacing(design::space::m);
    row->addStretch(1);
    // Wires a button's click straight to one of the pane's signals, so no slot is needed in
    // between; the click's checked flag is dropped because the signals take no argument. The pane
    // is the button's parent and deletes it.
    auto addButton = [&](const char* name, void (BulkSelectionDetailView::*requested)()) {
        auto* button = new VellGhostButton(QString(), this);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, requested);
        row->addWidget(button);
        return button;
    };
    m_restore = addButton("bulk-selection-restore", &BulkSelectionDetailView::restoreRequested);
    m_delete = addButton("bulk-selection-delete", &BulkSelectionDetailView::permanentDeleteRequested);
    m_trash = addButton("bulk-selection-trash", &BulkSelectionDetailView::trashRequested);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    setSelection(selectionCount, isTrash, isOperationInProgress);
}

void BulkSelectionDetailView::setSelection(int selectionCount, bool isTrash, bool isOperationInProgress)
{
    // The header's button accessors read this flag and return null for the buttons hidden below,
    // so it must change together with the visibility.
    m_isTrash = isTrash;
    m_state->setTitle(MainWindowTr::tr("%1 Recordings Selected").arg(QString::number(selectionCount)));
    m_state->setIconName(isTrash ? QStringLiteral("trash") : QStringLiteral("rectangle.stack"));
    m_state->setDescription(isTrash
            ? MainWindowTr::tr("Restore them or delete them permanently.")
            : MainWindowTr::tr(
                "Use the context menu to move them into folders, or the header button to send them to trash."));
    //: Several recordings selected in the trash: button that takes them out of it
    m_restore->setText(MainWindowTr::tr("Restore"));
    m_delete->setText(MainWindowTr::tr("Delete Permanently"));
    m_trash->setText(MainWindowTr::tr("Move to Trash"));
    m_restore->setVisible(isTrash);
    m_delete->setVisible(isTrash);
    m_trash->setVisible(!isTrash);
    // Hidden buttons are set as well, so all three agree whichever group is showing.
    for (QPushButton* button : { m_restore, m_delete, m_trash })
        button->setEnabled(!isOperationInProgress);
}

} // namespace vell

#include "moc_BulkSelectionDetailView.cpp"
