#pragma once

#include "Foundation/Async/LifetimeGuard.h"
#include "Models/Folder.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace vell {

class AppState;
class FolderNameSheet;
class LibraryViewModel;
class MainView;

// The main window's folder sheet: New Folder, which may move the selected
// recordings into the folder it makes, and Rename Folder. The drafts stay
// between openings until a folder is made or renamed, or the sheet is
// cancelled. It reads the window's selection and section and sets them.
class FolderSheetFlow final : public QObject {
    Q_OBJECT
public:
    FolderSheetFlow(MainView& view, LibraryViewModel& library, AppState& appState);

    FolderNameSheet* sheet() const { return m_sheet; }
    bool isShowingCreateSheet() const;
    bool isShowingRenameSheet() const;

    void openNewFolder();
    void openRenameFolder(const Folder& folder);
    QCoro::Task<void> submitNewFolder();
    QCoro::Task<void> submitRename();
    void cancelNewFolder();
    void cancelRename();

Q_SIGNALS:
    // The sheet closed after making a folder: the window shows its state anew.
    void folderCreated();

private:
    void open(bool rename);
    void close();

    MainView& m_view;
    LibraryViewModel& m_library;
    AppState& m_appState;
    QPointer<FolderNameSheet> m_sheet;
    bool m_isRename = false;
    QString m_newFolderName;
    bool m_shouldAssignNewFolderToSelection = true;
    std::optional<Folder> m_folderBeingEdited;
    QString m_editedFolderName;
    LifetimeGuard m_lifetime;
};

} // namespace vell
