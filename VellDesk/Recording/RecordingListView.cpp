/*
 * Shows recordings in a list and turns menu choices and the Delete key into signals that the host
 * carries out. setContent() and setSelectedRecordingIds() bring the state in: rows go to the
 * model, a delegate paints them, and the selection is kept by recording id so that it survives row
 * changes. The commands are shared actions that act on the open row menu's targets or else on the
 * selection, so updateActions() has to follow each change of targets or content. Selection changes
 * made by the code run under m_syncing, which keeps them from being reported as the user's.
 */
#include "Recording/RecordingListView.h"

#include "Core/Detached.h"
#include "Design/DesignSystem.h"
#include "Foundation/Text/LanguageManager.h"
#include "Recording/RecordingRowsModel.h"
#include "Recording/RecordingViewPresenter.h"
#include "Recording/RecordingViewText.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

namespace vell {

namespace {

struct RecordingListViewTr {
    Q_DECLARE_TR_FUNCTIONS(RecordingListView)
};

} // namespace

namespace {

// Paints one recording row over the style's item background (selection,
// hover, focus): the title with the status at its end, a dot in the accent
// with the date and the duration, and the failure line of a failed
// recording. Rows are 48 points high, 68 with a failure line, or as high as
// their lines need.
class RecordingRowDelegate final : public QStyledItemDelegate {
public:
    static constexpr int kVerticalMargin = 4;
    static constexpr int kLineSpacing = 4;
    static constexpr int kGap = 8;
    static constexpr int kDot = 6;
    // Between the row's edges and its texts.
    static constexpr int kSideMargin = 8;

    // Fonts are measured once here, so a row has one of two fixed heights and sizeHint() measures
    // nothing. With a title line of 20, a date line of 16 and a failure line of 14, a plain row
    // needs 8 + 20 + 4 + 16 = 48 and a tall one 48 + 4 + 14 = 66, which the minimum raises to 68.
    explicit RecordingRowDelegate(QObject* parent)
        : QStyledItemDelegate(parent)
        , m_titleFont(design::textStyleFont(design::TextStyle::headline))
        , m_labelFont(design::textStyleFont(design::TextStyle::label))
        , m_monoFont(design::textStyleFont(design::TextStyle::mono))
        , m_captionFont(design::textStyleFont(design::TextStyle::caption))
    {
        const int title = QFontMetrics(m_titleFont).height();
        const int label = QFontMetrics(m_labelFont).height();
        const int mono = QFontMetrics(m_monoFont).height();
        m_titleLine = std::max(title, label);
        m_metaLine = std::max({ kDot, label, mono });
        m_failureLine = QFontMetrics(m_captionFont).height();
        m_height = std::max(48, kVerticalMargin * 2 + m_titleLine + kLineSpacing + m_metaLine);
        m_tallHeight = std::max(
            68, kVerticalMargin * 2 + m_titleLine + kLineSpacing + m_metaLine + kLineSpacing + m_failureLine);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The width of 0 makes no demand of its own. HasFailureLineRole has to agree with the
        // FailureRole that paint() reads, or the failure line would be drawn below the row's end.
        return { 0, index.data(RecordingRowsModel::HasFailureLineRole).toBool() ? m_tallHeight : m_height };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!index.isValid())
            return;
        const QString title = index.data(Qt::DisplayRole).toString();
        const QVariant status = index.data(RecordingRowsModel::StatusRole);
        const QString created = index.data(RecordingRowsModel::CreatedRole).toString();
        const QVariant duration = index.data(RecordingRowsModel::DurationRole);
        const QVariant failure = index.data(RecordingRowsModel::FailureRole);
        QStyleOptionViewItem background = option;
        // This fills in the text from the index again, so the text is cleared only afterwards. The
        // style then draws just the background and the states, and the texts are drawn by hand
        // below.
        initStyleOption(&background, index);
        background.text.clear();
        background.features &= ~QStyleOptionViewItem::HasDisplay;
        // A selected row is washed with the accent, as the inbox's are, so
        // its texts keep their own colours and contrast on any accent.
        const bool selected = option.state & QStyle::State_Selected;
        // Taken from the copy only, so that the style draws no highlight of its own under the
        // wash; selected was read from the untouched option.
        background.state &= ~QStyle::State_Selected;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        if (selected)
            painter->fillRect(option.rect, design::wash(design::accent(option.palette), 0.16));

