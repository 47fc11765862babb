#pragma once

#include "Foundation/Async/LifetimeGuard.h"
#include "Inbox/InboxItemDetail.h"
#include "Models/Folder.h"
#include "Models/InboxRow.h"
#include "Models/Recording.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vell {

class APIClient;
class InboxPresenter;
class InlineMessageRow;
class InboxCreateAction;
class InboxEmptyState;
class InboxPasteComposer;
class InboxRowsTable;
class InboxUploadStatusRow;
class InboxViewModel;

// Which composer the create panel shows.
enum class InboxCreateMode { paste };

// What the recording page of the inbox screen tells the screen; the page's
// builder forwards the page's own signals to it.
class InboxRecordingPageEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void deleted();
    void restored();
    void movedToFolder();
    void renamed();
    // The recording as the page has just fetched it.
    void fetched(const vell::Recording& recording);
};

// The inbox screen: the list of recordings, materials and assistant threads
// (of the whole inbox or one folder) with its source filter, the actions
// that create something, file drop and the file picker, and beside the list
// the detail of the selected row: the recording page, the item panel or the
// assistant chat.
class InboxView final : public QWidget {
    Q_OBJECT

public:
    // What the host hands in; a new value for a shown screen goes through setInputs().
    struct Inputs {
        std::vector<Recording> recordings;
        std::vector<Folder> folders;
        std::optional<InboxSourceKind> initialSourceKind;
        std::optional<QString> folderId;
        std::optional<InboxDetailRef> pendingDetail;
    };
    struct Services {
        APIClient* client = nullptr;
        InboxPresenter* presenter = nullptr;
        // The item panel's clock and player (defaults: the system's).
        InboxItemDetail::Services item;
        // The recording page of the library for a recording id; it tells `events` of its changes.
        std::function<QWidget*(const QString& recordingId, const std::vector<Folder>& folders,
            InboxRecordingPageEvents& events, QWidget* parent)>
            makeRecordingPage;
        // Hands a recording page made above the folders as they are now.
        std::function<void(QWidget* page, const std::vector<Folder>& folders)> updateRecordingPage;
        // The assistant chat opened on a thread, with the locale and accent of the screen.
        std::function<QWidget*(const QString& chatId, const std::vector<Recording>& recordings, QWidget* parent)>
            makeChatPage;
        // Whatever the builders above rely on; held as long as the screen.
        std::shared_ptr<void> keepAlive;
    };

    InboxView(Inputs inputs, Services services, QWidget* parent = nullptr);
    ~InboxView() override;

    void setInputs(Inputs inputs);

    InboxViewModel& model() { return *m_model; }
    const std::optional<InboxDetailRef>& selectedDetail() const { return m_selectedDetail; }
    const std::optional<InboxCreateMode>& activeCreateMode() const { return m_activeCreateMode; }
    // "item:" and the id of the selected detail, and so on.
    std::optional<QString> selectionKey() const;
    QWidget* detailWidget() const { return m_detailWidget; }
    InboxRowsTable* rowsTable() const { return m_table; }
    bool canStartInboxAction() const;

    // The screen's actions (the controls call them; tests too). Each task
    // returns when its work ended.
    void startRecording();
    void uploadAction();
    void openPasteComposer();
    QCoro::Task<void> askAction();
    QCoro::Task<void> submitPaste();
    QCoro::Task<void> handlePickedFile(QString path);
    // The drop of `paths` (local files), as a drop of that many items.
    bool handleDrop(const QStringList& paths);
    QCoro::Task<void> selectSourceKind(std::optional<InboxSourceKind> kind);
    void selectRow(const InboxRow& row);
    // Runs once each time the screen comes on screen.
    QCoro::Task<void> appear();

Q_SIGNALS:
    // After every render (tests wait on it).
    void rendered();
    // The user asked for a new recording.
    void startRecordingRequested();
    // The host's pending detail was selected; the host may drop it.
    void pendingDetailConsumed();
    // The screen added to or changed the library (an upload, a pasted text,
    // a recording changed on its page).
    void libraryChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildWidgets();
    void buildListHeader(QWidget* list, QVBoxLayout* column);
    void buildSourceFilter(QWidget* list, QVBoxLayout* column);
    QWidget* buildCreatePanel(QWidget* parent);
    void retranslate();
    void render();
    void renderDetail();
    void applyPendingDetail();
    void setSelectedDetail(std::optional<InboxDetailRef> detail);
    QCoro::Task<void> reloadAndNotify();
    QCoro::Task<void> openPicker();

    Inputs m_inputs;
    Services m_services;
    InboxViewModel* m_model = nullptr;
    InboxRecordingPageEvents* m_recordingPageEvents = nullptr;
    std::optional<InboxDetailRef> m_selectedDetail;
    std::optional<InboxCreateMode> m_activeCreateMode;
    bool m_showingImporter = false;
    std::vector<InboxRow> m_lastRows;
    LifetimeGuard m_lifetime;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QToolButton* m_createMenu = nullptr;
    QButtonGroup* m_filter = nullptr;
    std::vector<QPushButton*> m_segments;
    InlineMessageRow* m_errorRow = nullptr;
    InlineMessageRow* m_statusRow = nullptr;
    QStackedWidget* m_listArea = nullptr;
    QWidget* m_loading = nullptr;
    InboxEmptyState* m_empty = nullptr;
    QWidget* m_unavailable = nullptr;
    InboxRowsTable* m_table = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QWidget* m_listColumn = nullptr;
    QWidget* m_detailPane = nullptr;
    QPointer<QWidget> m_detailWidget;
    std::optional<QString> m_detailKey;
    // The create panel's parts (they live while the create panel shows).
    QPointer<QWidget> m_createPanel;
    QLabel* m_createTitle = nullptr;
    QLabel* m_createSubtitle = nullptr;
    QLabel* m_createIcon = nullptr;
    std::vector<InboxCreateAction*> m_tiles;
    InboxUploadStatusRow* m_uploadStatus = nullptr;
    InboxPasteComposer* m_composer = nullptr;
};

} // namespace vell
