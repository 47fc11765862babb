#pragma once

#include "Foundation/Text/SupportedLanguage.h"
#include "Models/Folder.h"
#include "Models/Recording.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QListView;
class QMenu;

namespace vell {

class LanguageManager;
class RecordingRowsModel;
class RecordingViewPresenter;

// The recordings of one library section (everything, a folder or the trash)
// with multiple selection, a context menu per row that acts on that row or on
// the whole selection, and the Delete key. The list performs nothing itself:
// every command goes to the host as a signal. Deleting for good is asked first.
// The commands are actions the host can show as well (its header buttons).
// Each update reaches the view row by row (rows that went, came, moved or
// show something else), so the scroll position and the selection stay on
// the same recordings, and a row's texts are made when it is first painted.
class RecordingListView final : public QWidget {
    Q_OBJECT
public:
    // What the host shows; given again at every update.
    struct Content {
        std::vector<Recording> recordings;
        std::vector<Folder> folders;
        QSet<QString> localRecoveryRecordingIDs;
        QSet<QString> permanentLocalFailureRecordingIDs;
        bool isTrash = false;
        // A bulk operation runs: the list and every menu item are disabled.
        bool isOperationInProgress = false;
    };
    RecordingListView(LanguageManager& language, RecordingViewPresenter& presenter, QWidget* parent = nullptr);
    ~RecordingListView() override;

    // The recordings move into the list's rows.
    void setContent(Content content);
    // The selection the host owns; it may name recordings not shown here.
    void setSelectedRecordingIds(const QSet<QString>& ids);
    const QSet<QString>& selectedRecordingIds() const { return m_selected; }

    QListView* list() const { return m_list; }
    RecordingRowsModel* rowsModel() const { return m_model; }
    // What a context menu opened on this row acts on.
    QStringList menuTargets(const QString& rowId) const;
    // The context menu of this row (the caller owns it).
    QMenu* contextMenuFor(const QString& rowId);
    // The Delete key: the selection to the trash, or out of the trash for good.
    void deleteCommand();

    // The commands on what the list acts on: the row a menu is open on (with
    // the selection where the row is in it), otherwise the selection. The row
    // menus, the Delete key and the host's buttons share them. Each is enabled
    // while there is something to act on and no bulk operation runs, and
    // shown where it applies: Restore and Delete Permanently in the trash,
    // Move to Folder and Move to Trash elsewhere.
    QAction* moveToTrashAction() const { return m_trashAction; }
    QAction* restoreAction() const { return m_restoreAction; }
    QAction* deletePermanentlyAction() const { return m_deleteAction; }
    // Its menu offers "Remove from Folder" where a target is in a folder, then
    // every folder; it is shown only where the menu has an entry.
    QAction* moveToFolderAction() const { return m_moveAction; }

Q_SIGNALS:
    // The user changed the selection.
    void selectedRecordingIdsChanged(const QSet<QString>& ids);
    // The user asked for these recordings to go to the trash, come back from
    // it, go for good (asked already), move to a folder (none: out of their
    // folder), or for this recording's title to be edited.
    void trashRequested(const QStringList& ids);
    void restoreRequested(const QStringList& ids);
    void permanentDeleteRequested(const QStringList& ids);
    void moveToFolderRequested(const QStringList& ids, const std::optional<QString>& folderId);
    void renameRequested(const QString& id);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLanguage();
    void retranslateActions();
    // What the commands act on now.
    QStringList commandTargets() const;
    void updateActions();
    void fillMoveMenu(const QStringList& targets);
    void syncSelectionToList();
    void onListSelectionChanged();
    void askPermanentDelete(QStringList ids);
    bool anyInFolder(const QStringList& ids) const;

    LanguageManager& m_language;
    RecordingViewPresenter& m_presenter;
    Content m_content;
    QSet<QString> m_selected;
    QListView* m_list = nullptr;
    RecordingRowsModel* m_model = nullptr;
    // The language the rows' texts are in and the code their status labels
    // are worded for.
    SupportedLanguage m_rowsLanguage = SupportedLanguage::english;
    std::string m_labelLanguageCode = "en";
    // The rows shown with a failure line, which makes them taller.
    QSet<QString> m_tallRowIds;
    bool m_syncing = false;
    // The list selects exactly the rows of m_selected: until rows come, go
    // or move, or the host names another selection.
    bool m_selectionInStep = false;
    QAction* m_trashAction = nullptr;
    QAction* m_restoreAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QAction* m_moveAction = nullptr;
    QMenu* m_moveMenu = nullptr;
    // The entries the move menu holds: "Remove from Folder" or not, and each
    // folder's id and name.
    QStringList m_moveMenuEntries;
    // The row menu open now and what it acts on.
    // As an object: it is compared as its menu is destroyed, no longer a QMenu then.
    QPointer<QObject> m_targetMenu;
    QStringList m_menuTargets;
};

} // namespace vell
