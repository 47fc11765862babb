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
class FolderNameSheet;
class FolderSheetFlow;
class ImportProgressBanner;
class LanguageManager;
class AppState;
class ImportViewModel;
class LibraryViewModel;
class RecorderState;
class MainSidebar;
class MainWindowBanner;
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
    static constexpr auto kLibraryErrorLifetime = std::chrono::seconds(6);
    static constexpr auto kRecoveryNoticeLifetime = std::chrono::seconds(8);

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
    const std::optional<QString>& recoveryNotice() const { return m_recoveryNotice; }
    const std::optional<QString>& recordingStartFolderId() const;
    const std::optional<PendingRecordingSelection>& pendingRecordingSelection() const
    {
        return m_pendingRecordingSelection;
    }
    const std::optional<InboxDetailRef>& pendingInboxDetail() const { return m_pendingInboxDetail; }
    ColumnVisibility columnVisibility() const { return m_columnVisibility; }
    double lastMeasuredLayoutWidth() const { return m_lastMeasuredLayoutWidth; }
    bool isShowingCreateFolderSheet() const;
    bool isShowingRenameFolderSheet() const;
    FolderNameSheet* folderSheet() const;

    // Derived values.
    bool showsListColumn() const;
    QString sectionTitle() const;
    std::vector<Recording> sectionRecordings() const;
    std::optional<QString> singleSelectedRecordingId() const;
    QString detailTransitionKey() const;
    bool isRecordingFlowActive() const;
    // What the detail column shows: "live", "transition", "bulk", "detail",
    // "empty", "new", or the section page's kind ("inbox", "brain", ...).
    QString detailContentKind() const;
    QWidget* detailContent() const;
    DetailPage detailPage() const { return m_shownPage.first; }

    LibraryViewModel& library() const { return *m_library; }
    ImportViewModel& importViewModel() const { return *m_import; }
    DesktopAgentRunner* desktopAgent() const { return m_desktopAgent.get(); }
    MainSidebar* sidebar() const { return m_sidebar; }
    RecordingListColumn* listColumn() const { return m_listColumn; }
    MainWindowBanner* libraryErrorBanner() const { return m_errorBanner; }
    MainWindowBanner* recoveryBanner() const { return m_recoveryBanner; }
    ImportProgressBanner* importBanner() const { return m_importBanner; }
    QWidget* bannerHost() const { return m_bannerHost; }

    // Layout and the desktop agent.
    void applyColumnVisibility(double width);
    void updateDesktopAgentRunner();

    // Requests and list-header actions.
    QCoro::Task<void> runAudioFileImport();
    void showNewRecordingPage();
    void handlePendingMainWindowAction(std::optional<MainWindowAction> action);
    void showRecoveryNotice(const QString& message);
    void dismissRecoveryNotice();
    // Runs a command on the selected recordings, if any.
    QCoro::Task<void> confirmPermanentDelete(QStringList ids);

    // Folders.
    void openNewFolderSheet();
    void openRenameFolderSheet(const Folder& folder);
    QCoro::Task<void> requestFolderDeletion(Folder folder);
    QCoro::Task<void> submitNewFolder();
    QCoro::Task<void> submitFolderRename();
    void cancelNewFolder();
    void cancelFolderRename();

    // Sets of recordings.
    QCoro::Task<void> refreshLibrary();
    QCoro::Task<void> performMoveToTrash(QStringList ids);
    QCoro::Task<void> performRestore(QStringList ids);
    QCoro::Task<void> performPermanentDelete(QStringList ids);
    QCoro::Task<void> performMove(QStringList ids, std::optional<QString> folderId);

    // The recording flow.
    void startNewRecording();
    void beginRecording(RecordingType type, RecordingInputSource source, std::optional<QString> folderId);
    void handleCompletedRecordingContext();
    void selectRecording(const QString& recordingId, const SidebarSection& section);
    QCoro::Task<bool> waitForUploadToFinish(CancellationToken token);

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
    // The settings' switch of the desktop agent changed.
    void applyComputerUseSetting();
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
    void render();
    void renderDetail();
    void layoutOverlays();
    void showImportProgress();
    // The page and, for a section page, its kind (inbox otherwise).
    using DetailPageKey = std::pair<DetailPage, SectionPageKind>;
    DetailPageKey wantedDetailPage() const;
    QWidget* buildDetailPage(const DetailPageKey& key);
    void updateDetailPage(const DetailPageKey& key, QWidget* page);
    void cancelTimer(Clock::TimerId& timer);
    APIClient* client() const;
    void fillSectionRequest(SectionPageRequest& request) const;
    void fillDetailRequest(RecordingDetailPageRequest& request) const;
    void connectPageEvents();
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
    std::optional<QString> m_recoveryNotice;
    Clock::TimerId m_libraryErrorTimer = 0;
    Clock::TimerId m_recoveryNoticeTimer = 0;
    double m_lastMeasuredLayoutWidth = 0;
    std::optional<PendingRecordingSelection> m_pendingRecordingSelection;
    std::optional<InboxDetailRef> m_pendingInboxDetail;
    bool m_computerUseEnabled = false;

    FolderSheetFlow* m_folderSheet = nullptr;
    CompletedRecordingFlow* m_completion = nullptr;

    // What the handlers compare against.
    std::optional<QString> m_lastContextId;
    std::optional<QString> m_lastLibraryError;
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
    QWidget* m_bannerHost = nullptr;
    MainWindowBanner* m_errorBanner = nullptr;
    MainWindowBanner* m_recoveryBanner = nullptr;
    ImportProgressBanner* m_importBanner = nullptr;
    bool m_rendering = false;
    bool m_renderAgain = false;
    LifetimeGuard m_lifetime;
};

} // namespace vell
