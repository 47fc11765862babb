/*
 * Shows the inbox page: a column with header, kind filter, messages and rows, and beside it either
 * the selected entry's page or a panel for adding something new. The owner's inputs and the user's
 * actions go to the view model, whose change signal leads back to render(), which sets the widgets
 * from the model, the inputs and the selection. Slow work runs in detached coroutines, and those
 * that touch the view after a wait check a lifetime token first. The constructor makes the model
 * before the widgets, since building them already reads it.
 */
#include "Inbox/InboxView.h"

#include "Core/Detached.h"
#include "Design/DesignSystem.h"
#include "Design/DownScrollArea.h"
#include "Design/TabOrder.h"
#include "Design/VellComponents.h"
#include "Foundation/Text/LanguageManager.h"
#include "Inbox/InboxCreateAction.h"
#include "Inbox/InboxEmptyState.h"
#include "Inbox/InboxPasteComposer.h"
#include "Inbox/InboxPresenter.h"
#include "Inbox/InboxRowsTable.h"
#include "Inbox/InboxText.h"
#include "Inbox/InboxTr.h"
#include "Inbox/InboxUploadStatusRow.h"
#include "Inbox/InboxViewModel.h"
#include "Inbox/InboxWidgets.h"
#include "Inbox/InlineMessageRow.h"
#include "UI/StyleRole.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

namespace vell {

namespace {

// The list column keeps one width whatever the detail beside it shows: the
// width its Part calls ideal where the window has room for it beside the
// detail's least, and what is left beside that least otherwise (never below
// its own least). The detail asks for no more than its least, which is never
// below kDetailPaneMinimum, so that what it shows never moves the column.
constexpr int kListColumnIdealWidth = 430;
constexpr int kDetailPaneMinimum = 404;

// Gives the column a fixed preferred width, whatever its rows and labels would ask for. In a wide
// window the layout gives the surplus to the detail pane, which has the stretch factor.
class InboxListColumn final : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return { kListColumnIdealWidth, QWidget::sizeHint().height() }; }
};

// The preferred width equals the minimum, so in a tight window the list column is the part that
// gives way. With a detail whose own minimum is below 404, a window of 800 px leaves 396 px less
// the divider for the list, and one of 1000 px lets the list have its full 430.
class InboxDetailPane final : public QWidget {
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override
    {
        const QSize least = QWidget::minimumSizeHint();
        return { std::max(least.width(), kDetailPaneMinimum), least.height() };
    }
    QSize sizeHint() const override { return { minimumSizeHint().width(), QWidget::sizeHint().height() }; }
};

// These names become the first half of the selection key, so two kinds must not share one. The
// empty result after the switch is reached just for a value outside the enumeration.
QString kindRaw(InboxSourceKind kind)
{
    switch (kind) {
    case InboxSourceKind::recording:
        return QStringLiteral("recording");
    case InboxSourceKind::item:
        return QStringLiteral("item");
    case InboxSourceKind::chat:
        return QStringLiteral("chat");
    }
    return {};
}

// The create panel's icon tile: the symbol on the accent at 10 %.
class IconTile final : public QLabel {
public:
    using QLabel::QLabel;
    // A plain field: setting it asks for no repaint. renderDetail() sets it just before the
    // pixmap, and the new pixmap brings the repaint.
    QColor fill;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        // The painter is closed before the base class draws the symbol, because QLabel opens its
        // own painter on this widget and two can't be active on it at once.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

InboxView::InboxView(Inputs inputs, Services services, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("mac-inbox-view"));
    setAcceptDrops(true);
    // The item page has its own set of services. Where the owner left its client or presenter
    // empty, it shares the ones of this view; one that was set is kept.
    if (!m_services.item.client)
        m_services.item.client = m_services.client;
    if (!m_services.item.presenter)
        m_services.item.presenter = m_services.presenter;
    m_model = new InboxViewModel(m_services.client, m_inputs.initialSourceKind, m_inputs.folderId, this);
    // A recording page's changes reload the list; a page that went away takes the selection with it.
    m_recordingPageEvents = new InboxRecordingPageEvents(this);
    // The selection goes before the reload starts, so the page of the recording that went away is
    // replaced at once and doesn't stay up while the list is fetched.
    const auto closeAndReload = [this] {
        setSelectedDetail(std::nullopt);
        startDetached(reloadAndNotify());
    };
    connect(m_recordingPageEvents, &InboxRecordingPageEvents::deleted, this, closeAndReload);
    connect(m_recordingPageEvents, &InboxRecordingPageEvents::restored, this, closeAndReload);
    connect(m_recordingPageEvents, &InboxRecordingPageEvents::movedToFolder, this,
        [this] { startDetached(reloadAndNotify()); });
    connect(
        m_recordingPageEvents, &InboxRecordingPageEvents::renamed, this, [this] { startDetached(reloadAndNotify()); });
    // What the open page fetched is newer than the list: its row says so at once.
    connect(m_recordingPageEvents, &InboxRecordingPageEvents::fetched, m_model, &InboxViewModel::followRecording);
    buildWidgets();
    connect(m_model, &InboxViewModel::changed, this, [this] {
        render();
        // The model also signals changes that leave the rows alone, such as a message or upload
        // progress, and these must not select the pending entry again. The new rows are remembered
        // before applyPendingDetail() runs, because that call renders and signals in turn.
        if (m_model->rows() != m_lastRows) {
            m_lastRows = m_model->rows();
            applyPendingDetail();
        }
    });
    // The widgets are built with empty texts, so both calls are needed: retranslate() fills the
    // fixed labels, and render() fills those that depend on state and builds the create panel.
    retranslate();
    render();
}

