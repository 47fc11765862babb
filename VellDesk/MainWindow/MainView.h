#pragma once

#include "Core/AppStateTypes.h"
#include "Core/RecordingPhase.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "MainWindow/SidebarSection.h"
#include "Models/Folder.h"
#include "Models/InboxRow.h"
#include "Models/Recording.h"
#include "Models/RecordingDetail.h"
#include "Models/RecordingType.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class QSplitter;
class QStackedWidget;

namespace vell {

class APIClient;
class AppEvents;
class AppSettings;
class CompletedRecordingFlow;
class DesktopAgentRunner;
class FolderSheetFlow;
class LanguageManager;
class AppState;
class ImportViewModel;
class LibraryViewModel;
class RecorderState;
class MainSidebar;
class MainWindowNotices;
class MainWindowPageEvents;
class MainWindowPages;
class MainWindowPresenter;
class PendingRecordingNotifier;
class PrivacyPaneOpener;
class RecordingListColumn;
class RecordingViewPresenter;
struct MainWindowAlert;
struct RecordingDetailPageRequest;
struct SectionPageRequest;

// The signed-in main window: the sidebar, for the Trash and no section the
// recording list, and the detail column; its folders, alerts, banners, the
// answers to navigation requests, its share of the recording flow and the
// desktop agent. Made when the window root shows it and dropped when it
// leaves; "on screen" follows its show and hide events.
class MainView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        AppState* appState = nullptr;
        LanguageManager* language = nullptr;
        AppEvents* events = nullptr;
        PendingRecordingNotifier* notifier = nullptr;
        const MainWindowPages* pages = nullptr;
        MainWindowPresenter* presenter = nullptr;
        PrivacyPaneOpener* panes = nullptr;
        RecordingViewPresenter* recordingPresenter = nullptr;
        AppSettings* appSettings = nullptr;
        Clock* clock = nullptr;
        // Made with the window.
        std::function<std::unique_ptr<LibraryViewModel>()> makeLibrary;
        // None: this build has no desktop agent.
        std::function<std::unique_ptr<DesktopAgentRunner>()> makeDesktopAgent;
        // Whether the recording just stopped is already stored on the service.
        std::function<bool()> isServerComplete;
    };

    enum class ColumnVisibility { all, doubleColumn };
    // The pages of the detail column. Each is made the first time it shows
    // and kept: showing other data updates the page in place, so its scroll
    // position, selection and focus stay.
    enum class DetailPage { live, transition, bulk, recording, empty, newRecording, section };
    struct PendingRecordingSelection {
        SidebarSection section;
        QString recordingId;
        bool operator==(const PendingRecordingSelection&) const = default;
    };

    static constexpr double kThreeColumnMinimumWidth = 1144;

    explicit MainView(Services services, QWidget* parent = nullptr);
    ~MainView() override;

    // State.
    const OptionalSection& selectedSection() const { return m_selectedSection; }
    void setSelectedSection(OptionalSection section);
    const QSet<QString>& selectedRecordingIds() const { return m_selectedRecordingIds; }
    void setSelectedRecordingIds(QSet<QString> ids);
    const std::optional<RecordingDetail>& prefetchedRecordingDetail() const { return m_prefetchedRecordingDetail; }
    void setPrefetchedRecordingDetail(std::optional<RecordingDetail> detail);
    const std::optional<QString>& pendingTitleEditId() const { return m_pendingTitleEditId; }
    const std::optional<PendingRecordingSelection>& pendingRecordingSelection() const
    {
        return m_pendingRecordingSelection;
    }
    const std::optional<InboxDetailRef>& pendingInboxDetail() const { return m_pendingInboxDetail; }
    ColumnVisibility columnVisibility() const { return m_columnVisibility; }
    double lastMeasuredLayoutWidth() const { return m_lastMeasuredLayoutWidth; }
    // The folder sheet: New Folder and Rename Folder.
    FolderSheetFlow& folderSheets() const { return *m_folderSheet; }
    // The banners over the content: the library's error, the recovery
    // notice and the import's progress.
    MainWindowNotices& notices() const { return *m_notices; }
    // The window's share of a recording that stopped: its transition, the
    // wait for its upload, the folder it was started in.
    CompletedRecordingFlow& completion() const { return *m_completion; }

    // Derived values.
    bool showsListColumn() const;
    QString sectionTitle() const;
    std::vector<Recording> sectionRecordings() const;
    std::optional<QString> singleSelectedRecordingId() const;
    // What the detail column shows: "live", "transition", "bulk", "detail",
    // "empty", "new", or the section page's kind ("inbox", "brain", ...).
    QString detailContentKind() const;
    QWidget* detailContent() const;

    LibraryViewModel& library() const { return *m_library; }
    ImportViewModel& importViewModel() const { return *m_import; }
    DesktopAgentRunner* desktopAgent() const { return m_desktopAgent.get(); }
    MainSidebar* sidebar() const { return m_sidebar; }
    // None until a section has shown it.
    RecordingListColumn* listColumn() const { return m_listColumn; }

    // Layout.
    void applyColumnVisibility(double width);
    void showSidebarByHand();

    // Requests and list-header actions.
    QCoro::Task<void> runAudioFileImport();

    // Loads the library again.
    QCoro::Task<void> refreshLibrary();

    // The recording flow.
    void startNewRecording();
    void selectRecording(const QString& recordingId, const SidebarSection& section);

    // The alerts' buttons, from the error text (exposed for tests).
    static std::vector<QString> recordingAlertButtons(const QString& error, bool panesAvailable);