        const QPalette& palette = option.palette;
        const QColor secondary = design::textSecondary(palette);
        const QRect rect = option.rect.adjusted(kSideMargin, 0, -kSideMargin, 0);
        const int left = rect.left();
        // One past the last pixel, since QRect::right() is left + width - 1. Widths below are then
        // plain differences.
        const int right = rect.right() + 1;
        const int width = std::max(0, rect.width());
        painter->save();

        // The title line: the status keeps its whole width, the title gets
        // what is left.
        const int titleTop = rect.top() + kVerticalMargin;
        int titleRight = right;
        if (status.isValid()) {
            const QString statusText = status.toString();
            const QFontMetrics metrics(m_labelFont);
            // The status is capped at the row's width, with one spare pixel against clipping. In a
            // row 300 wide the texts run from 8 to 292; a status of 60 takes 61 and starts at 231,
            // so the title ends at 231 - 16 = 215 and gets 207.
            const int statusWidth = std::min(width, metrics.horizontalAdvance(statusText) + 1);
            const QRect statusRect(right - statusWidth, titleTop, statusWidth, m_titleLine);
            design::applyTextStyle(painter, design::TextStyle::label);
            painter->setPen(index.data(RecordingRowsModel::AlarmingRole).toBool() ? design::red() : secondary);
            painter->drawText(statusRect, Qt::AlignRight | Qt::AlignVCenter, statusText);
            titleRight = statusRect.left() - 2 * kGap;
        }
        const QFontMetrics titleMetrics(m_titleFont);
        // A status that fills the line would make this negative; the title then gets no width at
        // all.
        const int titleWidth = std::max(0, titleRight - left);
        design::applyTextStyle(painter, design::TextStyle::headline);
        painter->setPen(design::textPrimary(palette));
        painter->drawText(QRect(left, titleTop, titleWidth, m_titleLine), Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(title, Qt::ElideRight, titleWidth));

        // The date line: the dot, the date and time, the duration.
        const int metaTop = titleTop + m_titleLine + kLineSpacing;
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(design::accent(palette));
        painter->drawEllipse(QRectF(left, metaTop + (m_metaLine - kDot) / 2.0, kDot, kDot));
        painter->setRenderHint(QPainter::Antialiasing, false);
        int x = left + kDot + kGap;
        const QFontMetrics labelMetrics(m_labelFont);
        // The date comes first and the duration gets the rest. With texts from 8 to 292 the date
        // starts at 22; if it is 120 wide it takes 121, and the duration starts at 151 with 141
        // left. When the date uses up the line, x reaches right and the duration is left out.
        const int createdWidth = std::min(std::max(0, right - x), labelMetrics.horizontalAdvance(created) + 1);
        design::applyTextStyle(painter, design::TextStyle::label);
        painter->setPen(secondary);
        painter->drawText(QRect(x, metaTop, createdWidth, m_metaLine), Qt::AlignLeft | Qt::AlignVCenter,
            labelMetrics.elidedText(created, Qt::ElideRight, createdWidth));
        x += createdWidth + kGap;
        if (duration.isValid() && x < right) {
            design::applyTextStyle(painter, design::TextStyle::mono);
            painter->drawText(QRect(x, metaTop, right - x, m_metaLine), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(m_monoFont).elidedText(duration.toString(), Qt::ElideRight, right - x));
        }

        if (failure.isValid()) {
            const int failureTop = metaTop + m_metaLine + kLineSpacing;
            design::applyTextStyle(painter, design::TextStyle::caption);
            painter->setPen(secondary);
            painter->drawText(QRect(left, failureTop, width, m_failureLine), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(m_captionFont).elidedText(failure.toString(), Qt::ElideRight, width));
        }
        painter->restore();
    }

private:
    QFont m_titleFont;
    QFont m_labelFont;
    QFont m_monoFont;
    QFont m_captionFont;
    int m_titleLine = 0;
    int m_metaLine = 0;
    int m_failureLine = 0;
    // Heights of a row without and with the failure line, margins included.
    int m_height = 0;
    int m_tallHeight = 0;
};

} // namespace