InboxView::~InboxView() = default;

// Names the selection as kind and id, for example "item:42", so a recording and a chat with the
// same id stay apart. The table takes it as its selected row ID, and renderDetail() compares it to
// see whether the open page still fits.
std::optional<QString> InboxView::selectionKey() const
{
    if (!m_selectedDetail)
        return std::nullopt;
    return kindRaw(m_selectedDetail->kind) + u':' + QString::fromStdString(m_selectedDetail->id);
}

// A phase counts as running while a file is prepared or sent. Once it is being processed a new
// action may start.
bool InboxView::canStartInboxAction() const
{
    return !m_model->isAdding() && !m_model->uploadPhase().isRunning();
}

void InboxView::buildWidgets()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* list = new InboxListColumn(this);
    m_listColumn = list;
    list->setObjectName(QStringLiteral("mac-inbox-list-column"));
    list->setMinimumWidth(340);
    list->setMaximumWidth(520);
    list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildListHeader(list, column);
    column->addWidget(new VellDivider(list));

    buildSourceFilter(list, column);
    column->addWidget(new VellDivider(list));

    m_errorRow = new InlineMessageRow(
        QStringLiteral("exclamationmark.triangle.fill"), QString(), design::TextTone::destructive, list);
    // Dismissing clears the message in the model and not just the row, since the next render()
    // would otherwise bring it back.
    connect(m_errorRow, &InlineMessageRow::dismissed, this, [this] { m_model->setErrorMessage(std::nullopt); });
    m_errorRow->setObjectName(QStringLiteral("mac-inbox-error-row"));
    column->addWidget(m_errorRow);
    m_statusRow
        = new InlineMessageRow(QStringLiteral("checkmark.circle.fill"), QString(), design::TextTone::positive, list);
    connect(m_statusRow, &InlineMessageRow::dismissed, this, [this] { m_model->setStatusMessage(std::nullopt); });
    m_statusRow->setObjectName(QStringLiteral("mac-inbox-status-row"));
    column->addWidget(m_statusRow);

    // Four pages share this area and render() picks one of them: loading, empty, no list because
    // it failed, or the table.
    m_listArea = new QStackedWidget(list);
    m_loading = makeInboxLoadingView(QStringLiteral("mac-inbox-loading"), m_listArea);
    m_listArea->addWidget(m_loading);
    m_empty = new InboxEmptyState(m_model->sourceKind(), m_listArea);
    connect(m_empty, &InboxEmptyState::recordRequested, this, &InboxView::startRecordingRequested);
    connect(m_empty, &InboxEmptyState::uploadRequested, this, &InboxView::uploadAction);
    connect(m_empty, &InboxEmptyState::pasteRequested, this, &InboxView::openPasteComposer);
    connect(m_empty, &InboxEmptyState::chatRequested, this, [this] { startDetached(askAction()); });
    m_listArea->addWidget(m_empty);
    // A blank page. The error row above the area carries the explanation.
    m_unavailable = new QWidget(m_listArea);
    m_unavailable->setObjectName(QStringLiteral("mac-inbox-unavailable"));
    m_listArea->addWidget(m_unavailable);
    m_table = new InboxRowsTable(m_listArea);
    connect(m_table, &InboxRowsTable::rowSelected, this, &InboxView::selectRow);
    connect(m_table, &InboxRowsTable::loadMoreRequested, this, [this] { startDetached(m_model->loadMore()); });
    m_listArea->addWidget(m_table);
    column->addWidget(m_listArea, 1);
    row->addWidget(list);

    row->addWidget(new VellDivider(this, Qt::Vertical));

    auto* pane = new InboxDetailPane(this);
    pane->setObjectName(QStringLiteral("mac-inbox-detail-pane"));
    m_detailPane = pane;
    m_detailLayout = new QVBoxLayout(pane);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 against the column's 0 sends surplus width to the pane.
    row->addWidget(pane, 1);
}

