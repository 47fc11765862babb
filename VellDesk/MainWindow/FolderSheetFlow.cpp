/*
 * Builds the create or rename sheet over the main view and carries its answer through to the
 * library. Both kinds share open(), which ties the sheet's edits to a draft member, so a submit
 * reads the draft rather than the field. A submit runs as a coroutine: it marks the sheet busy,
 * waits for the request, and on success updates the view's section where needed, clears the draft
 * and closes the sheet. When the request fails, the sheet and its draft stay for another try.
 */
#include "MainWindow/FolderSheetFlow.h"

#include "Client/RecordingsClient.h"
#include "Core/AppState.h"
#include "Core/Detached.h"
#include "Design/DialogPlacement.h"
#include "Design/FolderNameSheet.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Library/LibraryViewModel.h"
#include "MainWindow/MainView.h"
#include "MainWindow/MainWindowText.h"
#include "MainWindow/MainWindowTr.h"

#include <QCheckBox>
#include <QLineEdit>

namespace vell {

namespace {

QString moveSelectionText(int count)
{
    // A count of 1 takes the singular string and 3 the plural. A count of 0 gets the plural too,
    // but open() then passes canMove as false.
    const QString number = QString::number(count);
    return count == 1 ? MainWindowTr::tr("Move %1 selected recording into this folder").arg(number)
                      : MainWindowTr::tr("Move %1 selected recordings into this folder").arg(number);
}

bool showsTrash(const MainView& view)
{
    return view.selectedSection() && view.selectedSection()->is(SidebarSection::Kind::trash);
}

} // namespace

FolderSheetFlow::FolderSheetFlow(MainView& view, LibraryViewModel& library, AppState& appState)
    : QObject(&view)
    , m_view(view)
    , m_library(library)
    , m_appState(appState)
{
}

bool FolderSheetFlow::isShowingCreateSheet() const
{
    return m_sheet && m_sheet->isVisible() && !m_isRename;
}

bool FolderSheetFlow::isShowingRenameSheet() const
{
    return m_sheet && m_sheet->isVisible() && m_isRename;
}

void FolderSheetFlow::openNewFolder()
{
    if (m_library.bulkOperation())
        return;
    // The move box starts ticked exactly when something is selected, whatever the previous opening
    // left behind.
    m_shouldAssignNewFolderToSelection = !m_view.selectedRecordingIds().isEmpty();
    open(false);
}

void FolderSheetFlow::openRenameFolder(const Folder& folder)
{
    // Kept as a copy, since submitRename() runs after this call has returned and the caller's
    // folder may be gone by then.
    m_folderBeingEdited = folder;
    m_editedFolderName = QString::fromStdString(folder.name);
    open(true);
}

void FolderSheetFlow::open(bool rename)
{
    // Deletion waits for the event loop, so an old sheet can finish a signal it is still emitting.
    if (m_sheet)
        m_sheet->deleteLater();
    m_isRename = rename;
    const int count = static_cast<int>(m_view.selectedRecordingIds().size());
    // With 3 recordings selected, New Folder offers the move unless the trash is showing; Rename
    // never does.
    const bool canMove = !rename && count > 0 && !showsTrash(m_view);
    FolderNameSheet::Texts texts;
    texts.title = rename ? MainWindowTr::tr("Rename Folder") : MainWindowTr::tr("New Folder");
    texts.placeholder = MainWindowTr::tr("Folder name");
    //: Folder dialog: button that renames the folder
    texts.primaryTitle = rename ? MainWindowTr::tr("Rename")
                                : /*: Folder dialog: button that creates the folder */ MainWindowTr::tr("Create");
    //: Folder dialog: button that closes it without a change
    texts.cancelTitle = MainWindowTr::tr("Cancel");
    texts.moveSelectionText = moveSelectionText(count);
    auto* sheet = new FolderNameSheet(texts, canMove, &m_view);
    m_sheet = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    // Filled before textChanged is connected, so the draft is not written back to itself. The
    // lambda holds its own rename flag, so an old sheet awaiting deletion cannot write into the
    // other kind's draft.
    sheet->nameField()->setText(rename ? m_editedFolderName : m_newFolderName);
    connect(sheet->nameField(), &QLineEdit::textChanged, this,
        [this, rename](const QString& text) { (rename ? m_editedFolderName : m_newFolderName) = text; });
    if (QCheckBox* move = sheet->moveCheckbox()) {
        move->setChecked(m_shouldAssignNewFolderToSelection);
        connect(move, &QCheckBox::toggled, this, [this](bool on) { m_shouldAssignNewFolderToSelection = on; });
    }
    connect(sheet, &FolderNameSheet::submitRequested, this,
        [this, rename] { startDetached(rename ? submitRename() : submitNewFolder()); });
    connect(sheet, &FolderNameSheet::cancelRequested, this, [this, rename] {
        if (rename)
            cancelRename();
        else
            cancelNewFolder();
    });
    sheet->open();
    design::keepInsideAvailableArea(*sheet);
}

void FolderSheetFlow::close()
{
    if (!m_sheet)
        return;
    // Hidden at once because the deletion comes later. Clearing the pointer lets a submit still
    // waiting see that its sheet is no longer the current one.
    m_sheet->hide();
    m_sheet->deleteLater();
    m_sheet = nullptr;
}

void FolderSheetFlow::cancelNewFolder()
{
    m_newFolderName.clear();
    close();
}

void FolderSheetFlow::cancelRename()
{
    m_editedFolderName.clear();
    m_folderBeingEdited.reset();
    close();
}

QCoro::Task<void> FolderSheetFlow::submitNewFolder()
{
    const QString name = m_newFolderName.trimmed();
    // A name of spaces alone trims to empty and is ignored. The busy check keeps a second Return
    // from making the folder twice.
    if (name.isEmpty() || (m_sheet && m_sheet->isBusy()))
        co_return;
    auto alive = m_lifetime.alive();
    const QSet<QString>& selected = m_view.selectedRecordingIds();
    // Copied before the wait, so the recordings moved are those selected at submit, even if the
    // selection changes while the folder is being made.
    const QStringList ids(selected.begin(), selected.end());
    QPointer<FolderNameSheet> sheet = m_sheet;
    if (sheet)
        sheet->setBusy(true);
    const std::optional<Folder> folder = co_await m_library.createFolder(name, &m_appState.apiClient());
    if (!alive)
        co_return;
    if (sheet)
        sheet->setBusy(false);
    if (!folder)
        co_return;
    const QString folderId = QString::fromStdString(folder->id);
    // The box and the section are read after the wait, so a change made to either in the meantime
    // counts.
    if (m_shouldAssignNewFolderToSelection && !ids.isEmpty() && !showsTrash(m_view)) {
        co_await m_library.moveRecordings(ids, folderId, &m_appState.apiClient());
        if (!alive)
            co_return;
        m_view.setSelectedRecordingIds({});
    }
    m_view.setSelectedSection(SidebarSection::folder(folderId));
    m_newFolderName.clear();
    m_shouldAssignNewFolderToSelection = true;
    // If the sheet was cancelled and another opened during the wait, the pointers differ and the
    // newer sheet stays open.
    if (sheet == m_sheet)
        close();
    Q_EMIT folderCreated();
}

QCoro::Task<void> FolderSheetFlow::submitRename()
{
    if (!m_folderBeingEdited || (m_sheet && m_sheet->isBusy()))
        co_return;
    // Copied because cancelRename() can reset the member while the request runs.
    const Folder folder = *m_folderBeingEdited;
    const QString name = m_editedFolderName.trimmed();
    if (name.isEmpty())
        co_return;
    auto alive = m_lifetime.alive();
    m_library.setError(std::nullopt);
    QPointer<FolderNameSheet> sheet = m_sheet;
    if (sheet)
        sheet->setBusy(true);
    const QString folderId = QString::fromStdString(folder.id);
    // A failure comes back as a result to test rather than an exception, so the busy mark is
    // lifted on both paths.
    auto updated = co_await captured(m_appState.apiClient().recordings().updateFolder(folderId, name));
    if (!alive)
        co_return;
    if (sheet)
        sheet->setBusy(false);
    if (updated.failed()) {
        m_library.setError(UserFacingErrorFormatter::message(updated.error(), UserFacingErrorContext::library));
        co_return;
    }
    co_await m_library.refresh(&m_appState.apiClient());
    if (!alive)
        co_return;
    // Checked after the refresh, so a user who has moved to another section meanwhile is not
    // pulled back.
    if (m_view.selectedSection() == SidebarSection::folder(folderId))
        m_view.setSelectedSection(SidebarSection::folder(QString::fromStdString(updated.value().id)));
    m_editedFolderName.clear();
    m_folderBeingEdited.reset();
    if (sheet == m_sheet)
        close();
}

} // namespace vell

#include "moc_FolderSheetFlow.cpp"
