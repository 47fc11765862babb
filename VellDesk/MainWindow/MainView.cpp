/*
 * Joins the sidebar, the list column, the detail pages and the notices of the main window, and
 * holds the section and selection they show. Changes come in from these parts, from AppState, the
 * recorder and the library; handlers store them and call render(), which pushes the state back
 * out. Detail pages are kept by key and given new inputs when wanted again. Longer requests run as
 * detached coroutines, which take a lifetime guard where they touch the view after a wait. Coming
 * on screen and leaving it start and stop the work tied to being visible.
 */
#include "MainWindow/MainView.h"

#include "Agent/DesktopAgentRunner.h"
#include "Backup/PendingRecordingNotifier.h"
#include "Client/AgentClient.h"
#include "Core/AppEvents.h"
#include "Core/AppSettings.h"
#include "Core/AppState.h"
#include "Core/Detached.h"
#include "Core/RecorderState.h"
#include "Design/DesignSystem.h"
#include "Design/FolderNameSheet.h"
#include "Design/TabOrder.h"
#include "Foundation/APIError.h"
#include "Foundation/RequiredService.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Library/LibraryText.h"
#include "Library/LibraryViewModel.h"
#include "MainWindow/BulkSelectionDetailView.h"
#include "MainWindow/CompletedRecordingFlow.h"
#include "MainWindow/CompletedRecordingTransitionView.h"
#include "MainWindow/FolderSheetFlow.h"
#include "MainWindow/ImportViewModel.h"
#include "MainWindow/MainSidebar.h"
#include "MainWindow/MainWindowBanners.h"
#include "MainWindow/MainWindowMotion.h"
#include "MainWindow/MainWindowNotices.h"
#include "MainWindow/MainWindowPages.h"
#include "MainWindow/MainWindowPresenter.h"
#include "MainWindow/MainWindowText.h"
#include "MainWindow/MainWindowTr.h"
#include "MainWindow/RecordingListColumn.h"
#include "Recording/LiveRecordingView.h"
#include "Recording/NewRecordingView.h"
#include "Recording/RecordingViewPresenter.h"
#include "UI/EmptyStateView.h"

#include <QEvent>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vell {

namespace {

using Kind = SidebarSection::Kind;

bool isTrash(const OptionalSection& section)
{
    return section && section->is(Kind::trash);
}

QStringList idList(const QSet<QString>& ids)
{
    return QStringList(ids.begin(), ids.end());
}

} // namespace

// The order of the steps matters: the library and the import model exist before the notices that
// use them, and render() comes last because it draws into the sidebar, the detail stack and the
// notices.
MainView::MainView(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_appState(*m_services.appState)
    , m_recorder(m_appState.recordingViewModel())
    , m_language(*m_services.language)
    , m_clock(m_services.clock ? *m_services.clock : Clock::system())
{
    setObjectName(QStringLiteral("main-window-content"));
    requireService(m_services.makeLibrary, "MainView", "makeLibrary");
    m_library = m_services.makeLibrary();
    m_import = new ImportViewModel(*m_services.presenter, this);
    m_folderSheet = new FolderSheetFlow(*this, *m_library, m_appState);
    m_completion = new CompletedRecordingFlow(*this, m_appState, m_clock, m_services.isServerComplete);
    connect(m_folderSheet, &FolderSheetFlow::folderCreated, this, &MainView::render);
    m_pageEvents = new MainWindowPageEvents(this);
    // Needs m_pageEvents and m_library, which it connects to each other. The handler that uses
    // m_notices reads it later, when an event arrives.
    connectPageEvents();
    if (m_services.makeDesktopAgent)
        m_desktopAgent = m_services.makeDesktopAgent();
    // Kept so that applyComputerUseSetting() can tell a real change from a repeated signal.
    m_computerUseEnabled = m_services.appSettings->desktopComputerUseEnabled();
    connect(m_services.appSettings, &AppSettings::desktopComputerUseEnabledChanged, this,
        &MainView::applyComputerUseSetting);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("main-split-view"));
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter);

    m_sidebar = new MainSidebar(*m_services.appSettings, m_splitter);
    connect(m_sidebar, &MainSidebar::sectionSelected, this,
        [this](const SidebarSection& section) { setSelectedSection(section); });
    connect(m_sidebar, &MainSidebar::newFolderRequested, m_folderSheet, &FolderSheetFlow::openNewFolder);
    connect(m_sidebar, &MainSidebar::renameFolderRequested, m_folderSheet, &FolderSheetFlow::openRenameFolder);
    connect(m_sidebar, &MainSidebar::deleteFolderRequested, this,
        [this](const Folder& folder) { startDetached(requestFolderDeletion(folder)); });
    m_sidebar->setMinimumWidth(236);
    m_sidebar->setMaximumWidth(320);

    // The list column is made the first time a section shows it (the inbox,
    // where a start opens, has a page of its own).
    m_detail = new QStackedWidget(m_splitter);
    m_detail->setObjectName(QStringLiteral("main-detail-column"));
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    // The detail takes the width the window gains. ensureListColumn() sets these factors again,
    // since the list column then stands at index 1.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({ 264, 800 });

    m_notices = new MainWindowNotices(*this, *m_library, *m_import, m_language, m_clock);
    connect(m_notices, &MainWindowNotices::changed, this, &MainView::render);

    connect(&m_appState, &AppState::changed, this, &MainView::onAppStateChanged);
    connect(&m_recorder, &RecorderState::changed, this, [this] {
        // Drawn first, then the alert. The flag stays set while the alert is open, so further
        // changes don't open a second one; an error that comes while off screen is picked up by
        // onAppear().
        render();
        if (m_onScreen && m_recorder.error() && !m_recordingAlertShown)
            startDetached(showRecordingAlert());
    });
    connect(m_library.get(), &LibraryViewModel::stateChanged, this, &MainView::onLibraryChanged);
    connect(m_import, &ImportViewModel::changed, this, [this] {
        render();
        if (m_onScreen && m_import->showError() && !m_importAlertShown)
            startDetached(showImportAlert());
    });
    connect(m_import, &ImportViewModel::uploadProgressChanged, this, [this] {
        // Progress touches the import banner alone, so the full render() is left out.
        m_notices->showImportProgress();
        m_notices->layout();
    });
    if (AppEvents* events = m_services.events) {
        connect(events, &AppEvents::importAudioFileRequested, this, [this] {
            if (m_onScreen)
                startDetached(runAudioFileImport());
        });
        connect(events, &AppEvents::navigateToSettings, this, [this] {
            if (m_onScreen)
                navigateToSection(SidebarSection::of(Kind::settings));
        });
        connect(events, &AppEvents::navigateTo, this, [this](const QString& name) {
            if (!m_onScreen)
                return;
            // A name that stands for no section leaves the view where it is.
            if (OptionalSection section = sectionForNavigationName(name))
                navigateToSection(section);
        });
        connect(events, &AppEvents::showNewRecordingRequested, this, [this] {
            if (m_onScreen)
                showNewRecordingPage();
        });
    }
    if (PendingRecordingNotifier* notifier = m_services.notifier) {
        connect(notifier, &PendingRecordingNotifier::pendingRecordingSyncDidFinish, this, [this] {
            if (m_onScreen)
                startDetached(refreshLibrary());
        });
        connect(notifier, &PendingRecordingNotifier::pendingRecordingRecoveryNotice, this,
            [this, notifier](const QString& message) {
                // Left with the notifier while off screen: onAppear() takes it from there. On
                // screen it is taken here, so that the next appearance doesn't show it again.
                if (!m_onScreen)
                    return;
                notifier->takeRecoveryNotice();
                m_notices->showRecoveryNotice(message);
            });
    }
    // Starting values for the comparisons in setSelectedSection() and onAppStateChanged(), so the
    // first signal isn't mistaken for a change.
    m_lastShowsListColumn = showsListColumn();
    m_lastContextId = m_appState.completedRecordingContext()
        ? std::optional<QString>(m_appState.completedRecordingContext()->recordingId)
        : std::nullopt;
    render();
}

