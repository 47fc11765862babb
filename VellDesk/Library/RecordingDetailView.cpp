/*
 * Shows one recording as a stack of four pages: loading, the recording itself, a load error and
 * not found. The view model holds the detail and the error, and its change signal leads to
 * render(), which chooses the page and refills the widgets from that state. User actions run as
 * detached coroutines that call the view model or the client, and after each wait they check that
 * the page still exists before touching it. Loading and polling run only while the page is shown,
 * each with its own cancellation source. Title editing, the copied mark and the sharing flag
 * belong to the page, so code that changes them has to call render() itself.
 */
#include "Library/RecordingDetailView.h"

#include "Backup/PendingRecordingNotifier.h"
#include "Client/RecordingsClient.h"
#include "Core/Detached.h"
#include "Design/DesignSystem.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Error.h"
#include "Foundation/Text/LanguageManager.h"
#include "Library/LibraryFailure.h"
#include "Library/LibraryLoadingView.h"
#include "Library/LibraryText.h"
#include "Library/LibraryTr.h"
#include "Library/RecordingDetailActionsBar.h"
#include "Library/RecordingDetailContent.h"
#include "Library/RecordingDetailInlineErrorBanner.h"
#include "Library/RecordingDetailLoadErrorView.h"
#include "Library/RecordingDetailPresenter.h"
#include "Library/RecordingDetailTexts.h"
#include "Library/RecordingDetailViewModel.h"
#include "Library/RecordingTitleEditor.h"
#include "Library/RecordingTitleLabel.h"
#include "Library/WidthAdaptiveContainer.h"
#include "Recording/RecordingViewText.h"
#include "UI/EmptyStateView.h"

#include <QBoxLayout>
#include <QCoroFuture>
#include <QEvent>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QtConcurrentRun>