RecordingListView::RecordingListView(LanguageManager& language, RecordingViewPresenter& presenter, QWidget* parent)
    : QWidget(parent)
    , m_language(language)
    , m_presenter(presenter)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The callback reads m_rowsLanguage and m_labelLanguageCode each time it words a row, so both
    // must be set before the model is asked to word its rows.
    m_model = new RecordingRowsModel(
        [this](const RecordingRowsEntry& entry) {
            return RecordingRowDisplay(entry.recording, entry.hasLocalRecoveryBackup, entry.hasPermanentLocalFailure,
                m_rowsLanguage, m_labelLanguageCode);
        },
        this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate; the parent given here is what deletes it.
    m_list->setItemDelegate(new RecordingRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSpacing(design::space::xxs);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(m_list);

    // Each command acts on its targets at the moment it is chosen; a bulk
    // operation that began meanwhile refuses it.
    auto command = [this](void (RecordingListView::*signal)(const QStringList&)) {
        auto* action = new QAction(this);
        connect(action, &QAction::triggered, this, [this, signal] {
            const QStringList ids = commandTargets();
            if (!ids.isEmpty() && !m_content.isOperationInProgress)
                Q_EMIT(this->*signal)(ids);
        });
        return action;
    };
    m_trashAction = command(&RecordingListView::trashRequested);
    m_restoreAction = command(&RecordingListView::restoreRequested);
    // Made apart from the other two because it asks the user first instead of emitting its signal
    // at once.
    m_deleteAction = new QAction(this);
    connect(m_deleteAction, &QAction::triggered, this, [this] {
        if (!m_content.isOperationInProgress)
            askPermanentDelete(commandTargets());
    });
    for (QAction* destructive : { m_trashAction, m_deleteAction })
        destructive->setProperty("destructive", true);
    // The Delete key (and Backspace) while the list has the focus: only the
    // one of the two that is shown takes it.
    QList<QKeySequence> deleteKeys = QKeySequence::keyBindings(QKeySequence::Delete);
    deleteKeys << QKeySequence(Qt::Key_Backspace);
    for (QAction* deleting : { m_trashAction, m_deleteAction }) {
        deleting->setShortcuts(deleteKeys);
        deleting->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The shortcut context counts from the widgets an action was added to, so this call is
        // what ties the keys to the list. Backspace in a text field elsewhere is not touched.
        m_list->addAction(deleting);
    }
    m_moveMenu = new QMenu(this);
    m_moveAction = new QAction(this);
    m_moveAction->setMenu(m_moveMenu);
    retranslateActions();
    updateActions();

    // The selection model exists only once setModel() has run, and another setModel() would
    // replace it and drop this connection.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &RecordingListView::onListSelectionChanged);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_list->indexAt(pos);
        if (!index.isValid())
            return;
        if (QMenu* menu = contextMenuFor(index.data(RecordingRowsModel::kIdRole).toString())) {
            // Closing the menu deletes it, and its destroyed signal hands the commands back to the
            // selection. The deletion waits for the event loop, so the command just chosen still
            // finds the menu's targets.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_list->viewport()->mapToGlobal(pos));
        }
    });
    applyLanguage();
}

