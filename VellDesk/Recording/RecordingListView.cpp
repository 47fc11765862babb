#include "Recording/RecordingListView.h"

#include "Foundation/Text/LanguageManager.h"
#include "Recording/RecordingRowView.h"
#include "Recording/RecordingViewPresenter.h"
#include "Shell/DesignSystem.h"
#include "Shell/Detached.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace vell {

namespace {
const char* const kIdRole = "recordingId";
}

RecordingListView::RecordingListView(
    Actions actions, LanguageManager& language, RecordingViewPresenter& presenter, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_language(language)
    , m_presenter(presenter)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSpacing(2);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->installEventFilter(this);
    column->addWidget(m_list);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &RecordingListView::onListSelectionChanged);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QListWidgetItem* item = m_list->itemAt(pos);
        if (!item)
            return;
        if (QMenu* menu = contextMenuFor(item->data(Qt::UserRole).toString())) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_list->viewport()->mapToGlobal(pos));
        }
    });
    connect(&m_language, &LanguageManager::currentChanged, this, &RecordingListView::rebuild);
}

QString RecordingListView::pick(const char* en, const char* ru) const
{
    return m_language.pick(QString::fromUtf8(en), QString::fromUtf8(ru));
}

void RecordingListView::setContent(Content content)
{
    m_content = std::move(content);
    rebuild();
}

void RecordingListView::rebuild()
{
    m_syncing = true;
    m_list->clear();
    for (const Recording& recording : m_content.recordings) {
        const QString id = QString::fromStdString(recording.id);
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, id);
        auto* row = new RecordingRowView(recording, m_content.localRecoveryRecordingIDs.contains(id),
            m_content.permanentLocalFailureRecordingIDs.contains(id), m_language);
        row->setProperty(kIdRole, id);
        item->setSizeHint(row->sizeHint().expandedTo(QSize(0, row->minimumHeight())));
        m_list->setItemWidget(item, row);
    }
    m_list->setEnabled(!m_content.isOperationInProgress);
    m_syncing = false;
    syncSelectionToList();
}

RecordingRowView* RecordingListView::row(int index) const
{
    QListWidgetItem* item = m_list->item(index);
    return item ? qobject_cast<RecordingRowView*>(m_list->itemWidget(item)) : nullptr;
}

void RecordingListView::setSelectedRecordingIds(const QSet<QString>& ids)
{
    m_selected = ids;
    syncSelectionToList();
}

void RecordingListView::syncSelectionToList()
{
    m_syncing = true;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        item->setSelected(m_selected.contains(item->data(Qt::UserRole).toString()));
    }
    m_syncing = false;
}

void RecordingListView::onListSelectionChanged()
{
    if (m_syncing)
        return;
    QSet<QString> chosen;
    for (QListWidgetItem* item : m_list->selectedItems())
        chosen.insert(item->data(Qt::UserRole).toString());
    if (chosen == m_selected)
        return;
    m_selected = chosen;
    Q_EMIT selectedRecordingIdsChanged(m_selected);
}

QStringList RecordingListView::menuTargets(const QString& rowId) const
{
    if (m_selected.contains(rowId))
        return QStringList(m_selected.begin(), m_selected.end());
    return { rowId };
}

bool RecordingListView::isInFolder(const QString& id) const
{
    for (const Recording& recording : m_content.recordings) {
        if (QString::fromStdString(recording.id) == id && recording.folderId)
            return true;
    }
    return false;
}

QMenu* RecordingListView::contextMenuFor(const QString& rowId)
{
    const QStringList targets = menuTargets(rowId);
    const bool busy = m_content.isOperationInProgress;
    auto* menu = new QMenu(this);
    auto add = [&](QMenu* into, const QString& text, std::function<void()> action) {
        QAction* item = into->addAction(text);
        item->setEnabled(!busy);
        connect(item, &QAction::triggered, this, std::move(action));
        return item;
    };
    if (m_content.isTrash) {
        add(menu, pick("Restore", "Восстановить"), [this, targets] {
            if (m_actions.onRestore)
                m_actions.onRestore(targets);
        });
        add(menu, pick("Delete Permanently", "Удалить навсегда"), [this, targets] {
            askPermanentDelete(targets);
        })->setProperty("destructive", true);
        return menu;
    }

    add(menu, pick("Rename…", "Переименовать…"), [this, rowId] {
        if (m_actions.onRequestRename)
            m_actions.onRequestRename(rowId);
    })->setEnabled(!busy && targets.size() == 1);

    const bool anyInFolder
        = std::any_of(targets.begin(), targets.end(), [&](const QString& id) { return isInFolder(id); });
    if (anyInFolder || !m_content.folders.empty()) {
        QMenu* folders = menu->addMenu(pick("Move to Folder", "Переместить в папку"));
        folders->setEnabled(!busy);
        if (anyInFolder) {
            add(folders, pick("Remove from Folder", "Убрать из папки"), [this, targets] {
                if (m_actions.onMoveToFolder)
                    m_actions.onMoveToFolder(targets, std::nullopt);
            });
        }
        for (const Folder& folder : m_content.folders) {
            const QString folderId = QString::fromStdString(folder.id);
            add(folders, design::escapeMnemonic(QString::fromStdString(folder.name)), [this, targets, folderId] {
                if (m_actions.onMoveToFolder)
                    m_actions.onMoveToFolder(targets, folderId);
            });
        }
    }

    add(menu, pick("Move to Trash", "Переместить в корзину"), [this, targets] {
        if (m_actions.onTrash)
            m_actions.onTrash(targets);
    })->setProperty("destructive", true);
    return menu;
}

void RecordingListView::deleteCommand()
{
    const QStringList ids(m_selected.begin(), m_selected.end());
    if (ids.isEmpty() || m_content.isOperationInProgress)
        return;
    if (m_content.isTrash) {
        askPermanentDelete(ids);
        return;
    }
    if (m_actions.onTrash)
        m_actions.onTrash(ids);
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
        if (!confirmed || !view || view->m_content.isOperationInProgress || !view->m_actions.onPermanentDelete)
            co_return;
        view->m_actions.onPermanentDelete(targets);
    };
    startDetached(ask(QPointer<RecordingListView>(this), std::move(ids)));
}

bool RecordingListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Delete) || key->key() == Qt::Key_Backspace) {
            deleteCommand();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vell