namespace vell {

namespace {

using namespace std::chrono_literals;

// How long a section stays marked as copied before markCopied() clears the mark.
constexpr auto kCopiedMarkDuration = 1500ms;

// An export the chosen file could not take.
class ExportWriteError final : public Error {
public:
    QString localizedDescription() const override { return LibraryTr::tr("The export could not be saved."); }
    QString typeName() const override { return QStringLiteral("RecordingExportWrite"); }
};

// QSaveFile writes to a temporary file and replaces the target only in commit(). Returning early,
// on a failed open or a short write, discards the temporary file and leaves an existing file at
// `path` as it was.
bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace

QString RecordingDetailView::modeName(Mode mode)
{
    return mode == Mode::active ? QStringLiteral("active") : QStringLiteral("trash");
}

// Builds all the widgets first, then the connections, then renders once. `initialDetail` reaches
// only a view model made here: one that is passed in keeps the detail it already has. No load
// starts here; showEvent() does that.
RecordingDetailView::RecordingDetailView(QString recordingId, Mode mode, std::vector<Folder> folders,
    Environment environment, std::optional<RecordingDetail> initialDetail,
    std::unique_ptr<RecordingDetailViewModel> viewModel, QWidget* parent)
    : QWidget(parent)
    , m_recordingId(std::move(recordingId))
    , m_mode(mode)
    , m_folders(std::move(folders))
    , m_env(environment)
    , m_viewModel(viewModel ? std::move(viewModel)
                            : std::make_unique<RecordingDetailViewModel>(std::move(initialDetail),
                                makeDefaultSummaryAudioPlayer(), environment.clock, environment.backups))
{
    setObjectName(QStringLiteral("recording-detail-page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_states = new QStackedWidget(this);
    outer->addWidget(m_states);

    m_loading = new LibraryLoadingView(QStringLiteral("recording-detail-loading"), m_states);
    m_states->addWidget(m_loading);

    m_root = new QWidget(m_states);
    m_root->setObjectName(QStringLiteral("recording-detail-root"));
    auto* root = new QVBoxLayout(m_root);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_banner = new RecordingDetailInlineErrorBanner(m_root);
    // The banner sits in a holder that carries its margins. render() hides the holder rather than
    // the banner, so no empty strip stays above the header when there is no error.
    auto* bannerHolder = new QWidget(m_root);
    auto* bannerLayout = new QVBoxLayout(bannerHolder);
    bannerLayout->setContentsMargins(design::space::l, design::space::m, design::space::l, 0);
    bannerLayout->addWidget(m_banner);
    root->addWidget(bannerHolder);
    // Dismissing clears the error in the view model instead of hiding the widget; otherwise the
    // next render would bring the banner back.
    connect(m_banner, &RecordingDetailInlineErrorBanner::dismissed, this, [this] { m_viewModel->setError({}); });

    buildHeaderRow(root);
    m_scroll = new QScrollArea(m_root);
    m_scroll->setObjectName(QStringLiteral("recording-detail-content"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_content = new RecordingDetailContent(
        SpeakerChipView::Environment { m_env.client, m_env.language, m_env.recordingPresenter }, m_scroll);
    m_scroll->setWidget(m_content);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Layout requests of the content are watched so that fitContentWidth() can follow a change in
    // the width it needs.
    m_content->installEventFilter(this);
    root->addWidget(m_scroll, 1);
    m_states->addWidget(m_root);

    m_loadError = new RecordingDetailLoadErrorView(m_states);
    m_states->addWidget(m_loadError);
    m_notFound = new EmptyStateView(QString(), QStringLiteral("doc.questionmark"), QString(), m_states);
    m_notFound->setObjectName(QStringLiteral("recording-detail-not-found"));
    m_states->addWidget(m_notFound);

    // The page asks for the room of the state it shows: a stack otherwise
    // counts its hidden pages too, and a page not yet filled in (the
    // recording's, while it loads) would widen the window for a moment.
    connect(m_states, &QStackedWidget::currentChanged, this, [this](int shown) {
        for (int page = 0; page < m_states->count(); ++page) {
            const auto policy = page == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored;
            m_states->widget(page)->setSizePolicy(policy, policy);
        }
    });
    // The first page became current when it was added, before the connection above existed, so the
    // hidden pages get their starting policy by hand. The loop begins at 1 to leave the loading
    // page its own.
    for (int page = 1; page < m_states->count(); ++page)
        m_states->widget(page)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    connect(m_loadError, &RecordingDetailLoadErrorView::retryRequested, this, [this] { loadDetail(true); });
    // A recording in the trash cannot be renamed, and without a detail there is no title to start
    // from.
    connect(m_title, &RecordingTitleLabel::doubleClicked, this, [this] {
        if (m_mode == Mode::active && m_viewModel->recordingDetail())
            beginTitleEditing(m_viewModel->recordingDetail()->title);
    });
    // renderHeader() writes the draft back into the field, so the draft has to follow the typing,
    // or a render in mid-edit would undo it.
    connect(
        m_titleEditor, &RecordingTitleEditor::textEdited, this, [this](const QString& text) { m_titleDraft = text; });
    // Reads the title when an edit ends, not when the connection is made, so the draft is compared
    // with the title as it is by then.
    auto currentTitle
        = [this] { return m_viewModel->recordingDetail() ? m_viewModel->recordingDetail()->title : std::nullopt; };
    connect(m_titleEditor, &RecordingTitleEditor::returnPressed, this,
        [this, currentTitle] { commitTitleEdit(currentTitle()); });
    connect(m_titleEditor, &RecordingTitleEditor::escapePressed, this, &RecordingDetailView::cancelTitleEdit);
    connect(m_titleEditor, &RecordingTitleEditor::focusLost, this, [this, currentTitle] {
        // With the window still visible the edit is committed at once. The flag is checked because
        // Return or Escape may already have closed the edit, and the field loses its focus
        // afterwards.
        if (!window()->isHidden()) {
            if (m_isEditingTitle)
                commitTitleEdit(currentTitle());
            return;
        }
        // The focus also goes while the window closes: the page must not
        // rebuild itself then, as it may be on its way out with the window.
        QTimer::singleShot(0, this, [this, currentTitle] {
            // Runs on a later turn with the page as context, so it is dropped if the page has been
            // destroyed by then. The flag is read again because the edit may have ended in
            // between.
            if (m_isEditingTitle)
                commitTitleEdit(currentTitle());
        });
    });

    // Needs the two bars and the content to exist, so it comes after the widgets are built.
    connectActions();
    connect(m_viewModel.get(), &RecordingDetailViewModel::stateChanged, this, &RecordingDetailView::render);
    connect(
        m_viewModel.get(), &RecordingDetailViewModel::recordingFetched, this, &RecordingDetailView::recordingFetched);
    // The notifier reports every recording that finishes syncing. Only this page's own id leads to
    // a reload, and that one asks for no loading state, so what is on screen stays.
    connect(&m_env.notifier, &PendingRecordingNotifier::pendingRecordingSyncDidFinish, this,
        [this](const QString& syncedId) {
            if (syncedId == m_recordingId)
                loadDetail(false);
        });
    render();
}

// Builds the title block and the actions side by side. arrangeHeaderRow() later turns the same
// layout to stack them, so no widget is rebuilt when the width changes.
void RecordingDetailView::buildHeaderRow(QVBoxLayout* root)
{
    m_headerRow = new QWidget(m_root);
    m_headerRow->setObjectName(QStringLiteral("recording-detail-header"));
    m_headerLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_headerRow);
    m_headerLayout->setContentsMargins(design::space::l, design::space::l, design::space::l, design::space::l);
    m_titleBlock = new QWidget(m_headerRow);
    auto* titleColumn = new QVBoxLayout(m_titleBlock);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(design::space::xs);
    m_title = new RecordingTitleLabel(m_titleBlock);
    design::setTextStyle(m_title, design::TextStyle::title);
    titleColumn->addWidget(m_title);
    // The editor shares the column with the title label, and renderHeader() shows exactly one of
    // the two.
    m_titleEditor = new RecordingTitleEditor(m_titleBlock);
    design::setTextStyle(m_titleEditor, design::TextStyle::title);
    m_titleEditor->hide();
    titleColumn->addWidget(m_titleEditor);
    auto* meta = new QHBoxLayout;
    meta->setSpacing(design::space::s);
    m_date = recordingview::plainLabel(QString(), m_titleBlock);
    m_date->setObjectName(QStringLiteral("recording-date"));
    design::setTextStyle(m_date, design::TextStyle::caption);
    meta->addWidget(m_date);
    m_duration = recordingview::plainLabel(QString(), m_titleBlock);
    m_duration->setObjectName(QStringLiteral("recording-duration"));
    design::setTextStyle(m_duration, design::TextStyle::mono);
    meta->addWidget(m_duration);
    // The stretch takes the spare width, which keeps the date and the duration together on the
    // left.
    meta->addStretch(1);
    titleColumn->addLayout(meta);
    m_headerLayout->addWidget(m_titleBlock, 1);
    m_actions = new WidthAdaptiveContainer(m_headerRow);
    m_actions->setObjectName(QStringLiteral("recording-detail-actions"));
    // Two bars offer the same actions, and the container shows the arrangement that fits. Both are
    // filled on every render, so either can appear without another update.
    m_labelledActions = new RecordingDetailActionsBar(false, m_actions);
    m_iconActions = new RecordingDetailActionsBar(true, m_actions);
    m_actions->addArrangement(m_labelledActions);
    m_actions->addArrangement(m_iconActions);
    m_headerLayout->addWidget(m_actions, 0, Qt::AlignTop);
    root->addWidget(m_headerRow);
}

// Wires both bars alike, so an action works whichever bar is on screen. The coroutines are
// detached: no one waits for them, and they report through the view model or the page's signals.
void RecordingDetailView::connectActions()
{
    for (RecordingDetailActionsBar* bar : { m_labelledActions, m_iconActions }) {
        connect(bar, &RecordingDetailActionsBar::exportRequested, this,
            [this](const QString& format) { startDetached(exportRecording(format)); });
        connect(bar, &RecordingDetailActionsBar::shareRequested, this, [this] { startDetached(createShareLink()); });
        connect(bar, &RecordingDetailActionsBar::playAudioRequested, this,
            [this] { startDetached(m_viewModel->downloadAndPlaySummaryAudio(m_recordingId, &m_env.client)); });
        connect(bar, &RecordingDetailActionsBar::createAudioRequested, this,
            [this] { startDetached(m_viewModel->createSummaryAudio(m_recordingId, &m_env.client)); });
        connect(bar, &RecordingDetailActionsBar::moveRequested, this,
            [this](const std::optional<QString>& folderId) { startDetached(runMove(folderId)); });
        connect(bar, &RecordingDetailActionsBar::restoreRequested, this, [this] { startDetached(runRestore()); });
        connect(bar, &RecordingDetailActionsBar::deleteRequested, this, [this] { startDetached(runDelete()); });
    }
    connect(m_content, &RecordingDetailContent::copyRequested, this, &RecordingDetailView::copyToPasteboard);
    // Does nothing without a detail, and takes the id from the detail that is shown.
    connect(m_content, &RecordingDetailContent::generateSummaryRequested, this, [this] {
        if (m_viewModel->recordingDetail())
            startDetached(m_viewModel->generateSummary(
                QString::fromStdString(m_viewModel->recordingDetail()->id), &m_env.client));
    });
    // The assignment hands over a whole new detail. Putting it into the view model lets the
    // header, the bars and the transcript all draw from the same one.
    connect(m_content, &RecordingDetailContent::speakerAssigned, this,
        [this](const RecordingDetail& detail) { m_viewModel->setRecordingDetail(detail); });
}

// The view model is a member and is destroyed after this body. Without the disconnect, a signal
// sent while it goes could call render() on a page that is already partly torn down.
RecordingDetailView::~RecordingDetailView()
{
    stopTasks();
    disconnect(m_viewModel.get(), nullptr, this, nullptr);
}

// The bars get the folders through a pointer at render time, so the new list reaches them only
// with a render.
void RecordingDetailView::setFolders(std::vector<Folder> folders)
{
    m_folders = std::move(folders);
    render();
}

// Points the page at another recording without rebuilding it. The same id in the same mode returns
// at once, and `initialDetail` is then ignored; a change of mode alone is enough to start over.
void RecordingDetailView::showRecording(QString recordingId, Mode mode, std::optional<RecordingDetail> initialDetail)
{
    if (recordingId == m_recordingId && mode == m_mode)
        return;
    // The work of the previous recording is cancelled before the id changes, so its load and
    // polling do not go on for a recording no longer shown.
    stopTasks();
    if (const auto& playing = m_viewModel->playingSummaryAudioRecordingId())
        m_viewModel->stopSummaryAudio(*playing);
    m_recordingId = std::move(recordingId);
    m_mode = mode;
    // These belong to the previous recording. A draft left open here would be committed as the new
    // recording's title.
    m_copiedSection.reset();
    m_isEditingTitle = false;
    m_titleDraft.clear();
    // An empty key matches no result of refreshKey(), so the next render on a shown page starts
    // the polling for the new recording.
    m_refreshKey.clear();
    m_viewModel->setError(std::nullopt);
    m_viewModel->setRecordingDetail(std::move(initialDetail));
    m_scroll->verticalScrollBar()->setValue(0);
    render();
    // A hidden page loads nothing here; showEvent() does it once the page appears.
    if (m_shown) {
        const auto& detail = m_viewModel->recordingDetail();
        // The loading state is asked for only when the detail at hand is missing or belongs to
        // another recording. A matching one stays visible while it is refreshed.
        loadDetail(!detail || QString::fromStdString(detail->id) != m_recordingId);
        restartRefresh();
    }
}

QString RecordingDetailView::refreshKey() const
{
    return RecordingDetailTexts::refreshKey(m_recordingId, m_viewModel->recordingDetail());
}

// Returns whether editing began. No id, another recording's id or the trash gives false, so the
// caller can tell that the request was not for this page. A detail not yet loaded does not prevent
// it: the draft then starts empty.
bool RecordingDetailView::requestTitleEdit(const std::optional<QString>& recordingId)
{
    if (!recordingId || *recordingId != m_recordingId || m_mode != Mode::active)
        return false;
    const auto& detail = m_viewModel->recordingDetail();
    beginTitleEditing(detail ? detail->title : std::nullopt);
    return true;
}

// At most one load runs for the page. The old one is cancelled before emplace(), which replaces
// the source its token came from and would leave no way to cancel it.
void RecordingDetailView::loadDetail(bool showLoading)
{
    if (m_load)
        m_load->cancel();
    m_load.emplace();
    startDetached(m_viewModel->loadRecording(m_recordingId, &m_env.client, {}, showLoading, m_load->token()));
}

// Replaces the running poll with a new one and remembers the key it was started for. render()
// compares that key with the current one.
void RecordingDetailView::restartRefresh()
{
    if (m_refresh)
        m_refresh->cancel();
    m_refresh.emplace();
    // Stored before the poll starts: if the poll changes state straight away, the render that
    // follows must find the key already current, or it would start yet another poll.
    m_refreshKey = refreshKey();
    startDetached(m_viewModel->pollWhileProcessing(m_recordingId, &m_env.client, {}, m_refresh->token()));
}

// Cancels first and then drops the sources. With nothing running it does nothing, so it can be
// called from hiding, switching and destruction alike.
void RecordingDetailView::stopTasks()
{
    if (m_load)
        m_load->cancel();
    if (m_refresh)
        m_refresh->cancel();
    m_load.reset();
    m_refresh.reset();
}

void RecordingDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window system can send further show events, as when a minimised window returns.
    // hideEvent() left the flag set in that case, so the load and the poll that are still running
    // are not started twice.
    if (m_shown)
        return;
    m_shown = true;
    const auto& detail = m_viewModel->recordingDetail();
    loadDetail(!detail || QString::fromStdString(detail->id) != m_recordingId);
    restartRefresh();
}

void RecordingDetailView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, for example on minimising. The page still
    // counts as shown then and keeps polling; only a hide by the program itself stops the tasks.
    if (event->spontaneous())
        return;
    m_shown = false;
    stopTasks();
}

// The texts are translated when they are set, so a change of language or locale needs a full
// render to replace them.
void RecordingDetailView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        render();
    QWidget::changeEvent(event);
}

void RecordingDetailView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeHeaderRow();
}

// Only observes: the event is passed on, so the content still handles its own layout request.
bool RecordingDetailView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        fitContentWidth();
    return QWidget::eventFilter(watched, event);
}