// Child widgets are deleted by the base class destructor, when this class's members are already
// gone. The destroyed handler set in contextMenuFor() uses those members, so it has to be
// disconnected before that.
RecordingListView::~RecordingListView()
{
    // Row menus still open go with the view: they no longer report here.
    for (QMenu* menu : findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        menu->disconnect(this);
}

void RecordingListView::retranslateActions()
{
    m_trashAction->setText(RecordingListViewTr::tr("Move to Trash"));
    //: Recording list: context-menu command that takes a recording out of the trash
    m_restoreAction->setText(RecordingListViewTr::tr("Restore"));
    m_deleteAction->setText(RecordingListViewTr::tr("Delete Permanently"));
    m_moveAction->setText(RecordingListViewTr::tr("Move to Folder"));
    // The move menu's first entry is worded again.
    m_moveMenuEntries.clear();
    // Leads to fillMoveMenu(), whose fresh list has at least one element and so differs from the
    // emptied one, which forces the rebuild.
    updateActions();
}

// A living row menu takes precedence over the selection, which lets the same actions serve the
// menu and the keyboard. The ids come out of a set, so their order means nothing.
QStringList RecordingListView::commandTargets() const
{
    if (m_targetMenu)
        return m_menuTargets;
    return QStringList(m_selected.begin(), m_selected.end());
}

// Brings the shared actions in line with the targets, the trash state and a running operation.
// Commands are usable only with at least one target and no operation in progress.
void RecordingListView::updateActions()
{
    const QStringList targets = commandTargets();
    const bool usable = !targets.isEmpty() && !m_content.isOperationInProgress;
    const bool trash = m_content.isTrash;
    m_trashAction->setVisible(!trash);
    m_restoreAction->setVisible(trash);
    m_deleteAction->setVisible(trash);
    for (QAction* action : { m_trashAction, m_restoreAction, m_deleteAction, m_moveAction })
        action->setEnabled(usable);
    // Has to come before the visibility check below, which depends on whether the menu has
    // entries.
    fillMoveMenu(targets);
    m_moveAction->setVisible(!trash && !m_moveMenu->isEmpty());
    m_moveMenu->setEnabled(usable);
    // The entries may be new from the refill or left over from an earlier call, so their state is
    // set each time.
    for (QAction* entry : m_moveMenu->actions())
        entry->setEnabled(usable);
}

void RecordingListView::fillMoveMenu(const QStringList& targets)
{
    const bool inFolder = anyInFolder(targets);
    // A fingerprint of the menu: first a marker for the remove entry, then id and name of each
    // folder. For a target in a folder "a" named "Work" it reads "out", "a", "Work". While it
    // stays the same the entries are kept, and the marker itself is never shown.
    QStringList entries { inFolder ? QStringLiteral("out") : QString() };
    for (const Folder& folder : m_content.folders)
        entries << QString::fromStdString(folder.id) << QString::fromStdString(folder.name);
    if (entries == m_moveMenuEntries)
        return;
    m_moveMenuEntries = entries;
    m_moveMenu->clear();
    auto add = [this](const QString& text, std::optional<QString> folderId) {
        QAction* entry = m_moveMenu->addAction(text);
        // The entries outlive a change of targets when the fingerprint matches, so the ids are
        // looked up when the entry is chosen and not when it is built.
        connect(entry, &QAction::triggered, this, [this, folderId] {
            const QStringList ids = commandTargets();
            if (!ids.isEmpty() && !m_content.isOperationInProgress)
                Q_EMIT moveToFolderRequested(ids, folderId);
        });
    };
    // Offered as soon as one target is in a folder; the missing folder id stands for taking the
    // recordings out.
    if (inFolder)
        add(RecordingListViewTr::tr("Remove from Folder"), std::nullopt);
    // Menu texts treat & as the mark of a mnemonic, so a folder name such as "R&D" is escaped to
    // read as written.
    for (const Folder& folder : m_content.folders)
        add(design::escapeMnemonic(QString::fromStdString(folder.name)), QString::fromStdString(folder.id));
}

void RecordingListView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateActions();
    // A new locale rewords only the rows, whereas a new language also rewords the actions above.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        applyLanguage();
}

void RecordingListView::applyLanguage()
{
    const SupportedLanguage language = m_language.current();
    std::string code = recordingview::labelLanguageCode(m_language).toStdString();
    // Rewording touches all rows, so it is skipped when neither the language nor the label code
    // has changed. That makes the call cheap enough for every setContent().
    if (language == m_rowsLanguage && code == m_labelLanguageCode)
        return;
    m_rowsLanguage = language;
    m_labelLanguageCode = std::move(code);
    m_model->rewordRows();
}