MainView::~MainView()
{
    // While the base class is being destroyed, hideEvent() no longer reaches this class, so the
    // work is stopped here. The view may have been hidden before, which means onDisappear() has to
    // bear running twice.
    onDisappear();
}

APIClient* MainView::client() const
{
    return &m_appState.apiClient();
}

// --- state

void MainView::setSelectedSection(OptionalSection section)
{
    // No redraw and no focus move for the section already open; callers that changed other state
    // must render for themselves.
    if (section == m_selectedSection)
        return;
    m_selectedSection = std::move(section);
    // The change of section.
    m_selectedRecordingIds.clear();
    m_prefetchedRecordingDetail.reset();
    // Ids set before the change of section would have been cleared just above, so
    // selectRecording() leaves its choice here, to be applied once its section opens.
    if (m_pendingRecordingSelection && m_selectedSection
        && m_pendingRecordingSelection->section == *m_selectedSection) {
        m_selectedRecordingIds = { m_pendingRecordingSelection->recordingId };
        m_pendingRecordingSelection.reset();
    }
    updateDesktopAgentRunner();
    const bool shows = showsListColumn();
    // The width rule depends on whether the section has a list, so it runs again just when that
    // changes. A sidebar opened by hand therefore survives a move between two sections with lists.
    if (shows != m_lastShowsListColumn) {
        m_lastShowsListColumn = shows;
        applyColumnVisibility(m_lastMeasuredLayoutWidth);
    }
    render();
    placeFocusAtSectionStart();
}

void MainView::navigateToSection(OptionalSection section)
{
    // A section's command lands the keyboard at the section's start, also
    // when that section is already the one shown.
    if (section == m_selectedSection)
        placeFocusAtSectionStart();
    else
        setSelectedSection(std::move(section));
}

void MainView::placeFocusAtSectionStart()
{
    // Once the section's page is built and shown: the keyboard starts at the
    // section's row in the sidebar, one Tab before the page's first control,
    // however the section was opened.
    // Ask Vell, which no row of the sidebar stands for, starts on its own
    // first control.
    QTimer::singleShot(0, this, [this] {
        // The view may have been hidden between the request and this turn of the event loop.
        if (!m_onScreen)
            return;
        // With no section selected this is true, and focusCurrentRow() falls back to the first
        // enabled row.
        const bool ownRow = !(m_selectedSection && m_selectedSection->is(Kind::vell));
        if (ownRow && m_sidebar->focusCurrentRow())
            return;
        // The sidebar folded away: the first control of what is shown.
        for (QWidget* column : { static_cast<QWidget*>(m_listColumn), m_detail->currentWidget() }) {
            // m_listColumn is null until a section has shown it.
            if (column && column->isVisible() && design::focusFirstControl(column))
                return;
        }
    });
}

void MainView::setSelectedRecordingIds(QSet<QString> ids)
{
    // Stops the round trip: if the list reports back the selection render() gave it, nothing is
    // left to do.
    if (ids == m_selectedRecordingIds)
        return;
    m_selectedRecordingIds = std::move(ids);
    render();
}

void MainView::setPrefetchedRecordingDetail(std::optional<RecordingDetail> detail)
{
    // fillDetailRequest() uses the detail when its id is the selected recording's; one for another
    // recording is passed over.
    m_prefetchedRecordingDetail = std::move(detail);
    render();
}

bool MainView::showsListColumn() const
{
    return vell::showsListColumn(m_selectedSection);
}

QString MainView::sectionTitle() const
{
    return vell::sectionTitle(m_selectedSection, m_library->folders(), m_language);
}

std::vector<Recording> MainView::sectionRecordings() const
{
    std::optional<QString> folderId;
    if (m_selectedSection && m_selectedSection->is(Kind::folder))
        folderId = m_selectedSection->folderId;
    return m_library->filteredRecordings(std::nullopt, folderId, isTrash(m_selectedSection));
}

std::optional<QString> MainView::singleSelectedRecordingId() const
{
    // None and several both give nothing: {a} yields a, while {a, b} yields no value.
    if (m_selectedRecordingIds.size() != 1)
        return std::nullopt;
    return *m_selectedRecordingIds.begin();
}