void RecordingDetailView::fitContentWidth()
{
    // The page asks its column for the width its content needs (a summary
    // button in a long language), so a narrow window takes it from the list
    // beside rather than cutting the content off on the right.
    const int needs = m_content->minimumSizeHint().width() + m_scroll->verticalScrollBar()->sizeHint().width()
        + 2 * m_scroll->frameWidth();
    // Set only when it differs, because a new minimum width sets off another round of layout.
    if (m_scroll->minimumWidth() != needs)
        m_scroll->setMinimumWidth(needs);
}

// Runs on each resize and at the end of a render, as the result depends on the page's width and on
// how wide the current texts and buttons are.
void RecordingDetailView::arrangeHeaderRow()
{
    // Side by side while the title keeps a reasonable width beside the
    // narrowest actions; stacked otherwise.
    const int available = width() - 32;
    const int titleNeeds = std::max(240, m_titleBlock->minimumSizeHint().width());
    const int actionsNeed = m_actions->minimumSizeHint().width();
    // With a page 800 wide, 768 is available; a title needing 240 and actions needing 500 take
    // 752, so they stay side by side. At 780 only 748 is available and the row stacks.
    const bool sideBySide = titleNeeds + 12 + actionsNeed <= available;
    // The row asks for no more than the stacked arrangement needs: the
    // side-by-side one would keep the window from narrowing to where the
    // row stacks (a small screen).
    const QMargins margins = m_headerLayout->contentsMargins();
    m_headerRow->setMinimumWidth(
        std::max(m_titleBlock->minimumSizeHint().width(), actionsNeed) + margins.left() + margins.right());
    const auto direction = sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Direction, spacing and alignment change together, and only when the direction flips, so an
    // ordinary resize leaves the layout untouched.
    if (m_headerLayout->direction() != direction) {
        m_headerLayout->setDirection(direction);
        m_headerLayout->setSpacing(sideBySide ? design::space::l : design::space::m);
        m_headerLayout->setAlignment(m_actions, sideBySide ? Qt::AlignTop | Qt::AlignRight : Qt::AlignLeft);
    }
}