void InboxView::buildListHeader(QWidget* list, QVBoxLayout* column)
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(design::space::l, design::space::l, design::space::l, design::space::l);
    header->setSpacing(design::space::s);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(design::space::xxs);
    m_title = new QLabel(list);
    m_title->setObjectName(QStringLiteral("mac-inbox-title"));
    m_title->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_title, design::TextStyle::title2);
    titles->addWidget(m_title);
    m_subtitle = new QLabel(list);
    m_subtitle->setObjectName(QStringLiteral("mac-inbox-subtitle"));
    design::setTextStyle(m_subtitle, design::TextStyle::label);
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_createMenu = new QToolButton(list);
    m_createMenu->setObjectName(QStringLiteral("mac-inbox-create-menu"));
    m_createMenu->setAutoRaise(true);
    m_createMenu->setFixedSize(30, 30);
    m_createMenu->setPopupMode(QToolButton::InstantPopup);
    m_createMenu->setIcon(inboxIcon(QStringLiteral("plus")));
    if (m_createMenu->icon().isNull())
        m_createMenu->setText(QStringLiteral("+"));
    auto* menu = new QMenu(m_createMenu);
    // The order matters: the connections below and the labels in retranslate() find these actions
    // by position. A new entry needs its place in each of them.
    const std::pair<const char*, const char*> items[] = { { "menu-record", "waveform" },
        { "menu-upload", "square.and.arrow.down" }, { "menu-paste", "link" }, { "menu-ask", "sparkles" } };
    for (const auto& [name, symbol] : items) {
        QAction* action = menu->addAction(inboxIcon(QString::fromLatin1(symbol)), QString());
        action->setObjectName(QStringLiteral("mac-inbox-") + QLatin1String(name));
    }
    const QList<QAction*> actions = menu->actions();
    // setSelectedDetail() renders while the old create mode is still set, so the mode is cleared
    // afterwards and a second render() closes a paste composer that was open.
    connect(actions[0], &QAction::triggered, this, [this] {
        setSelectedDetail(std::nullopt);
        m_activeCreateMode.reset();
        Q_EMIT startRecordingRequested();
        render();
    });
    connect(actions[1], &QAction::triggered, this, [this] { uploadAction(); });
    connect(actions[2], &QAction::triggered, this, [this] { openPasteComposer(); });
    connect(actions[3], &QAction::triggered, this, [this] { startDetached(askAction()); });
    m_createMenu->setMenu(menu);
    header->addWidget(m_createMenu, 0, Qt::AlignVCenter);
    column->addLayout(header);
}

void InboxView::buildSourceFilter(QWidget* list, QVBoxLayout* column)
{
    // The segments stand in one group, which carries the filter's label.
    auto* filter = new QWidget(list);
    filter->setObjectName(QStringLiteral("mac-inbox-source-filter"));
    auto* filterRow = new QHBoxLayout(filter);
    filterRow->setContentsMargins(design::space::l, design::space::m, design::space::l, design::space::m);
    filterRow->setSpacing(0);
    m_filter = new QButtonGroup(this);
    m_filter->setExclusive(true);
    // The position in this list is the button's id in the group. render() maps the model's kind
    // back to the same numbers, 0 for no filter and then 1, 2 and 3, and retranslate() labels the
    // segments in this order.
    const std::optional<InboxSourceKind> kinds[]
        = { std::nullopt, InboxSourceKind::recording, InboxSourceKind::item, InboxSourceKind::chat };
    const char* names[] = { "all", "recording", "item", "chat" };
    for (int i = 0; i < 4; ++i) {
        auto* segment = new QPushButton(filter);
        segment->setObjectName(QStringLiteral("mac-inbox-source-") + QLatin1String(names[i]));
        segment->setCheckable(true);
        design::setTextStyle(segment, design::compactControlTextStyle);
        ui::setStyleRole(segment, QStringLiteral("segment"));
        m_filter->addButton(segment, i);
        // Each segment starts from its own label's width and shares the rest,
        // so a long label (the Russian "Materials") keeps its room in a narrow column.
        filterRow->addWidget(segment);
        m_segments.push_back(segment);
        const std::optional<InboxSourceKind> kind = kinds[i];
        // Listens to the click and not to the checked state: render() checks a segment itself, and
        // that must not start another selection.
        connect(segment, &QPushButton::clicked, this, [this, kind] { startDetached(selectSourceKind(kind)); });
    }
    column->addWidget(filter);
}