QString MainView::detailTransitionKey() const
{
    // Same precedence as wantedDetailPage(): a running recorder comes before a completed recording
    // still waiting in AppState.
    if (m_recorder.phase() != RecordingPhase::idle)
        return QStringLiteral("live");
    return m_appState.completedRecordingContext() ? QStringLiteral("transition") : QStringLiteral("content");
}

bool MainView::isRecordingFlowActive() const
{
    // Also covers the time when the recorder is idle again but the finished recording's context is
    // still set; render() uses it to keep the list from offering a new recording meanwhile.
    return m_recorder.phase() != RecordingPhase::idle || m_appState.completedRecordingContext().has_value();
}

// --- layout and the desktop agent

void MainView::applyColumnVisibility(double width)
{
    // Nothing can be judged from such a width, and m_lastMeasuredLayoutWidth keeps its value.
    if (width <= 0)
        return;
    m_lastMeasuredLayoutWidth = width;
    // The sidebar folds away when a list is shown in less than kThreeColumnMinimumWidth; a width
    // equal to it still has room for three columns.
    const ColumnVisibility target = showsListColumn() && width < kThreeColumnMinimumWidth
        ? ColumnVisibility::doubleColumn
        : ColumnVisibility::all;
    // Resizing calls this for each new width, so a redraw waits until the limit is crossed.
    if (target == m_columnVisibility)
        return;
    m_columnVisibility = target;
    render();
}

void MainView::showSidebarByHand()
{
    // Shown by hand until the rule runs again (the next width or change of
    // section); the keyboard lands on the section's row.
    if (m_columnVisibility == ColumnVisibility::all)
        return;
    m_columnVisibility = ColumnVisibility::all;
    // The sidebar must be shown again before focusCurrentRow() will give it the focus.
    render();
    if (m_sidebar->focusCurrentRow())
        window()->setAttribute(Qt::WA_KeyboardFocusChange);
}

void MainView::updateDesktopAgentRunner()
{
    if (!m_desktopAgent)
        return;
    // The agent runs while three things hold together: the view is on screen, the setting is on
    // and the inbox is open. Callers needn't know the present state, so start() and stop() may be
    // repeated with nothing changed in between.
    if (m_onScreen && m_computerUseEnabled && m_selectedSection && m_selectedSection->is(Kind::inbox))
        m_desktopAgent->start(m_appState.apiClient().agent());
    else
        m_desktopAgent->stop();
}

void MainView::applyComputerUseSetting()
{
    const bool enabled = m_services.appSettings->desktopComputerUseEnabled();
    if (enabled == m_computerUseEnabled)
        return;
    m_computerUseEnabled = enabled;
    updateDesktopAgentRunner();
}

// --- on screen

void MainView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A restored window sends a show event too; m_onScreen keeps it from counting as a second
    // appearance.
    if (!m_onScreen)
        onAppear();
}

void MainView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window gets a hide event but isVisible() stays true, so the agent and the tasks
    // go on; being truly hidden ends them.
    if (m_onScreen && !isVisible())
        onDisappear();
}

void MainView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyColumnVisibility(event->size().width());
    m_notices->layout();
}

void MainView::onAppear()
{
    m_onScreen = true;
    // The token of an earlier appearance is cancelled, so its refresh, if still waiting, can't go
    // on to start the agent.
    if (m_appearTask)
        m_appearTask->cancel();
    m_appearTask.emplace();
    // This coroutine must not rely on captures: the lambda object is gone once onAppear() returns.
    // Parameters are copied into the coroutine, hence the view and the token passed in.
    auto refreshThenAgent = [](MainView* view, CancellationToken token) -> QCoro::Task<void> {
        auto alive = view->m_lifetime.alive();
        co_await view->m_library->refresh(view->client());
        // The guard is tested before the view is touched again. The token covers what m_onScreen
        // can't: hidden and shown again during the wait, the view is on screen, but this refresh
        // belongs to the earlier appearance.
        if (!alive || token.isCancelled())
            co_return;
        // The agent waits for this refresh, unless a change of section or setting starts it
        // earlier.
        view->updateDesktopAgentRunner();
    };
    startDetached(refreshThenAgent(this, m_appearTask->token()));
    m_completion->handleCompletedRecordingContext();
    if (const std::optional<QString> menuPick = m_appState.selectedRecordingFromMenu()) {
        selectRecording(*menuPick, SidebarSection::of(Kind::inbox));
        // Cleared once followed, so that the next change of AppState doesn't open the same
        // recording again.
        m_appState.setSelectedRecordingFromMenu(std::nullopt);
    }
    handlePendingMainWindowAction(m_appState.pendingMainWindowAction());
    // Posted before the window listened: the launch's sync recovers first.
    if (PendingRecordingNotifier* notifier = m_services.notifier)
        if (const std::optional<QString> notice = notifier->takeRecoveryNotice())
            m_notices->showRecoveryNotice(*notice);
    // An error raised while the view was off screen gets its alert now.
    if (m_recorder.error() && !m_recordingAlertShown)
        startDetached(showRecordingAlert());
    placeFocusAtSectionStart();
}

void MainView::onDisappear()
{
    m_onScreen = false;
    if (m_desktopAgent)
        m_desktopAgent->stop();
    if (m_appearTask)
        m_appearTask->cancel();
    m_completion->cancel();
    m_notices->stop();
}

void MainView::onAppStateChanged()
{
    const auto& context = m_appState.completedRecordingContext();
    const std::optional<QString> contextId = context ? std::optional<QString>(context->recordingId) : std::nullopt;
    // Compared by recording id, so other changes within the same context don't start the flow
    // again. The id is noted before the handler runs, so a change of AppState made by the handler
    // doesn't start it twice. Off screen the id is noted and onAppear() handles the context.
    if (contextId != m_lastContextId) {
        m_lastContextId = contextId;
        if (m_onScreen)
            m_completion->handleCompletedRecordingContext();
    }
    // Off screen the pick and the action stay in AppState until onAppear() follows them.
    if (m_onScreen) {
        if (const std::optional<QString> menuPick = m_appState.selectedRecordingFromMenu()) {
            selectRecording(*menuPick, SidebarSection::of(Kind::inbox));
            m_appState.setSelectedRecordingFromMenu(std::nullopt);
        }
        if (m_appState.pendingMainWindowAction())
            handlePendingMainWindowAction(m_appState.pendingMainWindowAction());
    }
    render();
}

