#pragma once

#include <QWidget>
#include <functional>

class QPushButton;

namespace vell {

class ContentUnavailableViewCompat;

// The detail column's pane for two or more selected recordings: the count,
// and Move to Trash, or in the Trash Restore and Delete Permanently.
class BulkSelectionDetailView final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onTrash;
        std::function<void()> onRestore;
        std::function<void()> onPermanentDelete;
    };
    BulkSelectionDetailView(
        int selectionCount, bool isTrash, bool isOperationInProgress, Actions actions, QWidget* parent = nullptr);

    ContentUnavailableViewCompat* emptyState() const { return m_state; }
    QPushButton* trashButton() const { return m_trash; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* permanentDeleteButton() const { return m_delete; }

private:
    ContentUnavailableViewCompat* m_state = nullptr;
    QPushButton* m_trash = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace vell