// Replaces the rows, then restores the selection by id, then refreshes the actions. The order
// matters: the selection needs the new rows, and the actions depend on the new content.
void RecordingListView::setContent(Content content)
{
    // The recordings move into the rows; the content keeps the rest.
    std::vector<Recording> recordings = std::move(content.recordings);
    content.recordings.clear();
    m_content = std::move(content);
    // The few ids of the local copies, looked up by the recordings' own ids.
    auto idsOf = [](const QSet<QString>& ids) {
        std::unordered_set<std::string> plain;
        plain.reserve(static_cast<std::size_t>(ids.size()));
        for (const QString& id : ids)
            plain.insert(id.toStdString());
        return plain;
    };
    const std::unordered_set<std::string> local = idsOf(m_content.localRecoveryRecordingIDs);
    const std::unordered_set<std::string> permanent = idsOf(m_content.permanentLocalFailureRecordingIDs);
    std::vector<RecordingRowsEntry> entries;
    entries.reserve(recordings.size());
    for (Recording& recording : recordings) {
        // Both lookups need recording.id, so they come before the recording is moved into its
        // entry. Plain std::string sets spare a conversion of each recording's id.
        const bool hasLocal = local.count(recording.id) > 0;
        const bool hasPermanent = permanent.count(recording.id) > 0;
        entries.emplace_back(std::move(recording), hasLocal, hasPermanent);
    }
    // Rows that went take their selection with them; the selection the host
    // owns is applied again below.
    m_syncing = true;
    // Runs before the rows are replaced, so that the new ones are worded in the current language
    // from the start.
    applyLanguage();
    const ui::RowChanges changes = m_model->replaceRows(std::move(entries));
    if (changes.any()) {
        // A list view lays its rows out again when rows come or go, not when
        // a row's height changes in place.
        QSet<QString> tallRows;
        for (const RecordingRowsEntry& entry : m_model->rows()) {
            if (entry.hasFailureLine)
                tallRows.insert(QString::fromStdString(entry.recording.id));
        }
        // Only a change in which rows are tall calls for a new layout here. If a and b had a
        // failure line and now only a has one, row b shrinks in place and the rows below it must
        // move up.
        if (tallRows != m_tallRowIds) {
            m_tallRowIds = std::move(tallRows);
            m_list->doItemsLayout();
        }
    }
    m_list->setEnabled(!m_content.isOperationInProgress);
    m_syncing = false;
    // Rows that change in place keep their selection.
    if (changes.reset || changes.removed || changes.inserted || changes.moved)
        m_selectionInStep = false;
    syncSelectionToList();
    updateActions();
}

// Takes the selection from the host and emits nothing, since the host already knows it. The same
// set again leaves the list untouched.
void RecordingListView::setSelectedRecordingIds(const QSet<QString>& ids)
{
    if (ids != m_selected)
        m_selectionInStep = false;
    m_selected = ids;
    syncSelectionToList();
    updateActions();
}

// Carries m_selected over to the list: ids become row numbers, and the selection model is changed
// only if the rows it shows differ. Ids without a row are skipped.
void RecordingListView::syncSelectionToList()
{
    if (m_selectionInStep)
        return;
    std::unordered_set<std::string> wanted;
    wanted.reserve(static_cast<std::size_t>(m_selected.size()));
    for (const QString& id : m_selected)
        wanted.insert(id.toStdString());
    // Rows 2, 3, 4 and 7 become two ranges, 2 to 4 and 7, which keeps a large selection small for
    // the selection model.
    QItemSelection selection;
    std::vector<int> wantedRows;
    const auto& rows = m_model->rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!wanted.count(rows[i].recording.id))
            continue;
        const int row = static_cast<int>(i);
        wantedRows.push_back(row);
        // Neighbouring rows make one range.
        if (!selection.isEmpty() && selection.last().bottom() == row - 1)
            selection.last() = QItemSelectionRange(selection.last().topLeft(), m_model->index(row));
        else
            selection.select(m_model->index(row), m_model->index(row));
    }
    QItemSelectionModel* model = m_list->selectionModel();
    std::vector<int> shownRows;
    for (const QModelIndex& index : model->selectedIndexes())
        shownRows.push_back(index.row());
    // selectedIndexes() comes in no set order, while wantedRows is ascending from the loop; the
    // comparison needs both sorted.
    std::sort(shownRows.begin(), shownRows.end());
    // The selection signal arrives during the calls below, so the flag needs to be up only around
    // them. Without it, onListSelectionChanged() would report the host's own selection back to it.
    m_syncing = true;
    if (shownRows != wantedRows)
        model->select(selection, QItemSelectionModel::ClearAndSelect);
    // Arrow keys go on from the selection.
    if (!wantedRows.empty() && !model->isSelected(model->currentIndex()))
        model->setCurrentIndex(m_model->index(wantedRows.front()), QItemSelectionModel::NoUpdate);
    m_syncing = false;
    m_selectionInStep = true;
}