// Builds the panel for adding entries, without most of its texts. renderDetail() calls this the
// first time nothing is selected, keeps the result for later, and fills in titles, tile texts and
// accent on each render while the panel is in use.
QWidget* InboxView::buildCreatePanel(QWidget* parent)
{
    // The panel wraps its texts to the pane's width: it only ever scrolls
    // down, and keeps room for its two columns of tiles. Made where it is
    // shown, so that nothing in it is styled twice by a change of parent.
    auto* scroll = new DownScrollArea(parent);
    scroll->setObjectName(QStringLiteral("mac-inbox-create-panel"));
    scroll->setFrameShape(QFrame::NoFrame);
    auto* frame = new QWidget(scroll->viewport());
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* centring = new QHBoxLayout;
    auto* content = new QWidget(frame);
    content->setMaximumWidth(720);
    centring->addStretch(1);
    // The content takes nearly the full width until it reaches its maximum, then the two side
    // stretches share the rest. A pane of 510 px gives it 500 with 5 on each side, and one of 1000
    // px gives it 720 with 140 on each side.
    centring->addWidget(content, 100);
    centring->addStretch(1);
    rows->addStretch(1);
    rows->addLayout(centring);
    rows->addStretch(1);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(design::space::xl, design::space::xl, design::space::xl, design::space::xl);
    column->setSpacing(design::space::l);

    auto* top = new QHBoxLayout;
    top->setSpacing(design::space::m);
    auto* tile = new IconTile(content);
    tile->setFixedSize(42, 42);
    tile->setAlignment(Qt::AlignCenter);
    m_createIcon = tile;
    top->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::space::xxs);
    m_createTitle = new QLabel(content);
    design::setTextStyle(m_createTitle, design::TextStyle::title2);
    m_createTitle->setWordWrap(true);
    texts->addWidget(m_createTitle);
    m_createSubtitle = new QLabel(content);
    design::setTextStyle(m_createSubtitle, design::TextStyle::callout);
    m_createSubtitle->setWordWrap(true);
    texts->addWidget(m_createSubtitle);
    top->addLayout(texts, 1);
    column->addLayout(top);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(design::space::s);
    grid->setVerticalSpacing(design::space::s);
    // renderDetail() pairs the tiles with their texts by position, so the list has to hold exactly
    // the tiles made below, in that order.
    m_tiles.clear();
    const std::pair<const char*, std::function<void()>> tiles[] = {
        { "waveform",
            [this] {
                // Unlike the menu's entry, the tile has no selection to clear, since the panel
                // shows just while nothing is selected.
                m_activeCreateMode.reset();
                Q_EMIT startRecordingRequested();
                render();
            } },
        { "square.and.arrow.down", [this] { uploadAction(); } },
        { "link",
            [this] {
                m_activeCreateMode = InboxCreateMode::paste;
                render();
            } },
        { "sparkles", [this] { startDetached(askAction()); } },
    };
    const char* names[] = { "record", "upload", "paste", "ask" };
    const QColor colours[] = { QColor(), design::green(), design::blue(), design::orange() };
    // Fills the grid two to a row: tile 2, the paste tile, lands in row 2 / 2 = 1 and column 2 % 2
    // = 0. The first colour in the list is an empty placeholder, because tile 0 takes the accent
    // in effect.
    for (int i = 0; i < 4; ++i) {
        auto* action = new InboxCreateAction(
            QString::fromLatin1(tiles[i].first), i == 0 ? inboxAccentColor(palette()) : colours[i], content);
        connect(action, &QPushButton::clicked, this, tiles[i].second);
        action->setObjectName(QStringLiteral("mac-inbox-tile-") + QLatin1String(names[i]));
        grid->addWidget(action, i / 2, i % 2);
        m_tiles.push_back(action);
    }
    column->addLayout(grid);
    m_uploadStatus = new InboxUploadStatusRow(content);
    column->addWidget(m_uploadStatus);
    m_composer = new InboxPasteComposer(content);
    // Hidden until the paste mode opens it, from the first layout on: the
    // window's first size is taken without it.
    m_composer->hide();
    // The draft lives in the model, so it outlasts a closed composer and is there for
    // submitPaste() to send.
    connect(m_composer, &InboxPasteComposer::draftChanged, this,
        [this](const QString& draft) { m_model->setDraft(draft); });
    connect(m_composer, &InboxPasteComposer::submitted, this, [this] { startDetached(submitPaste()); });
    column->addWidget(m_composer);
    column->addStretch(1);
    scroll->setWidget(frame);
    return scroll;
}

// Sets the labels that don't depend on the model's state. It runs at construction, when the create
// panel is first built and when the language changes; the remaining texts are set by render(),
// which has to follow it after a change of language.
void InboxView::retranslate()
{
    m_createMenu->setToolTip(InboxTr::tr("Add to Inbox"));
    m_createMenu->setAccessibleName(InboxTr::tr("New inbox item"));
    const char* menuKeys[] = { QT_TRANSLATE_NOOP("Inbox", "Record Now"), QT_TRANSLATE_NOOP("Inbox", "Upload File"),
        QT_TRANSLATE_NOOP("Inbox", "Paste Link or Text"), QT_TRANSLATE_NOOP("Inbox", "Ask Vell") };
    const QList<QAction*> actions = m_createMenu->menu()->actions();
    for (int i = 0; i < 4; ++i)
        actions[i]->setText(inboxText(menuKeys[i]));
    //: Inbox: filter segment that shows every kind of entry
    const QString segmentTexts[]
        = { InboxTr::tr("All"), /*: Inbox: filter segment that shows recordings only */ InboxTr::tr("Recordings"),
              /*: Inbox: filter segment that shows added texts and links only */ InboxTr::tr("Materials"),
              InboxTr::tr("Ask Vell", "the filter of assistant threads") };
    for (int i = 0; i < 4; ++i) {
        QPushButton* segment = m_segments[static_cast<std::size_t>(i)];
        // The text goes in before the width is measured from it. A label 60 px wide then gets a
        // minimum of 60 + 2 * 5 + 2 = 72 px.
        segment->setText(segmentTexts[i]);
        // No wider than its label needs with the sheet's padding and edge (a
        // push button's own minimum is a fixed 80 px), so four fit a narrow
        // column without cutting one.
        segment->setMinimumWidth(segment->fontMetrics().horizontalAdvance(segment->text()) + 2 * (4 + 1) + 2);
    }
    //: Inbox: accessible name of the filter by kind of entry
    m_segments.front()->parentWidget()->setAccessibleName(InboxTr::tr("Source"));
    m_empty->retranslate();
    // Before the first render() there is no create panel and so no composer. renderDetail() calls
    // retranslate() again once it has built them.
    if (m_composer)
        m_composer->retranslate();
}