Q_SIGNALS:
    // The detail column shows another page.
    void detailContentChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Derived values.
    QString detailTransitionKey() const;
    bool isRecordingFlowActive() const;
    DetailPage detailPage() const { return m_shownPage.first; }

    // The desktop agent runs on the inbox while allowed and on screen.
    void updateDesktopAgentRunner();
    // The settings' switch of the desktop agent changed.
    void applyComputerUseSetting();

    // Requests and list-header actions.
    void showNewRecordingPage();
    void handlePendingMainWindowAction(std::optional<MainWindowAction> action);
    // Deleting for good is asked first, with the count.
    QCoro::Task<void> confirmPermanentDelete(QStringList ids);
    QCoro::Task<void> requestFolderDeletion(Folder folder);

    // Sets of recordings.
    QCoro::Task<void> performMoveToTrash(QStringList ids);
    QCoro::Task<void> performRestore(QStringList ids);
    QCoro::Task<void> performPermanentDelete(QStringList ids);
    QCoro::Task<void> performMove(QStringList ids, std::optional<QString> folderId);
    void beginRecording(RecordingType type, RecordingInputSource source, std::optional<QString> folderId);
    using SelectionOperation = QCoro::Task<void> (LibraryViewModel::*)(QStringList, APIClient*);
    // Runs `operation` on the recordings and tells of its end by `notice`.
    QCoro::Task<void> performSetOperation(SelectionOperation operation, QStringList ids, QString (*notice)(int count));
    QCoro::Task<void> showRecordingAlert();
    QCoro::Task<void> showImportAlert();
    void onAppear();
    void onDisappear();
    void onAppStateChanged();
    void onLibraryChanged();
    void onLanguageChanged();
    // Puts the keyboard focus where each section starts (its sidebar row).
    void placeFocusAtSectionStart();
    // The section a command names; the one shown already starts over.
    void navigateToSection(OptionalSection section);
    void render();
    void renderDetail();
    // The page and, for a section page, its kind (inbox otherwise).
    using DetailPageKey = std::pair<DetailPage, SectionPageKind>;
    DetailPageKey wantedDetailPage() const;
    QWidget* buildDetailPage(const DetailPageKey& key);
    void updateDetailPage(const DetailPageKey& key, QWidget* page);
    APIClient* client() const;
    void fillSectionRequest(SectionPageRequest& request) const;
    void fillDetailRequest(RecordingDetailPageRequest& request) const;
    void connectPageEvents();
    RecordingListColumn* ensureListColumn();
    void connectListColumn();

    Services m_services;
    AppState& m_appState;
    RecorderState& m_recorder;
    LanguageManager& m_language;
    Clock& m_clock;
    std::unique_ptr<LibraryViewModel> m_library;
    ImportViewModel* m_import = nullptr;
    std::unique_ptr<DesktopAgentRunner> m_desktopAgent;
    // Where the plugged pages tell what the user did.
    MainWindowPageEvents* m_pageEvents = nullptr;

    OptionalSection m_selectedSection = SidebarSection::of(SidebarSection::Kind::inbox);
    QSet<QString> m_selectedRecordingIds;
    std::optional<RecordingDetail> m_prefetchedRecordingDetail;
    std::optional<QString> m_pendingTitleEditId;
    ColumnVisibility m_columnVisibility = ColumnVisibility::all;
    double m_lastMeasuredLayoutWidth = 0;
    std::optional<PendingRecordingSelection> m_pendingRecordingSelection;
    std::optional<InboxDetailRef> m_pendingInboxDetail;
    bool m_computerUseEnabled = false;

    FolderSheetFlow* m_folderSheet = nullptr;
    CompletedRecordingFlow* m_completion = nullptr;

    // What the handlers compare against.
    std::optional<QString> m_lastContextId;
    bool m_lastShowsListColumn = false;
    bool m_onScreen = false;
    std::optional<CancellationSource> m_appearTask;
    bool m_recordingAlertShown = false;
    bool m_importAlertShown = false;

    // Widgets.
    QSplitter* m_splitter = nullptr;
    MainSidebar* m_sidebar = nullptr;
    RecordingListColumn* m_listColumn = nullptr;
    QStackedWidget* m_detail = nullptr;
    std::map<DetailPageKey, QPointer<QWidget>> m_detailPages;
    DetailPageKey m_shownPage { DetailPage::section, SectionPageKind::inbox };
    MainWindowNotices* m_notices = nullptr;
    bool m_rendering = false;
    bool m_renderAgain = false;
    LifetimeGuard m_lifetime;
};

} // namespace vell
