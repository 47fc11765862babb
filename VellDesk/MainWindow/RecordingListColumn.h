#pragma once

#include "Library/LibraryBulkOperation.h"
#include "Recording/RecordingListView.h"

#include <QWidget>
#include <optional>

class QIcon;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QToolButton;

namespace vell {

class EmptyStateView;
class LanguageManager;
class LibraryBulkOperationBanner;
class RecordingViewPresenter;

// The middle column, for the Trash and for no section: the title with the
// count and the header buttons, a bulk operation's banner, and the loading
// state, the recording list or an empty state.
class RecordingListColumn final : public QWidget {
    Q_OBJECT
public:
    struct State {
        QString title;
        bool isTrash = false;
        bool isLoading = false;
        bool isRefreshing = false;
        std::optional<LibraryBulkOperation> bulkOperation;
        RecordingListView::Content content;
        QSet<QString> selection;
        bool canStartRecording = true;
        // The sidebar is folded away beside the column (a narrow window):
        // the header offers to show it again.
        bool sidebarHidden = false;
    };
    RecordingListColumn(LanguageManager& language, RecordingViewPresenter& presenter, QWidget* parent = nullptr);

    void update(const State& state);
    void retranslate();

    QLabel* title() const { return m_title; }
    QLabel* count() const { return m_count; }
    RecordingListView* list() const { return m_list; }
    LibraryBulkOperationBanner* bulkBanner() const { return m_bulk; }
    EmptyStateView* emptyState() const { return m_empty; }
    QToolButton* newRecordingButton() const { return m_new; }
    QToolButton* showSidebarButton() const { return m_showSidebar; }
    QToolButton* moveToTrashButton() const { return m_trash; }
    QToolButton* restoreButton() const { return m_restore; }
    QToolButton* permanentDeleteButton() const { return m_delete; }
    // What the body shows: "loading", "list" or "empty".
    QString bodyState() const;

Q_SIGNALS:
    void selectionChanged(const QSet<QString>& ids);
    // The header's New Recording button; the others are the list's commands.
    void newRecordingRequested();
    void showSidebarRequested();

private:
    QToolButton* headerButton(const QString& name);
    QToolButton* commandButton(const QString& name, QAction* command, const QIcon& icon);

    LanguageManager& m_language;
    State m_state;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QProgressBar* m_refreshing = nullptr;
    QToolButton* m_showSidebar = nullptr;
    QToolButton* m_new = nullptr;
    QToolButton* m_trash = nullptr;
    QToolButton* m_restore = nullptr;
    QToolButton* m_delete = nullptr;
    LibraryBulkOperationBanner* m_bulk = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loading = nullptr;
    RecordingListView* m_list = nullptr;
    EmptyStateView* m_empty = nullptr;
};

} // namespace vell