// Brings the whole page in line with the model, the inputs and the selection. It can be called at
// any time after construction and as often as needed: an open detail page is kept as long as the
// selection key stays the same.
void InboxView::render()
{
    // Header.
    const Folder* folder = nullptr;
    // A folder id that isn't in the folder list leaves the pointer null, and the header falls back
    // to the general inbox title. The empty state below still counts as being in a folder, as it
    // goes by the id alone.
    if (m_inputs.folderId) {
        for (const Folder& candidate : m_inputs.folders) {
            if (QString::fromStdString(candidate.id) == *m_inputs.folderId) {
                folder = &candidate;
                break;
            }
        }
    }
    //: Inbox: page title (the list of everything recorded or added)
    m_title->setText(folder ? QString::fromStdString(folder->name) : InboxTr::tr("Inbox"));
    m_subtitle->setText(folder ? InboxTr::tr("Recordings, materials, and Vell agent threads in this folder")
                               : InboxTr::tr("Recordings, materials, and Vell agent threads in one place"));
    design::setTextTone(m_subtitle, design::TextTone::secondary);

    // Filter.
    const std::optional<InboxSourceKind>& kind = m_model->sourceKind();
    const int segment
        = !kind ? 0 : (*kind == InboxSourceKind::recording ? 1 : (*kind == InboxSourceKind::item ? 2 : 3));
    // The group is exclusive, so checking this segment releases the one that was checked before.
    // It also puts the filter back on the model's kind if a click had moved it elsewhere.
    m_filter->button(segment)->setChecked(true);

    // Messages.
    m_errorRow->setVisible(m_model->errorMessage().has_value());
    m_errorRow->setMessage(m_model->errorMessage().value_or(QString()));
    m_statusRow->setVisible(m_model->statusMessage().has_value());
    m_statusRow->setMessage(m_model->statusMessage().value_or(QString()));

    // List.
    if (m_model->isLoading()) {
        // Loading comes first, so rows from before are covered while a list is being fetched. A
        // failure takes the page just when there are no rows; with rows present the table stays
        // and the error row shows above it.
        m_listArea->setCurrentWidget(m_loading);
    } else if (m_model->rows().empty() && m_model->listFailed()) {
        // The error row above says why there is no list.
        m_listArea->setCurrentWidget(m_unavailable);
    } else if (m_model->rows().empty()) {
        m_empty->setSourceKind(kind);
        m_empty->setInFolder(m_inputs.folderId.has_value());
        m_listArea->setCurrentWidget(m_empty);
    } else {
        // The values follow the field order of the table's inputs. A next cursor in the model is
        // what tells the table that more rows can be asked for.
        InboxRowsTable::Inputs table { m_model->rows(), LanguageManager::shared().current(), selectionKey(),
            m_model->nextCursor().has_value(), m_model->isLoadingMore() };
        m_listArea->setCurrentWidget(m_table);
        m_table->update(std::move(table));
    }
    renderDetail();
    Q_EMIT rendered();
}