void MainView::onLibraryChanged()
{
    m_notices->libraryChanged(m_onScreen);
    render();
}

void MainView::onLanguageChanged()
{
    m_sidebar->retranslate();
    if (m_listColumn)
        m_listColumn->retranslate();
    render();
}

// --- requests

QCoro::Task<void> MainView::runAudioFileImport()
{
    // Taken before the wait, as the view can be destroyed while the import runs.
    auto alive = m_lifetime.alive();
    co_await m_import->importAudioFile(client(), this);
    // alive is tested first, as m_import goes with the view. A state other than done brought no
    // new recording, so there is nothing to fetch; an error shows through the model's changed
    // signal.
    if (!alive || m_import->importState() != ImportViewModel::ImportState::done)
        co_return;
    co_await m_library->refresh(client());
}

void MainView::showNewRecordingPage()
{
    // With nothing selected, wantedDetailPage() gives the new-recording page in a section with a
    // list, or the empty page in trash. Sections without a list give way to the inbox.
    m_selectedRecordingIds.clear();
    m_prefetchedRecordingDetail.reset();
    if (!showsListColumn())
        setSelectedSection(SidebarSection::of(Kind::inbox));
    // Needed when the section stays the same, as setSelectedSection() hasn't drawn then.
    render();
}

void MainView::handlePendingMainWindowAction(std::optional<MainWindowAction> action)
{
    if (!action)
        return;
    // Cleared before acting: if following the action changes AppState and leads back here, a value
    // still set would run a second time.
    m_appState.setPendingMainWindowAction(std::nullopt);
    if (*action == MainWindowAction::settings)
        setSelectedSection(SidebarSection::of(Kind::settings));
    else
        startDetached(runAudioFileImport());
}

// ids is the coroutine's own copy, so what gets deleted is the set counted in the question, even
// if the selection changes while it is open.
QCoro::Task<void> MainView::confirmPermanentDelete(QStringList ids)
{
    // Deleting for good is asked first, with the count, on every road.
    auto alive = m_lifetime.alive();
    const int count = static_cast<int>(ids.size());
    const bool confirmed = co_await m_services.recordingPresenter->confirmPermanentDelete(this, count);
    if (!alive || !confirmed)
        co_return;
    co_await performPermanentDelete(ids);
}

// --- folders

QCoro::Task<void> MainView::requestFolderDeletion(Folder folder)
{
    auto alive = m_lifetime.alive();
    MainWindowAlert alert;
    alert.identifier = QStringLiteral("folder-delete-confirmation");
    alert.title = MainWindowTr::tr("Delete “%1”?").arg(QString::fromStdString(folder.name));
    alert.message = MainWindowTr::tr("Inbox items stay in Inbox. Only the folder is removed.");
    alert.buttons = { { MainWindowTr::tr("Delete Folder"), MainWindowAlert::Role::destructive },
        //: Delete-folder question: button that keeps the folder
        { MainWindowTr::tr("Cancel"), MainWindowAlert::Role::cancel } };
    // The answer is the index of the button, and 0 is Delete Folder. Closing the alert without an
    // answer gives no value, which also differs from 0 and keeps the folder.
    const std::optional<int> answer = co_await m_services.presenter->showAlert(this, alert);
    if (!alive || answer != 0)
        co_return;
    const QString folderId = QString::fromStdString(folder.id);
    const bool deleted = co_await m_library->deleteFolder(folderId, client());
    if (!alive || !deleted)
        co_return;
    // The open folder no longer exists, so its section can't stay selected. Another open section
    // is left as it is.
    if (m_selectedSection == SidebarSection::folder(folderId))
        setSelectedSection(SidebarSection::of(Kind::inbox));
    m_selectedRecordingIds.clear();
    m_prefetchedRecordingDetail.reset();
    render();
}

// --- sets of recordings

QCoro::Task<void> MainView::refreshLibrary()
{
    // Nothing of the view is used after the wait, so no guard is taken.
    co_await m_library->refresh(client());
}

// Shared path of trash, restore and permanent delete: operation is the library method to run, and
// notice turns the count into its message. The ids and the count are those asked for at the start,
// whatever is selected when the wait ends.
QCoro::Task<void> MainView::performSetOperation(
    SelectionOperation operation, QStringList ids, QString (*notice)(int count))
{
    auto alive = m_lifetime.alive();
    co_await (m_library.get()->*operation)(ids, client());
    if (!alive)
        co_return;
    // Done in full: say so (a partly failed one says what failed in the error banner).
    if (!m_library->error())
        m_notices->showRecoveryNotice(notice(static_cast<int>(ids.size())));
    // Ids selected meanwhile stay selected.
    for (const QString& id : ids)
        m_selectedRecordingIds.remove(id);
    // Had a and b been sent and c selected during the wait, {c} remains by now. The detail fetched
    // earlier may describe a recording just moved or deleted, so it is dropped.
    m_prefetchedRecordingDetail.reset();
    render();
}

QCoro::Task<void> MainView::performMoveToTrash(QStringList ids)
{
    // Not a coroutine itself: the task of performSetOperation() is handed straight back, with ids
    // moved into it.
    return performSetOperation(&LibraryViewModel::moveRecordingsToTrash, std::move(ids), movedToTrashNotice);
}

QCoro::Task<void> MainView::performRestore(QStringList ids)
{
    return performSetOperation(&LibraryViewModel::restoreRecordings, std::move(ids), restoredNotice);
}

QCoro::Task<void> MainView::performPermanentDelete(QStringList ids)
{
    // Asks nothing. The bulk page comes through confirmPermanentDelete() first, and the list puts
    // the question itself.
    return performSetOperation(&LibraryViewModel::deleteRecordingsPermanently, std::move(ids), deletedNotice);
}

QCoro::Task<void> MainView::performMove(QStringList ids, std::optional<QString> folderId)
{
    auto alive = m_lifetime.alive();
    co_await m_library->moveRecordings(ids, folderId, client());
    if (!alive)
        co_return;
    // Clears the selection as a whole, ids picked during the wait included, unlike
    // performSetOperation().
    m_selectedRecordingIds.clear();
    render();
}