void RecordingListView::onListSelectionChanged()
{
    if (m_syncing)
        return;
    // The whole selection is read again rather than worked out from the signal's changes, so
    // m_selected matches the list exactly.
    QSet<QString> chosen;
    for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes())
        chosen.insert(index.data(RecordingRowsModel::kIdRole).toString());
    if (chosen == m_selected)
        return;
    m_selected = chosen;
    updateActions();
    // Emitted last, when the members and actions are up to date, so the host may call back from
    // its handler. Handing the same set back changes nothing.
    Q_EMIT selectedRecordingIdsChanged(m_selected);
}

// A row inside the selection stands for all of it, a row outside only for itself. With a and b
// selected, a menu on b acts on both and a menu on c acts on c alone.
QStringList RecordingListView::menuTargets(const QString& rowId) const
{
    if (m_selected.contains(rowId))
        return QStringList(m_selected.begin(), m_selected.end());
    return { rowId };
}

// One recording in a folder is enough; an empty list gives false.
bool RecordingListView::anyInFolder(const QStringList& ids) const
{
    std::unordered_set<std::string> wanted;
    for (const QString& id : ids)
        wanted.insert(id.toStdString());
    return std::any_of(m_model->rows().begin(), m_model->rows().end(),
        [&](const RecordingRowsEntry& entry) { return entry.recording.folderId && wanted.count(entry.recording.id); });
}

// Builds the menu for one row and makes its targets those of the shared actions until the menu is
// destroyed. The caller shows it and sees to its deletion, as the commands go back to the
// selection only then.
QMenu* RecordingListView::contextMenuFor(const QString& rowId)
{
    auto* menu = new QMenu(this);
    // While the menu lives the commands act on its row.
    m_menuTargets = menuTargets(rowId);
    m_targetMenu = menu;
    connect(menu, &QObject::destroyed, this, [this](QObject* gone) {
        // A newer menu has taken over; a guard already cleared is this one's.
        if (m_targetMenu && m_targetMenu.data() != gone)
            return;
        m_targetMenu = nullptr;
        m_menuTargets.clear();
        updateActions();
    });
    // Needed before the menu is put together: it applies the new targets and settles whether
    // m_moveAction is visible, which is asked below.
    updateActions();
    if (m_content.isTrash) {
        // Adding shared actions does not hand them over, so they survive the menu's deletion. The
        // rename action below is created by the menu and goes with it.
        menu->addActions({ m_restoreAction, m_deleteAction });
        return menu;
    }

    //: Recording list: context-menu command that renames a recording
    QAction* rename = menu->addAction(RecordingListViewTr::tr("Rename…"));
    // Renaming works on one recording at a time. With a single target that target is rowId, the id
    // the signal carries.
    rename->setEnabled(!m_content.isOperationInProgress && m_menuTargets.size() == 1);
    connect(rename, &QAction::triggered, this, [this, rowId] { Q_EMIT renameRequested(rowId); });
    if (m_moveAction->isVisible())
        menu->addAction(m_moveAction);
    menu->addAction(m_trashAction);
    return menu;
}

// Goes through the action, so the rules of updateActions() hold here too: a disabled action
// ignores trigger(). In the trash this leads to the question, elsewhere straight to the request.
void RecordingListView::deleteCommand()
{
    (m_content.isTrash ? m_deleteAction : m_trashAction)->trigger();
}

void RecordingListView::askPermanentDelete(QStringList ids)
{
    if (ids.isEmpty())
        return;
    // Deleting for good cannot be undone: it is asked first, and the answer
    // acts on the recordings it was asked about.
    auto ask = [](QPointer<RecordingListView> view, QStringList targets) -> QCoro::Task<void> {
        if (!view)
            co_return;
        const bool confirmed
            = co_await view->m_presenter.confirmPermanentDelete(view, static_cast<int>(targets.size()));
        // Much can happen while the question is open, so everything is checked again. The view is
        // tested before its content is read.
        if (!confirmed || !view || view->m_content.isOperationInProgress)
            co_return;
        Q_EMIT view->permanentDeleteRequested(targets);
    };
    // The view and the ids are passed as parameters because those are kept in the coroutine's
    // frame. Captures would belong to the lambda ask, which is gone when this function returns,
    // possibly long before the answer.
    startDetached(ask(QPointer<RecordingListView>(this), std::move(ids)));
}

} // namespace vell

#include "moc_RecordingListView.cpp"
