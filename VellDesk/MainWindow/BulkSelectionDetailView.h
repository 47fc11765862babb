#pragma once

#include <QWidget>

class QPushButton;

namespace vell {

class ContentUnavailableViewCompat;

// The detail column's pane for two or more selected recordings: the count,
// and Move to Trash, or in the Trash Restore and Delete Permanently.
class BulkSelectionDetailView final : public QWidget {
    Q_OBJECT
public:
    BulkSelectionDetailView(int selectionCount, bool isTrash, bool isOperationInProgress, QWidget* parent = nullptr);

    ContentUnavailableViewCompat* emptyState() const { return m_state; }
    QPushButton* trashButton() const { return m_trash; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* permanentDeleteButton() const { return m_delete; }

Q_SIGNALS:
    void trashRequested();
    void restoreRequested();
    void permanentDeleteRequested();

private:
    ContentUnavailableViewCompat* m_state = nullptr;
    QPushButton* m_trash = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace vell