// --- the recording flow

void MainView::startNewRecording()
{
    // Started from a folder, the recording is given that folder; from elsewhere it has none.
    std::optional<QString> folderId;
    if (m_selectedSection && m_selectedSection->is(Kind::folder))
        folderId = m_selectedSection->folderId;
    beginRecording(RecordingType::meeting, RecordingInputSource::dual, folderId);
}

void MainView::beginRecording(RecordingType type, RecordingInputSource source, std::optional<QString> folderId)
{
    // Told before the recording starts, and before folderId is moved away in the next call.
    m_completion->setRecordingStartFolderId(folderId);
    startDetached(m_appState.startRecording(type, source, std::move(folderId)));
}

void MainView::selectRecording(const QString& recordingId, const SidebarSection& section)
{
    m_prefetchedRecordingDetail.reset();
    // These sections open a recording through m_pendingInboxDetail, which fillSectionRequest()
    // hands to the page until the page reports it consumed. An older pending selection is dropped,
    // so it can't turn up later in another section.
    if (section.is(Kind::inbox) || section.is(Kind::folder)) {
        m_pendingRecordingSelection.reset();
        m_selectedRecordingIds.clear();
        // Set before the section changes, since that change already draws the page.
        m_pendingInboxDetail = InboxDetailRef { InboxSourceKind::recording, recordingId.toStdString() };
        setSelectedSection(section);
        // For the section already open: setSelectedSection() returns early then, and the page
        // would not learn of the detail.
        render();
        return;
    }
    // Already in the section, so no change of section would come to apply a pending selection; the
    // id is selected directly.
    if (m_selectedSection == section) {
        m_pendingRecordingSelection.reset();
        setSelectedRecordingIds({ recordingId });
        render();
        return;
    }
    m_pendingRecordingSelection = PendingRecordingSelection { section, recordingId };
    setSelectedSection(section);
}

// --- alerts

std::vector<QString> MainView::recordingAlertButtons(const QString& error, bool panesAvailable)
{
    // The choice rests on words in the error text, so a change of that wording needs one here too.
    // Two titles mean a settings button and Cancel; without panes to open, a permission error gets
    // OK alone.
    if (panesAvailable && error.contains(QLatin1String("Microphone permission")))
        return { MainWindowTr::tr("Open Microphone Settings"),
            /*: Dictation error alert: button that closes it */ MainWindowTr::tr("Cancel") };
    if (panesAvailable
        && (error.contains(QLatin1String("Audio Capture")) || error.contains(QLatin1String("System audio"))))
        return { MainWindowTr::tr("Open system settings"),
            /*: Dictation error alert: button that closes it */ MainWindowTr::tr("Cancel") };
    //: Dictation error alert: button that closes it
    return { MainWindowTr::tr("OK") };
}

QCoro::Task<void> MainView::showRecordingAlert()
{
    auto alive = m_lifetime.alive();
    // Set before the wait, during which the recorder may signal further changes.
    m_recordingAlertShown = true;
    const QString error = m_recorder.error().value_or(QString());
    const bool panes = m_services.panes && m_services.panes->isAvailable();
    MainWindowAlert alert;
    alert.identifier = QStringLiteral("recording-error-alert");
    alert.title = MainWindowTr::tr("Recording Error");
    alert.message = error.isEmpty() ? MainWindowTr::tr("The recording could not continue.") : error;
    const std::vector<QString> titles = recordingAlertButtons(error, panes);
    for (std::size_t index = 0; index < titles.size(); ++index) {
        // With two titles the second is Cancel; a single OK keeps the normal role.
        const bool cancel = titles.size() == 2 && index == 1;
        alert.buttons.push_back(
            { titles[index], cancel ? MainWindowAlert::Role::cancel : MainWindowAlert::Role::normal });
    }
    const std::optional<int> answer = co_await m_services.presenter->showAlert(this, alert);
    if (!alive)
        co_return;
    m_recordingAlertShown = false;
    // Two titles are made just when panes are available, so the pointer needs no second check.
    // Answer 0 is the settings button; Cancel and a closed alert skip it.
    if (titles.size() == 2 && answer == 0) {
        m_services.panes->open(error.contains(QLatin1String("Microphone permission"))
                ? QStringLiteral("settings:privacy/microphone")
                : QStringLiteral("settings:privacy/audio-capture"));
    }
    // Clearing the error ends the matter however the alert was closed; left set, the next change
    // of the recorder would open the alert again.
    m_recorder.setError(std::nullopt);
}

QCoro::Task<void> MainView::showImportAlert()
{
    auto alive = m_lifetime.alive();
    m_importAlertShown = true;
    MainWindowAlert alert;
    alert.identifier = QStringLiteral("import-error-alert");
    alert.title = MainWindowTr::tr("Import Error");
    alert.message = m_import->errorMessage();
    //: Import error alert: button that closes it
    alert.buttons = { { MainWindowTr::tr("OK"), MainWindowAlert::Role::normal } };
    co_await m_services.presenter->showAlert(this, alert);
    if (!alive)
        co_return;
    m_importAlertShown = false;
    // Until this is off, a further change of the import model would bring the alert back.
    m_import->setShowError(false);
}

// --- drawing

