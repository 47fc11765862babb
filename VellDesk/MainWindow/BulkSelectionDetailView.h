#pragma once

#include <QWidget>

class QPushButton;

namespace vell {

class EmptyStateView;

// The detail column's pane for two or more selected recordings: the count,
// and Move to Trash, or in the Trash Restore and Delete Permanently.
class BulkSelectionDetailView final : public QWidget {
    Q_OBJECT
public:
    BulkSelectionDetailView(int selectionCount, bool isTrash, bool isOperationInProgress, QWidget* parent = nullptr);

    // Shows another selection in place.
    void setSelection(int selectionCount, bool isTrash, bool isOperationInProgress);

    EmptyStateView* emptyState() const { return m_state; }
    // The buttons the pane shows: none where they do not apply.
    QPushButton* trashButton() const { return m_isTrash ? nullptr : m_trash; }
    QPushButton* restoreButton() const { return m_isTrash ? m_restore : nullptr; }
    QPushButton* permanentDeleteButton() const { return m_isTrash ? m_delete : nullptr; }

Q_SIGNALS:
    void trashRequested();
    void restoreRequested();
    void permanentDeleteRequested();

private:
    EmptyStateView* m_state = nullptr;
    QPushButton* m_trash = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_delete = nullptr;
    bool m_isTrash = false;
};

} // namespace vell