// Brings every widget in line with the view model and the page's own flags, and may be called at
// any time. A detail takes precedence: with one, loading goes unseen and an error is only a
// banner. Without one, the order is loading, then the error page, then not found. On a shown page
// it ends by restarting the polling if the refresh key has changed.
void RecordingDetailView::render()
{
    const auto& detail = m_viewModel->recordingDetail();
    //: Recording page: shown while the recording loads
    m_loading->setText(LibraryTr::tr("Loading..."));
    if (m_viewModel->isLoading() && !detail) {
        m_states->setCurrentWidget(m_loading);
    } else if (detail) {
        m_states->setCurrentWidget(m_root);
        const auto& error = m_viewModel->error();
        // Switches the holder, whose margins have to vanish with the banner.
        m_banner->parentWidget()->setVisible(error.has_value());
        if (error)
            m_banner->setMessage(*error);
        renderHeader(*detail);
        RecordingDetailActionsBar::State state;
        state.trash = m_mode == Mode::trash;
        // The state points at the view model's detail and the page's folders instead of copying
        // them.
        state.detail = &*detail;
        state.folders = &m_folders;
        state.copiedSection = m_copiedSection;
        state.isSharing = m_isSharing;
        const QString id = QString::fromStdString(detail->id);
        // The view model's marks hold the id of the recording they concern, so a job for another
        // recording does not show here as busy or playing.
        state.creatingAudio = m_viewModel->generatingSummaryAudioRecordingId() == id;
        state.downloadingAudio = m_viewModel->downloadingSummaryAudioRecordingId() == id;
        state.playingAudio = m_viewModel->playingSummaryAudioRecordingId() == id;
        m_labelledActions->update(state);
        m_iconActions->update(state);
        // The container gets the width its preferred arrangement now asks
        // for (where there is room) before it picks.
        m_actions->updateGeometry();
        // Forces the layout to run now rather than on a later event, so refit() measures the width
        // that the updated bars lead to.
        m_headerLayout->invalidate();
        m_headerLayout->activate();
        m_actions->refit();
        m_content->render(*detail, *m_viewModel, m_copiedSection);
        // Comes after the title and the bars are filled, because their minimum widths decide
        // whether the row stacks.
        arrangeHeaderRow();
    } else if (m_viewModel->error()) {
        m_loadError->setTexts(
            LibraryTr::tr("Couldn’t Load Recording"), *m_viewModel->error(), LibraryTr::tr("Try Again"));
        m_states->setCurrentWidget(m_loadError);
    } else {
        m_notFound->setTitle(LibraryTr::tr("Recording Not Found"));
        m_notFound->setDescription(LibraryTr::tr("Unable to load this recording."));
        m_notFound->setIconName(QStringLiteral("doc.questionmark"));
        m_states->setCurrentWidget(m_notFound);
    }
    // Every change of the status or the summary job starts the polling anew.
    if (m_shown && refreshKey() != m_refreshKey)
        restartRefresh();
}