// Switches the right pane when the selection has changed, then refreshes the create panel if that
// is what shows. The create panel is hidden and reused, while an entry's page is made anew on each
// selection and thrown away afterwards.
void InboxView::renderDetail()
{
    const std::optional<QString> key = selectionKey();
    // With the same key the open page is left alone, so renders caused by progress or messages
    // don't reset what the user is doing in it. The second condition serves the first render: both
    // keys are empty and therefore equal, yet the panel still has to be built.
    if (key != m_detailKey || (!key && !m_createPanel)) {
        if (m_detailWidget) {
            m_detailLayout->removeWidget(m_detailWidget);
            m_detailWidget->hide();
            // Deleted later and not at once, because this can run inside a signal from that very
            // page, such as the item page reporting its own deletion.
            m_detailWidget->deleteLater();
        }
        m_detailWidget = nullptr;
        // Stored before the new page is made, so a render() set off while making it finds the key
        // already matching and doesn't build a second page.
        m_detailKey = key;
        if (!key) {
            if (!m_createPanel) {
                m_createPanel = buildCreatePanel(m_detailLayout->parentWidget());
                // The composer inside the new panel did not exist when the labels were last set.
                retranslate();
            }
            m_detailLayout->addWidget(m_createPanel);
            m_createPanel->show();
        } else {
            if (m_createPanel)
                m_createPanel->hide();
            QWidget* parent = m_detailLayout->parentWidget();
            const QString id = QString::fromStdString(m_selectedDetail->id);
            QWidget* detail = nullptr;
            switch (m_selectedDetail->kind) {
            case InboxSourceKind::recording: {
                // The page makers are optional. Without one the pane gets a blank widget below, so
                // the selection still has a page that can be shown and replaced.
                if (m_services.makeRecordingPage)
                    detail = m_services.makeRecordingPage(id, m_inputs.folders, *m_recordingPageEvents, parent);
                break;
            }
            case InboxSourceKind::item: {
                auto* item = new InboxItemDetail(id, m_services.item, parent);
                // The page reports the deletion of its entry. Clearing the selection removes the
                // page, and the reload then takes the row out of the list.
                connect(item, &InboxItemDetail::deleted, this, [this] {
                    setSelectedDetail(std::nullopt);
                    startDetached(reloadAndNotify());
                });
                detail = item;
                break;
            }
            case InboxSourceKind::chat:
                if (m_services.makeChatPage)
                    detail = m_services.makeChatPage(id, m_inputs.recordings, parent);
                break;
            }
            if (!detail)
                detail = new QWidget(parent);
            detail->setProperty("inboxSelectionKey", *key);
            m_detailWidget = detail;
            m_detailLayout->addWidget(detail);
            detail->show();
            // Made after the list, the detail is still read after it.
            design::followColumnOrder({ m_listColumn, m_detailPane });
        }
    }
    if (!key && m_createPanel) {
        const QColor accent = inboxAccentColor(palette());
        m_createTitle->setText(InboxTr::tr("Add to Inbox"));
        m_createSubtitle->setText(InboxTr::tr("Record, upload a file, paste a link or text, or ask Vell to work."));
        design::setTextTone(m_createSubtitle, design::TextTone::secondary);
        // An alpha of 26 out of 255 is the 10 % of the tile's background.
        static_cast<IconTile*>(m_createIcon)->fill = QColor(accent.red(), accent.green(), accent.blue(), 26);
        m_createIcon->setPixmap(tintedInboxIcon(QStringLiteral("tray.full"), accent, 24));
        // One pair of title and subtitle for each tile, in the order buildCreatePanel() adds them.
        // The loop below runs over the tiles, so a fifth tile without a fifth pair would read past
        // the end.
        const char* tileKeys[][2] = { { QT_TRANSLATE_NOOP("Inbox", "Record"),
                                          QT_TRANSLATE_NOOP("Inbox", "Microphone and system audio") },
            { QT_TRANSLATE_NOOP("Inbox", "Upload File"), QT_TRANSLATE_NOOP("Inbox", "Audio, video, PDF, DOCX, TXT") },
            //: Inbox: tile that adds a pasted link or text (a verb)
            { QT_TRANSLATE_NOOP("Inbox", "Paste"), QT_TRANSLATE_NOOP("Inbox", "Link, note, or long text") },
            { QT_TRANSLATE_NOOP("Inbox", "Ask Vell"), QT_TRANSLATE_NOOP("Inbox", "Search, remember, plan, or act") } };
        for (std::size_t i = 0; i < m_tiles.size(); ++i)
            m_tiles[i]->setTexts(inboxText(tileKeys[i][0]), inboxText(tileKeys[i][1]));
        // Set on each render, since the accent can change after the tile was made. The other three
        // keep the colours they were built with.
        m_tiles.front()->setAccent(accent);
        const InboxUploadPhase& phase = m_model->uploadPhase();
        // Idle and selected phases have no message, and the status line is hidden for them.
        if (const auto message = phase.message()) {
            m_uploadStatus->setState(*message, phase.isRunning(), phase.kind() == InboxUploadPhase::Kind::failed);
            std::optional<QString> progress;
            // A total of zero gives no text, so the line never reads "0 of 0". An empty progress
            // is still passed on below, which removes the text of an earlier upload.
            if (const auto& sent = m_model->uploadProgress(); sent && sent->total > 0) {
                const QLocale locale = LanguageManager::shared().locale();
                progress = InboxTr::tr("%1 of %2 sent")
                               .arg(locale.formattedDataSize(sent->sent), locale.formattedDataSize(sent->total));
            }
            m_uploadStatus->setProgress(progress);
            m_uploadStatus->show();
        } else {
            m_uploadStatus->hide();
        }
        const bool pasting = m_activeCreateMode == InboxCreateMode::paste;
        m_composer->setVisible(pasting);
        if (pasting) {
            const QString& draft = m_model->draft();
            // The button's wording follows the draft as it stands at this render: a draft that
            // begins like a web address offers to save a link, anything else a text.
            m_composer->setInputs(
                draft, m_model->isAdding(), looksLikeLink(draft) ? InboxTr::tr("Save Link") : InboxTr::tr("Save Text"));
        }
    }
}

// Changes the selection and renders at once. None closes the open page and brings the create panel
// back. Code that also changes the create mode either does so first or renders again afterwards.
void InboxView::setSelectedDetail(std::optional<InboxDetailRef> detail)
{
    // Opened from the create panel (Ask Vell, a paste) or the "+" menu, whose
    // button has the focus back once the menu closes, the keyboard goes on
    // into what it opened; opened from the list, it stays on the list.
    const QWidget* focus = QApplication::focusWidget();
    // Looked up before render(), which hides the create panel and would move the focus away from
    // it.
    const bool fromPanel = focus && ((m_createPanel && m_createPanel->isAncestorOf(focus)) || focus == m_createMenu);
    m_selectedDetail = std::move(detail);
    render();
    if (fromPanel && m_detailWidget) {
        // Waits for the next turn of the event loop, when the new page has been shown. The timer
        // is bound to the page and dies with it, and the visibility test covers a page already
        // replaced but not yet deleted.
        QTimer::singleShot(0, m_detailWidget, [opened = QPointer<QWidget>(m_detailWidget)] {
            if (opened && opened->isVisible())
                design::focusFirstControl(opened);
        });
    }
}