void MainView::render()
{
    // Drawing can set off signals that call render() again. The inner call leaves a mark and
    // returns, and the loop below makes another pass instead of nesting.
    if (m_rendering) {
        m_renderAgain = true;
        return;
    }
    m_rendering = true;
    do {
        // Reset before the pass, so a request made during it isn't lost.
        m_renderAgain = false;
        const bool bulk = m_library->bulkOperation().has_value();
        m_sidebar->update(m_selectedSection, m_library->folders(), bulk);
        const bool list = showsListColumn();
        if (list)
            ensureListColumn();
        if (m_listColumn)
            m_listColumn->setVisible(list);
        // The fold applies to sections with a list; elsewhere the sidebar stays, whatever
        // m_columnVisibility says.
        m_sidebar->setVisible(!(list && m_columnVisibility == ColumnVisibility::doubleColumn));
        if (list) {
            // The column gets a full set of values on each pass, so a new input must be filled in
            // here to reach it.
            RecordingListColumn::State state;
            state.title = sectionTitle();
            state.isTrash = isTrash(m_selectedSection);
            state.isLoading = m_library->isLoading();
            state.isRefreshing = m_library->isRefreshing();
            state.bulkOperation = m_library->bulkOperation();
            state.content.recordings = sectionRecordings();
            state.content.folders = m_library->folders();
            state.content.localRecoveryRecordingIDs = m_library->localRecoveryRecordingIDs();
            state.content.permanentLocalFailureRecordingIDs = m_library->permanentLocalFailureRecordingIDs();
            state.content.isTrash = state.isTrash;
            state.content.isOperationInProgress = bulk;
            state.selection = m_selectedRecordingIds;
            // Blocked while a recording is running or being completed, while a bulk operation
            // runs, and when signed out.
            state.canStartRecording = !isRecordingFlowActive() && !bulk && m_appState.isAuthenticated();
            state.sidebarHidden = m_columnVisibility == ColumnVisibility::doubleColumn;
            m_listColumn->update(state);
        }
        m_notices->update();
        renderDetail();
        m_notices->layout();
    } while (m_renderAgain);
    m_rendering = false;
}

// Used for building a page and for updating a kept one, so both get the same inputs. The caller
// adds the kind.
void MainView::fillSectionRequest(SectionPageRequest& request) const
{
    request.appState = &m_appState;
    request.client = client();
    request.language = &m_language;
    request.events = m_services.events;
    request.recordings = m_library->recordings();
    request.folders = m_library->folders();
    if (m_selectedSection) {
        request.initialSourceKind = m_selectedSection->inboxSourceKind();
        if (m_selectedSection->is(Kind::folder))
            request.folderId = m_selectedSection->folderId;
    }
    // Sent again with each render until the page reports it consumed, which connectPageEvents()
    // answers by clearing it.
    request.pendingDetail = m_pendingInboxDetail;
    request.pageEvents = m_pageEvents;
}

void MainView::fillDetailRequest(RecordingDetailPageRequest& request) const
{
    // The callback below may be called after the view is gone; the QPointer is null then and no id
    // comes back. The cast is needed because this method is const.
    const QPointer<MainView> self(const_cast<MainView*>(this));
    request.recordingId = singleSelectedRecordingId().value_or(QString());
    request.mode = isTrash(m_selectedSection) ? RecordingDetailPageRequest::Mode::trash
                                              : RecordingDetailPageRequest::Mode::active;
    request.folders = m_library->folders();
    // A detail fetched for another recording must not be shown under this id.
    if (m_prefetchedRecordingDetail && QString::fromStdString(m_prefetchedRecordingDetail->id) == request.recordingId)
        request.initialDetail = m_prefetchedRecordingDetail;
    request.appState = &m_appState;
    request.client = client();
    request.language = &m_language;
    // A function rather than a value: the page gets the id as it stands when it asks.
    request.pendingTitleEditId = [self] { return self ? self->m_pendingTitleEditId : std::nullopt; };
    request.pageEvents = m_pageEvents;
}

void MainView::connectPageEvents()
{
    MainWindowPageEvents* events = m_pageEvents;
    connect(events, &MainWindowPageEvents::startRecordingRequested, this, &MainView::startNewRecording);
    connect(events, &MainWindowPageEvents::pendingDetailConsumed, this, [this] { m_pendingInboxDetail.reset(); });
    connect(events, &MainWindowPageEvents::libraryChanged, this, [this] { startDetached(refreshLibrary()); });
    connect(events, &MainWindowPageEvents::pendingTitleEditConsumed, this, [this] { m_pendingTitleEditId.reset(); });
    connect(events, &MainWindowPageEvents::openSourceRequested, this, [this](const InboxDetailRef& ref) {
        m_prefetchedRecordingDetail.reset();
        m_selectedRecordingIds.clear();
        // Same steps as selectRecording() for the inbox: the detail is stored before the section
        // changes, and render() covers the case where the inbox is open already.
        m_pendingInboxDetail = ref;
        setSelectedSection(SidebarSection::of(Kind::inbox));
        render();
    });
    connect(events, &MainWindowPageEvents::openInboxRequested, this,
        [this] { setSelectedSection(SidebarSection::of(Kind::inbox)); });
    connect(events, &MainWindowPageEvents::openVellRequested, this,
        [this] { setSelectedSection(SidebarSection::of(Kind::vell)); });
    connect(events, &MainWindowPageEvents::openRecordingRequested, this,
        [this](const QString& id) { selectRecording(id, SidebarSection::of(Kind::inbox)); });
    // The refresh runs on its own; render() draws at once with the selection gone, and again when
    // the library reports a new state.
    auto clearAndRefresh = [this] {
        m_selectedRecordingIds.clear();
        m_prefetchedRecordingDetail.reset();
        startDetached(refreshLibrary());
        render();
    };
    // The notices are made after the page events are connected.
    connect(events, &MainWindowPageEvents::actionNotice, this,
        [this](const QString& message) { m_notices->showRecoveryNotice(message); });
    connect(events, &MainWindowPageEvents::recordingDeleted, this, clearAndRefresh);
    connect(events, &MainWindowPageEvents::recordingRestored, this, clearAndRefresh);
    connect(
        events, &MainWindowPageEvents::recordingMovedToFolder, this, [this](const std::optional<QString>& folderId) {
            const OptionalSection& section = m_selectedSection;
            // Clears the selection when the recording leaves the open folder: with A open, a move
            // to B or to no folder clears it, a move to A keeps it. Outside folders the selection
            // is kept.
            if (section && section->is(Kind::folder) && (!folderId || *folderId != section->folderId))
                m_selectedRecordingIds.clear();
            m_prefetchedRecordingDetail.reset();
            startDetached(refreshLibrary());
            render();
        });
    connect(events, &MainWindowPageEvents::recordingRenamed, this, [this] {
        // The detail fetched earlier still has the old title.
        m_prefetchedRecordingDetail.reset();
        startDetached(refreshLibrary());
        render();
    });
    // An open page's fetch is newer than the library's last refresh.
    connect(events, &MainWindowPageEvents::recordingFetched, m_library.get(), &LibraryViewModel::followRecording);
}