// Fills the header from the detail. The mode is checked along with the editing flag, so the field
// never shows for a recording in the trash.
void RecordingDetailView::renderHeader(const RecordingDetail& detail)
{
    const bool editing = m_isEditingTitle && m_mode == Mode::active;
    m_title->setVisible(!editing);
    m_titleEditor->setVisible(editing);
    //: Recording page: title of a recording that has none
    m_title->setTitleText(detail.title ? QString::fromStdString(*detail.title) : LibraryTr::tr("Untitled"));
    // The hint goes away in the trash, where a double click does nothing.
    m_title->setToolTip(m_mode == Mode::active ? LibraryTr::tr("Double-click to rename") : QString());
    //: Recording page: placeholder of the field that renames the recording
    m_titleEditor->setPlaceholderText(LibraryTr::tr("Title"));
    // The field is written only when it differs from the draft, so a render during typing leaves
    // it alone.
    if (m_titleEditor->text() != m_titleDraft)
        m_titleEditor->setText(m_titleDraft);
    m_date->setText(design::formatDate(recordingview::localDateTime(detail.createdAt), design::DateStyle::longStyle,
        design::DateStyle::shortStyle, m_env.language.current()));
    design::setTextTone(m_date, design::TextTone::secondary);
    const auto duration = RecordingDetailTexts::durationText(detail.durationSeconds);
    // A missing length, or one below a second, hides the label instead of showing "0:00".
    m_duration->setVisible(duration.has_value());
    m_duration->setText(duration.value_or(QString()));
    design::setTextTone(m_duration, design::TextTone::secondary);
}

