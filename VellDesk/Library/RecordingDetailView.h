#pragma once

#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Models/Folder.h"
#include "Models/Recording.h"
#include "Models/RecordingDetail.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QBoxLayout;
class QVBoxLayout;

namespace vell {

class APIClient;
class EmptyStateView;
class LanguageManager;
class LibraryLoadingView;
class RecordingDetailViewModel;
class PendingRecordingNotifier;
class RecordingBackups;
class RecordingDetailActionsBar;
class RecordingDetailContent;
class RecordingDetailInlineErrorBanner;
class RecordingDetailLoadErrorView;
class RecordingDetailPresenter;
class RecordingTitleEditor;
class RecordingTitleLabel;
class RecordingViewPresenter;
class WidthAdaptiveContainer;

// The page of one recording of the library or of the trash: loading, the
// recording (header with in-place rename, actions, summary and transcript),
// a load failure with a retry, or "Recording Not Found". It loads when shown,
// re-fetches while the service still works on the recording, and reloads
// quietly when the recording's backup has synced. Successful changes are
// reported through the signals; failures show in the page's banner.
class RecordingDetailView final : public QWidget {
    Q_OBJECT

public:
    enum class Mode { active, trash };
    // "active" or "trash".
    static QString modeName(Mode mode);

    // What the page works with; all outlive it.
    struct Environment {
        APIClient& client;
        LanguageManager& language;
        RecordingDetailPresenter& presenter;
        // The speaker chips' questions and popover.
        RecordingViewPresenter& recordingPresenter;
        Clock& clock;
        PendingRecordingNotifier& notifier;
        // Where a recording not yet on the service has its local copy.
        const RecordingBackups& backups;
    };

    // `viewModel` absent: one made from `initialDetail` with the default
    // summary-audio player, over the environment's clock and backups.
    RecordingDetailView(QString recordingId, Mode mode, std::vector<Folder> folders, Environment environment,
        std::optional<RecordingDetail> initialDetail = std::nullopt,
        std::unique_ptr<RecordingDetailViewModel> viewModel = nullptr, QWidget* parent = nullptr);
    ~RecordingDetailView() override;

    RecordingDetailViewModel& viewModel() { return *m_viewModel; }
    const QString& recordingId() const { return m_recordingId; }
    Mode mode() const { return m_mode; }
    const std::vector<Folder>& folders() const { return m_folders; }
    void setFolders(std::vector<Folder> folders);
    // Shows another recording (or the same in the other mode) in place:
    // the page's state starts anew, and it loads when it is on screen.
    void showRecording(QString recordingId, Mode mode, std::optional<RecordingDetail> initialDetail);

    // The host asks to open the title editor for `recordingId`; true when the
    // page did (the host then clears its request).
    bool requestTitleEdit(const std::optional<QString>& recordingId);

    // Page state.
    const std::optional<QString>& copiedSection() const { return m_copiedSection; }
    bool isSharing() const { return m_isSharing; }
    bool isEditingTitle() const { return m_isEditingTitle; }
    const QString& titleDraft() const { return m_titleDraft; }
    QString refreshKey() const;

    // Operations of the page's pieces.
    void loadDetail(bool showLoading);
    void beginTitleEditing(const std::optional<std::string>& currentTitle);
    void commitTitleEdit(const std::optional<std::string>& currentTitle);
    void cancelTitleEdit();
    void copyToPasteboard(const QString& text, const QString& section);
    QCoro::Task<void> exportRecording(QString format);
    QCoro::Task<void> createShareLink();

Q_SIGNALS:
    // After the recording went to the trash (active) or was deleted for good (trash).
    void deleted();
    void restored();
    void movedToFolder(const std::optional<QString>& folderId);
    void renamed();
    // A finished action the page's own rows do not show: moved to the
    // trash, deleted, restored, exported; the host shows it for a moment.
    void actionNotice(const QString& message);
    // The recording as the service has just sent it (each load and poll):
    // the lists beside the page follow its status.
    void recordingFetched(const vell::Recording& recording);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The title, date and actions above the content, and what the actions do.
    void buildHeaderRow(QVBoxLayout* root);
    void connectActions();
    // Keeps the content's scroll area at least as wide as the content.
    void fitContentWidth();
    void render();
    void renderHeader(const RecordingDetail& detail);
    void restartRefresh();
    void stopTasks();
    void arrangeHeaderRow();
    void markCopied(const QString& section);
    QCoro::Task<void> runRename(QString title);
    QCoro::Task<void> runDelete();
    QCoro::Task<void> runMove(std::optional<QString> folderId);
    QCoro::Task<void> runRestore();

    QString m_recordingId;
    Mode m_mode;
    std::vector<Folder> m_folders;
    Environment m_env;
    std::unique_ptr<RecordingDetailViewModel> m_viewModel;

    std::optional<QString> m_copiedSection;
    bool m_isSharing = false;
    bool m_isEditingTitle = false;
    QString m_titleDraft;
    std::optional<CancellationSource> m_load;
    std::optional<CancellationSource> m_refresh;
    QString m_refreshKey;
    bool m_shown = false;
    struct SharePickerPayload {
        QUuid id;
        QUrl url;
    };
    std::optional<SharePickerPayload> m_pendingSharePayload;
    LifetimeGuard m_lifetime;

    QStackedWidget* m_states = nullptr;
    LibraryLoadingView* m_loading = nullptr;
    QWidget* m_root = nullptr;
    RecordingDetailInlineErrorBanner* m_banner = nullptr;
    QWidget* m_headerRow = nullptr;
    QBoxLayout* m_headerLayout = nullptr;
    QWidget* m_titleBlock = nullptr;
    RecordingTitleLabel* m_title = nullptr;
    RecordingTitleEditor* m_titleEditor = nullptr;
    QLabel* m_date = nullptr;
    QLabel* m_duration = nullptr;
    WidthAdaptiveContainer* m_actions = nullptr;
    // Where the share menu opens: the share button on screen.
    QWidget* shareAnchor() const;
    RecordingDetailActionsBar* m_labelledActions = nullptr;
    RecordingDetailActionsBar* m_iconActions = nullptr;
    QScrollArea* m_scroll = nullptr;
    RecordingDetailContent* m_content = nullptr;
    RecordingDetailLoadErrorView* m_loadError = nullptr;
    EmptyStateView* m_notFound = nullptr;
};

} // namespace vell