RecordingListColumn* MainView::ensureListColumn()
{
    if (m_listColumn)
        return m_listColumn;
    m_listColumn = new RecordingListColumn(m_language, *m_services.recordingPresenter, m_splitter);
    connectListColumn();
    m_listColumn->setMinimumWidth(360);
    m_listColumn->setMaximumWidth(560);
    connect(m_listColumn, &RecordingListColumn::selectionChanged, this,
        [this](const QSet<QString>& ids) { setSelectedRecordingIds(ids); });
    connect(m_listColumn, &RecordingListColumn::showSidebarRequested, this, &MainView::showSidebarByHand);
    // Between the sidebar and the detail, at the width it has always had.
    QList<int> sizes = m_splitter->sizes();
    // sizes was read while there were two columns. Putting the list at index 1 moves the detail to
    // index 2, which is why the stretch factors are set anew.
    m_splitter->insertWidget(1, m_listColumn);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setStretchFactor(2, 1);
    // The list takes its 420 from the detail if more than 360 is left: {264, 1000} becomes {264,
    // 420, 580}. At 780 or less the fixed sizes serve, which the splitter scales to its real
    // width.
    if (sizes.size() == 2 && sizes[1] > 420 + 360)
        m_splitter->setSizes({ sizes[0], 420, sizes[1] - 420 });
    else
        m_splitter->setSizes({ 264, 420, 800 });
    design::followColumnOrder({ m_sidebar, m_listColumn, m_detail });
    return m_listColumn;
}

void MainView::connectListColumn()
{
    RecordingListView* list = m_listColumn->list();
    // An empty request would start a library operation and a notice for no recordings, so it stops
    // here, as in the handlers below.
    connect(list, &RecordingListView::trashRequested, this, [this](const QStringList& ids) {
        if (!ids.isEmpty())
            startDetached(performMoveToTrash(ids));
    });
    connect(list, &RecordingListView::restoreRequested, this, [this](const QStringList& ids) {
        if (!ids.isEmpty())
            startDetached(performRestore(ids));
    });
    // The list has asked already.
    connect(list, &RecordingListView::permanentDeleteRequested, this, [this](const QStringList& ids) {
        if (!ids.isEmpty())
            startDetached(performPermanentDelete(ids));
    });
    connect(list, &RecordingListView::moveToFolderRequested, this,
        [this](const QStringList& ids, const std::optional<QString>& folderId) {
            if (!ids.isEmpty())
                startDetached(performMove(ids, folderId));
        });
    connect(list, &RecordingListView::renameRequested, this, [this](const QString& id) {
        // Set before the selection, because a new selection draws the detail page, whose request
        // offers this id.
        m_pendingTitleEditId = id;
        setSelectedRecordingIds({ id });
    });
    connect(m_listColumn, &RecordingListColumn::newRecordingRequested, this, &MainView::startNewRecording);
}

namespace {
// Where a kept page off screen holds its own size policy.
constexpr const char* kKeptSizePolicy = "velldeskKeptSizePolicy";
} // namespace

// The order of the tests is the precedence: a recorder at work, then a completed recording, then
// the section. Pages that aren't section pages carry a fixed inbox as second part, so each has one
// entry in m_detailPages.
MainView::DetailPageKey MainView::wantedDetailPage() const
{
    if (m_recorder.phase() != RecordingPhase::idle)
        return { DetailPage::live, SectionPageKind::inbox };
    if (m_appState.completedRecordingContext())
        return { DetailPage::transition, SectionPageKind::inbox };
    if (showsListColumn()) {
        // With a list, the count decides: two or more give the bulk page, one gives the recording,
        // none gives the new-recording page or, in trash, the empty one.
        const auto count = m_selectedRecordingIds.size();
        if (count >= 2)
            return { DetailPage::bulk, SectionPageKind::inbox };
        if (count == 1)
            return { DetailPage::recording, SectionPageKind::inbox };
        if (isTrash(m_selectedSection))
            return { DetailPage::empty, SectionPageKind::inbox };
        return { DetailPage::newRecording, SectionPageKind::inbox };
    }
    // Trash shows the list column: every section here has its page.
    return { DetailPage::section, sectionInfo(m_selectedSection->kind).page.value_or(SectionPageKind::inbox) };
}

QString MainView::detailContentKind() const
{
    // Reads the page now shown, not the one wanted, so it names the old page until renderDetail()
    // has switched.
    switch (m_shownPage.first) {
    case DetailPage::live:
        return QStringLiteral("live");
    case DetailPage::transition:
        return QStringLiteral("transition");
    case DetailPage::bulk:
        return QStringLiteral("bulk");
    case DetailPage::recording:
        return QStringLiteral("detail");
    case DetailPage::empty:
        return QStringLiteral("empty");
    case DetailPage::newRecording:
        return QStringLiteral("new");
    case DetailPage::section:
        break;
    }
    return sectionPageName(m_shownPage.second);
}

QWidget* MainView::detailContent() const
{
    return m_detail->currentWidget();
}