// The draft is set before the render, which copies it into the field. Whatever an earlier,
// cancelled edit left behind is overwritten here.
void RecordingDetailView::beginTitleEditing(const std::optional<std::string>& currentTitle)
{
    m_titleDraft = currentTitle ? QString::fromStdString(*currentTitle) : QString();
    m_isEditingTitle = true;
    render();
    // The field takes the focus once it is on screen.
    QTimer::singleShot(0, m_titleEditor, [editor = m_titleEditor] {
        // With everything selected, the first key typed replaces the old title.
        editor->setFocus(Qt::OtherFocusReason);
        editor->selectAll();
    });
}

// Ends the edit and renames only if there is something to rename. With the title "Standup", a
// draft of " Standup " is trimmed to the same text and sends nothing; an empty draft also just
// closes the field and keeps the old title.
void RecordingDetailView::commitTitleEdit(const std::optional<std::string>& currentTitle)
{
    const QString trimmed = m_titleDraft.trimmed();
    const QString current = currentTitle ? QString::fromStdString(*currentTitle) : QString();
    // Closed first: the focus the field then loses commits nothing more.
    m_isEditingTitle = false;
    if (!trimmed.isEmpty() && trimmed != current)
        startDetached(runRename(trimmed));
    render();
}

// Leaves the draft as it is: nothing commits it while the flag is off, and the next edit begins
// with a fresh one.
void RecordingDetailView::cancelTitleEdit()
{
    m_isEditingTitle = false;
    render();
}