// Opens the entry the owner asked for, even when the loaded rows don't contain it, as it may lie
// on a later page or outside the filter. The request stays in the inputs: the signal tells the
// owner to withdraw it, and until setInputs() comes without it, each change of the rows selects
// the entry again.
void InboxView::applyPendingDetail()
{
    if (!m_inputs.pendingDetail)
        return;
    const InboxDetailRef& pending = *m_inputs.pendingDetail;
    std::optional<InboxDetailRef> chosen = pending;
    for (const InboxRow& row : m_model->rows()) {
        if (row.detail == pending) {
            chosen = row.detail;
            break;
        }
    }
    setSelectedDetail(std::move(chosen));
    Q_EMIT pendingDetailConsumed();
}

// Takes the owner's new state and does no more than the differences call for. The comparisons need
// the old inputs, so they all come before the move; after it, the parameter must not be read.
void InboxView::setInputs(Inputs inputs)
{
    const bool kindChanged = inputs.initialSourceKind != m_inputs.initialSourceKind;
    const bool folderChanged = inputs.folderId != m_inputs.folderId;
    const bool pendingChanged = inputs.pendingDetail != m_inputs.pendingDetail;
    // The library changed under the page (an imported file, a recording
    // finished elsewhere, one uploaded and ready now): the inbox lists
    // recordings too, so it reloads when what its rows show of them changes.
    const auto shown = [](const std::vector<Recording>& recordings) {
        // Just these four fields count. A recording that differs in something else, or an input
        // that repeats the same library, causes no reload, while a change of order does.
        std::vector<std::tuple<std::string, RecordingStatus, std::optional<std::string>, std::optional<std::int64_t>>>
            all;
        all.reserve(recordings.size());
        for (const Recording& recording : recordings)
            all.emplace_back(recording.id, recording.status, recording.title, recording.durationSeconds);
        return all;
    };
    const bool libraryChanged = shown(inputs.recordings) != shown(m_inputs.recordings);
    // Compares ids and names in order, so creating, deleting, renaming or moving a folder in the
    // list is noticed.
    const auto folderList = [](const std::vector<Folder>& folders) {
        std::vector<std::pair<std::string, std::string>> all;
        all.reserve(folders.size());
        for (const Folder& folder : folders)
            all.emplace_back(folder.id, folder.name);
        return all;
    };
    const bool foldersChanged = folderList(inputs.folders) != folderList(m_inputs.folders);
    m_inputs = std::move(inputs);
    // An open recording offers the folders as they are now (one created
    // since it opened is a place to move it to).
    if (foldersChanged && m_detailWidget && m_selectedDetail && m_selectedDetail->kind == InboxSourceKind::recording
        && m_services.updateRecordingPage)
        m_services.updateRecordingPage(m_detailWidget, m_inputs.folders);
    // Another folder's list: what was open belongs to the old one.
    if (folderChanged)
        m_selectedDetail.reset();
    // Configuring covers the change of kind or folder and takes precedence, so a library that
    // changed in the same step doesn't start a second request here.
    if (kindChanged || folderChanged)
        startDetached(m_model->configure(m_inputs.initialSourceKind, m_inputs.folderId));
    else if (libraryChanged)
        startDetached(m_model->reload());
    // Comes after the folder change has cleared the old selection; the other way round, the entry
    // just asked for would be closed again.
    if (pendingChanged)
        applyPendingDetail();
    // Needed even when nothing is fetched, for instance when a renamed folder changes the title.
    render();
}

void InboxView::startRecording()
{
    Q_EMIT startRecordingRequested();
}

// Starts an upload from the menu, the tile or the empty state. The selection and the paste mode
// are cleared before the picker opens, because the upload's status line sits in the create panel
// and an open page would hide it.
void InboxView::uploadAction()
{
    if (!canStartInboxAction()) {
        m_model->setErrorMessage(InboxTr::tr("Wait for the current Inbox action to finish."));
        return;
    }
    m_selectedDetail.reset();
    m_activeCreateMode.reset();
    render();
    startDetached(openPicker());
}

// Asks for a file and passes it on. Without a presenter, or with a picker already open, it does
// nothing; a cancelled picker returns no path and ends it quietly.
QCoro::Task<void> InboxView::openPicker()
{
    if (!m_services.presenter || m_showingImporter)
        co_return;
    // Taken before the wait, since the view may be destroyed while the picker is open. The flag
    // below is a member, so it too is reset after the check.
    auto alive = m_lifetime.alive();
    m_showingImporter = true;
    const std::optional<QString> path = co_await m_services.presenter->chooseUploadFile(this);
    if (!alive)
        co_return;
    m_showingImporter = false;
    if (path)
        co_await handlePickedFile(*path);
}