void MainView::renderDetail()
{
    const DetailPageKey key = wantedDetailPage();
    QWidget* shown = m_detail->currentWidget();
    // A first visit makes an empty entry. The QPointer also turns null if the page is deleted
    // elsewhere, and the page is then built again.
    QPointer<QWidget>& page = m_detailPages[key];
    if (page) {
        // A kept page gets the new inputs.
        updateDetailPage(key, page);
        // Same page, new inputs: no fade, no focus move and no detailContentChanged.
        if (page == shown)
            return;
    }
    const bool built = !page;
    if (built) {
        page = buildDetailPage(key);
        m_detail->addWidget(page);
    }
    if (shown) {
        // A change of layer (live, transition, content) cross-fades.
        auto layerOf = [](DetailPage of) {
            // Pages other than live and transition count as one layer: recording to bulk changes
            // at once, while recording to live fades.
            return of == DetailPage::live || of == DetailPage::transition ? of : DetailPage::section;
        };
        // From the stopped live view to the transition view both say "Saving
        // transcript..." with the duration, laid out apart: that change lands
        // at once, rather than showing two copies of them while it fades.
        const bool sameMoment = m_shownPage.first == DetailPage::live && key.first == DetailPage::transition;
        if (layerOf(m_shownPage.first) != layerOf(key.first) && !sameMoment)
            mainwindowmotion::fadeOutSnapshot(shown, mainwindowmotion::kLayerFadeMs);
        // A kept page off screen asks for no room: the column's sizes are the
        // shown page's.
        shown->setProperty(kKeptSizePolicy, QVariant::fromValue(shown->sizePolicy()));
        shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    // Puts back the policy saved when this page was last left. A page just built has none saved
    // and keeps its own.
    if (const QVariant kept = page->property(kKeptSizePolicy); kept.isValid())
        page->setSizePolicy(kept.value<QSizePolicy>());
    // The recording's own views (live, then the transition) and the page
    // after them open with the keyboard on their first control; after them,
    // on the first control of the finished recording's page once it shows.
    const bool ownView = key.first == DetailPage::live || key.first == DetailPage::transition;
    // True when the recording's own views are entered, left or follow each other: live to
    // transition and transition to section count, bulk to recording doesn't. The very first page
    // has none before it and moves no focus.
    const bool newLayer = shown
        && (m_shownPage.first == DetailPage::live || m_shownPage.first == DetailPage::transition || ownView)
        && m_shownPage.first != key.first;
    // Changed after the comparisons above, which need the page being left.
    m_shownPage = key;
    m_detail->setCurrentWidget(page);
    // Rows and pages made since take their place in the Tab order where
    // they stand: the sidebar, the list, then the detail.
    if (built)
        design::followColumnOrder({ m_sidebar, m_listColumn, m_detail });
    if (newLayer && m_onScreen)
        design::focusFirstControlOnceShown(page, ownView ? QString() : QStringLiteral("recording-detail-page"));
    Q_EMIT detailContentChanged();
}

// Runs once for a key as long as its page lives, so values that change later must also be passed
// on in updateDetailPage().
QWidget* MainView::buildDetailPage(const DetailPageKey& key)
{
    switch (key.first) {
    case DetailPage::live:
        return new LiveRecordingView(m_appState, *m_services.recordingPresenter, m_detail);
    case DetailPage::transition:
        // wantedDetailPage() asks for this page when the context is set, so it can be dereferenced
        // here.
        return new CompletedRecordingTransitionView(*m_appState.completedRecordingContext(), m_detail);
    case DetailPage::bulk: {
        auto* bulk = new BulkSelectionDetailView(static_cast<int>(m_selectedRecordingIds.size()),
            isTrash(m_selectedSection), m_library->bulkOperation().has_value(), m_detail);
        // The ids are read at the click, not when the page is built: the same page serves later
        // selections as well.
        connect(bulk, &BulkSelectionDetailView::trashRequested, this,
            [this] { startDetached(performMoveToTrash(idList(m_selectedRecordingIds))); });
        connect(bulk, &BulkSelectionDetailView::restoreRequested, this,
            [this] { startDetached(performRestore(idList(m_selectedRecordingIds))); });
        connect(bulk, &BulkSelectionDetailView::permanentDeleteRequested, this,
            [this] { startDetached(confirmPermanentDelete(idList(m_selectedRecordingIds))); });
        return bulk;
    }
    case DetailPage::recording: {
        RecordingDetailPageRequest request;
        fillDetailRequest(request);
        return m_services.pages->makeRecordingDetailPage(request, m_detail);
    }
    case DetailPage::empty: {
        auto* empty = new EmptyStateView(MainWindowTr::tr("Select a Recording"), QStringLiteral("trash"),
            MainWindowTr::tr("Choose a recording to view its details."), m_detail);
        empty->setObjectName(QStringLiteral("detail-empty-state"));
        return empty;
    }
    case DetailPage::newRecording: {
        auto* page = new NewRecordingView(m_import->isImporting(), m_detail);
        connect(page, &NewRecordingView::startRecordingRequested, this, &MainView::startNewRecording);
        connect(page, &NewRecordingView::importFileRequested, this, [this] { startDetached(runAudioFileImport()); });
        return page;
    }
    case DetailPage::section:
        break;
    }
    SectionPageRequest request;
    fillSectionRequest(request);
    request.kind = key.second;
    return m_services.pages->makeSectionPage(request, m_detail);
}

// Gives a kept page its inputs as they are now. Pages off screen aren't updated; they catch up
// here when wanted again. The connections made in buildDetailPage() stay.
void MainView::updateDetailPage(const DetailPageKey& key, QWidget* page)
{
    switch (key.first) {
    case DetailPage::live:
        // It follows the recorder by itself.
        return;
    case DetailPage::transition:
        if (auto* transition = qobject_cast<CompletedRecordingTransitionView*>(page))
            transition->setTransition(*m_appState.completedRecordingContext());
        return;
    case DetailPage::bulk:
        if (auto* bulk = qobject_cast<BulkSelectionDetailView*>(page))
            bulk->setSelection(static_cast<int>(m_selectedRecordingIds.size()), isTrash(m_selectedSection),
                m_library->bulkOperation().has_value());
        return;
    case DetailPage::recording: {
        RecordingDetailPageRequest request;
        fillDetailRequest(request);
        m_services.pages->updateRecordingDetailPage(page, request);
        return;
    }
    case DetailPage::empty:
        if (auto* empty = qobject_cast<EmptyStateView*>(page)) {
            // The texts are set again in case the language has changed since the page was made.
            empty->setTitle(MainWindowTr::tr("Select a Recording"));
            empty->setDescription(MainWindowTr::tr("Choose a recording to view its details."));
        }
        return;
    case DetailPage::newRecording:
        if (auto* recording = qobject_cast<NewRecordingView*>(page))
            recording->setImporting(m_import->isImporting());
        return;
    case DetailPage::section:
        break;
    }
    SectionPageRequest request;
    fillSectionRequest(request);
    request.kind = key.second;
    m_services.pages->updateSectionPage(page, request);
}

void MainView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Qt sends LanguageChange when a translator is installed or removed and LocaleChange when the
    // widget's locale changes; both lead to new texts.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        onLanguageChanged();
}

} // namespace vell

#include "moc_MainView.cpp"