// The title is taken by value, so it lives in the coroutine while the caller's string goes away.
// The lifetime mark is taken before the wait, as the page may be destroyed during it; the signal
// goes out only for a rename that succeeded.
QCoro::Task<void> RecordingDetailView::runRename(QString title)
{
    auto alive = m_lifetime.alive();
    const bool renamedOk = co_await m_viewModel->renameRecording(std::move(title), &m_env.client);
    if (alive && renamedOk)
        Q_EMIT renamed();
}

QCoro::Task<void> RecordingDetailView::runDelete()
{
    auto alive = m_lifetime.alive();
    // Fixed before the question is asked, so the deletion and the notice match what the user
    // confirmed even if the page changes mode meanwhile.
    const bool permanently = m_mode == Mode::trash;
    const bool confirmed = co_await m_env.presenter.confirmDelete(this, permanently);
    // The page can go away while the confirmation is open, so its members are not touched until
    // this check has passed.
    if (!alive || !confirmed)
        co_return;
    const bool done = co_await m_viewModel->deleteRecording(&m_env.client, permanently);
    if (!alive || !done)
        co_return;
    Q_EMIT actionNotice(permanently ? deletedNotice(1) : movedToTrashNotice(1));
    Q_EMIT deleted();
}

// The folder is held by value across the wait, and the signal reports the same one that was asked
// for. No folder is passed on as none.
QCoro::Task<void> RecordingDetailView::runMove(std::optional<QString> folderId)
{
    auto alive = m_lifetime.alive();
    const bool moved = co_await m_viewModel->moveToFolder(folderId, &m_env.client);
    if (alive && moved)
        Q_EMIT movedToFolder(folderId);
}

QCoro::Task<void> RecordingDetailView::runRestore()
{
    auto alive = m_lifetime.alive();
    const bool restoredOk = co_await m_viewModel->restoreRecording(&m_env.client);
    // A failed restore sends neither the notice nor the signal, so listeners keep the recording
    // where it is.
    if (!alive || !restoredOk)
        co_return;
    Q_EMIT actionNotice(restoredNotice(1));
    Q_EMIT restored();
}

void RecordingDetailView::copyToPasteboard(const QString& text, const QString& section)
{
    m_env.presenter.copyText(text);
    markCopied(section);
}

// Marks one section at a time and clears the mark later. Copying "a" and then "b" one second later
// replaces the mark: the timer for "a" fires at 1.5 seconds, finds "b" and leaves it, and the
// timer for "b" clears it at 2.5 seconds.
void RecordingDetailView::markCopied(const QString& section)
{
    m_copiedSection = section;
    auto alive = m_lifetime.alive();
    // The clock may fire after the page is gone, so the callback carries the lifetime mark and
    // tests it before reading any member.
    m_env.clock.scheduleAfter(kCopiedMarkDuration, [this, alive, section] {
        if (!alive || m_copiedSection != section)
            return;
        m_copiedSection.reset();
        render();
    });
    render();
}