// The composer is part of the create panel, so the selection has to go for it to be seen. Opening
// it is allowed while another action runs, as nothing is sent yet.
void InboxView::openPasteComposer()
{
    m_selectedDetail.reset();
    m_activeCreateMode = InboxCreateMode::paste;
    render();
}

// Starts a chat and opens it once the model returns its reference. Until then the current
// selection stays as it is, and if no reference comes back it stays for good.
QCoro::Task<void> InboxView::askAction()
{
    auto alive = m_lifetime.alive();
    m_activeCreateMode.reset();
    render();
    const std::optional<InboxDetailRef> detail = co_await m_model->startChat();
    if (!alive)
        co_return;
    if (detail)
        setSelectedDetail(detail);
}

// Sends the draft held in the model. The entry is opened if there is one, and the owner is told of
// a changed library in both cases.
QCoro::Task<void> InboxView::submitPaste()
{
    auto alive = m_lifetime.alive();
    const std::optional<InboxDetailRef> detail = co_await m_model->submitPaste();
    if (!alive)
        co_return;
    if (detail)
        setSelectedDetail(detail);
    Q_EMIT libraryChanged();
}

// The common path for picked and dropped files. The path is taken by value because the coroutine
// outlives its caller, whose list of dropped paths is gone by the time the upload ends.
QCoro::Task<void> InboxView::handlePickedFile(QString path)
{
    // Checked here again although uploadAction() has done so: another action may have started
    // while the picker was open, and a dropped file arrives without an earlier check.
    if (!canStartInboxAction()) {
        m_model->setErrorMessage(InboxTr::tr("Wait for the current Inbox action to finish."));
        co_return;
    }
    auto alive = m_lifetime.alive();
    m_selectedDetail.reset();
    m_activeCreateMode.reset();
    // The file must be handed to the model first, as uploadSelectedFile() takes no path of its
    // own.
    m_model->selectUploadFile(path);
    const std::optional<InboxDetailRef> detail = co_await m_model->uploadSelectedFile();
    if (!alive)
        co_return;
    if (detail)
        setSelectedDetail(detail);
    Q_EMIT libraryChanged();
}

// Takes a single path. Two or more are refused with a message, none without one. True means the
// file was passed on, not that it was uploaded: a running action can still turn it away in
// handlePickedFile().
bool InboxView::handleDrop(const QStringList& paths)
{
    if (paths.size() >= 2) {
        m_model->setErrorMessage(InboxTr::tr("Drop one file at a time."));
        return false;
    }
    if (paths.isEmpty())
        return false;
    startDetached(handlePickedFile(paths.constFirst()));
    return true;
}

// Needs no lifetime token, since nothing of the view is used after the wait.
QCoro::Task<void> InboxView::selectSourceKind(std::optional<InboxSourceKind> kind)
{
    co_await m_model->selectSourceKind(kind);
}

void InboxView::selectRow(const InboxRow& row)
{
    setSelectedDetail(row.detail);
}

// Refreshes the list first and tells the owner afterwards, so whoever reacts to the signal finds
// the list's own reload finished.
QCoro::Task<void> InboxView::reloadAndNotify()
{
    auto alive = m_lifetime.alive();
    co_await m_model->reload();
    if (!alive)
        co_return;
    Q_EMIT libraryChanged();
}

// Loads the list for the current inputs when the view is shown, and then opens the pending entry.
// The call at the end is needed for rows that come back unchanged, since the change handler would
// not apply it then.
QCoro::Task<void> InboxView::appear()
{
    auto alive = m_lifetime.alive();
    // Copied before the first wait, because setInputs() can replace the inputs while the model is
    // still working with these two values.
    const std::optional<InboxSourceKind> kind = m_inputs.initialSourceKind;
    const std::optional<QString> folder = m_inputs.folderId;
    co_await m_model->configure(kind, folder);
    if (!alive)
        co_return;
    co_await m_model->reload();
    if (!alive)
        co_return;
    applyPendingDetail();
}

void InboxView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. The list is reloaded just when the program itself shows the view.
    if (event->spontaneous())
        return;
    startDetached(appear());
}

// Accepts by the presence of URLs alone. Their number and whether they are local files are decided
// at the drop, where a message can explain a refusal.
void InboxView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void InboxView::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    QStringList paths;
    // A remote URL adds an empty path instead of being skipped, so the count stays true: one local
    // and one remote URL make two paths, and handleDrop() reports more than one file. A drop with
    // no URLs at all ends up refused there too.
    for (const QUrl& url : urls)
        paths.push_back(url.isLocalFile() ? url.toLocalFile() : QString());
    // Only files on this machine can be uploaded.
    if (urls.size() == 1 && paths.constFirst().isEmpty()) {
        event->ignore();
        return;
    }
    // The answer tells the source of the drag whether the drop was taken, and it is given before
    // the upload has finished.
    if (handleDrop(paths))
        event->acceptProposedAction();
    else
        event->ignore();
}

void InboxView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) {
        // The fixed labels come first, then render() for the titles and tile texts. It also hands
        // the table the new language.
        retranslate();
        render();
    }
}

} // namespace vell

#include "moc_InboxView.cpp"