// Fetches the text, asks for a file, then writes it. Each of the three is a wait during which the
// page can disappear, hence the check after each one. Cancelling the file choice ends quietly,
// while a failed fetch or write shows in the banner.
QCoro::Task<void> RecordingDetailView::exportRecording(QString format)
{
    if (!m_viewModel->recordingDetail())
        co_return;
    auto alive = m_lifetime.alive();
    // Copied out before the wait, because the view model may replace its detail while the export
    // is fetched.
    const QString id = QString::fromStdString(m_viewModel->recordingDetail()->id);
    const QString locale = RecordingDetailTexts::exportLocale(m_env.language);
    auto fetched = co_await captured(m_env.client.recordings().exportRecording(id, format, locale));
    if (!alive)
        co_return;
    if (fetched.failed()) {
        m_viewModel->setError(failureSentence(fetched.error(), UserFacingErrorContext::library));
        co_return;
    }
    const auto& shown = m_viewModel->recordingDetail();
    // The detail may be gone after the fetch; the name then falls back to "recording" with the
    // format's extension.
    const QString name = RecordingDetailTexts::exportFileName(shown ? shown->title : std::nullopt, format);
    const QString extension = RecordingDetailTexts::exportExtension(format);
    const std::optional<QString> path = co_await m_env.presenter.chooseExportFile(this, name, extension);
    if (!alive || !path)
        co_return;
    const QByteArray bytes = fetched.value().toUtf8();
    const QString& target = *path;
    // Writing happens on a worker thread, so a slow disk does not freeze the interface. The path
    // and the bytes are captured by value and the page is not, so the write can finish even if the
    // page is destroyed meanwhile.
    QFuture<bool> writing = QtConcurrent::run([target, bytes] { return writeAtomically(target, bytes); });
    const bool written = co_await writing;
    if (!alive)
        co_return;
    if (written)
        co_return; // the file is where the user put it: nothing more to say
    // The failed write is wrapped as an exception so that it gets its sentence in the same way as
    // a failed fetch.
    m_viewModel->setError(
        failureSentence(std::make_exception_ptr(ExportWriteError()), UserFacingErrorContext::library));
}

// Creates a link, copies it at once and then opens the menu for it, so the link is already on the
// clipboard if the user closes the menu.
QCoro::Task<void> RecordingDetailView::createShareLink()
{
    if (!m_viewModel->recordingDetail())
        co_return;
    auto alive = m_lifetime.alive();
    const QString id = QString::fromStdString(m_viewModel->recordingDetail()->id);
    // The flag belongs to the page, not the view model, so it needs its own render to reach the
    // bars. Both ways out that still have a page clear it again.
    m_isSharing = true;
    render();
    auto shared = co_await captured(m_env.client.recordings().shareRecording(id));
    if (!alive)
        co_return;
    m_isSharing = false;
    if (shared.failed()) {
        m_viewModel->setError(failureSentence(shared.error(), UserFacingErrorContext::library));
        render();
        co_return;
    }
    const QUrl link = shared.value().url.toQUrl();
    // The fully encoded form has spaces and special characters percent-encoded, so the copied text
    // can be pasted as one unbroken address.
    m_env.presenter.copyText(link.toString(QUrl::FullyEncoded));
    m_pendingSharePayload = SharePickerPayload { QUuid::createUuid(), link };
    // The menu opens on the next turn, at the share button on screen (the
    // page's middle when neither bar shows one).
    QTimer::singleShot(0, this, [this] {
        // The payload is taken by the first callback to run. If a second share replaced it before
        // then, that callback shows the newer link and the other finds nothing, so one menu opens.
        if (!m_pendingSharePayload)
            return;
        // Copied before the reset, which destroys the payload holding it.
        const QUrl url = m_pendingSharePayload->url;
        m_pendingSharePayload.reset();
        m_env.presenter.showShareMenu(shareAnchor(), url);
    });
    // This also renders, which is how the cleared sharing flag reaches the bars after a success.
    markCopied(QStringLiteral("share-link"));
}

// isVisible() is true only if every parent is visible too, so a button in a bar that is not on
// screen is passed over.
QWidget* RecordingDetailView::shareAnchor() const
{
    for (RecordingDetailActionsBar* bar : { m_labelledActions, m_iconActions }) {
        if (bar && bar->shareButton() && bar->shareButton()->isVisible())
            return bar->shareButton();
    }
    return m_scroll->viewport();
}

} // namespace vell

#include "moc_RecordingDetailView.cpp"
