/*
 * Builds the list column's widgets once and then draws them from a single State value. The owner
 * passes a State to update(), which keeps a copy, so retranslate() can replay the same state in a
 * new language. The move-to-trash, restore and delete buttons are faces of the list's own actions,
 * so their clicks go to the list. New Recording, Show Sidebar and selection changes leave as this
 * widget's signals. The body is a stack of three pages, of which update() picks one.
 */
#include "MainWindow/RecordingListColumn.h"

#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "Foundation/Text/LanguageManager.h"
#include "MainWindow/MainWindowBanners.h"
#include "MainWindow/MainWindowText.h"
#include "MainWindow/MainWindowTr.h"
#include "UI/EmptyStateView.h"
#include "UI/SymbolIcons.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vell {

RecordingListColumn::RecordingListColumn(LanguageManager& language, RecordingViewPresenter& presenter, QWidget* parent)
    : QWidget(parent)
    , m_language(language)
{
    setObjectName(QStringLiteral("recording-list-column"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(design::space::l, design::space::m, design::space::l, design::space::m);
    header->setSpacing(design::space::s);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("library-list-title"));
    m_title->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_title, design::TextStyle::title2);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("library-list-count"));
    design::setTextStyle(m_count, design::TextStyle::label);
    design::setTextTone(m_count, design::TextTone::secondary);
    m_refreshing = new QProgressBar(this);
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
    m_refreshing->setRange(0, 0);
    m_refreshing->setTextVisible(false);
    m_refreshing->setFixedSize(14, 14);
    m_refreshing->hide();
    // Where the sidebar is folded away, the way back to it for the keyboard
    // and the mouse alike, first in the header as the sidebar stood first.
    m_showSidebar = headerButton(QStringLiteral("show-sidebar-button"));
    m_showSidebar->setIcon(symbols::icon(QStringLiteral("sidebar.left")));
    m_showSidebar->hide();
    connect(m_showSidebar, &QToolButton::clicked, this, &RecordingListColumn::showSidebarRequested);
    header->addWidget(m_showSidebar);
    header->addWidget(m_title);
    header->addWidget(m_count);
    header->addStretch(1);
    header->addWidget(m_refreshing);
    m_new = headerButton(QStringLiteral("new-recording-toolbar-button"));
    m_new->setIcon(symbols::icon(QStringLiteral("plus")));
    connect(m_new, &QToolButton::clicked, this, &RecordingListColumn::newRecordingRequested);
    // The list has to exist before the three command buttons below, because they are built around
    // its actions. It starts as a child of the column and moves into the body stack once that is
    // created.
    m_list = new RecordingListView(language, presenter, this);
    // No clicked connection is needed for this button or the next two: clicking a tool button
    // triggers its default action.
    m_trash = commandButton(QStringLiteral("move-to-trash-toolbar-button"), m_list->moveToTrashAction(),
        symbols::icon(QStringLiteral("trash")));
    m_restore = commandButton(QStringLiteral("restore-toolbar-button"), m_list->restoreAction(),
        symbols::icon(QStringLiteral("arrow.uturn.backward")));
    m_delete = commandButton(QStringLiteral("delete-permanently-toolbar-button"), m_list->deletePermanentlyAction(),
        symbols::icon(QStringLiteral("trash.slash"), design::red()));
    // This loop fixes the order on the right of the header. The move-to-trash button and the
    // restore and delete pair are never shown together, so at most three of the four are visible.
    for (QToolButton* button : { m_new, m_trash, m_restore, m_delete })
        header->addWidget(button);
    column->addLayout(header);
    auto* divider = new QHBoxLayout;
    divider->setContentsMargins(design::space::l, 0, design::space::l, 0);
    divider->addWidget(new VellDivider(this));
    column->addLayout(divider);
    m_bulk = new LibraryBulkOperationBanner(this);
    auto* bulkRow = new QHBoxLayout;
    bulkRow->setContentsMargins(design::space::l, design::space::s, design::space::l, design::space::s);
    bulkRow->addWidget(m_bulk);
    column->addLayout(bulkRow);
    m_bulk->hide();
    m_body = new QStackedWidget(this);
    m_loading = new QWidget(m_body);
    m_loading->setObjectName(QStringLiteral("library-list-loading"));
    auto* loadingLayout = new QVBoxLayout(m_loading);
    auto* spinner = new QProgressBar(m_loading);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    m_list->setParent(m_body);
    m_list->setObjectName(QStringLiteral("recording-list"));
    m_empty = new EmptyStateView(QString(), QStringLiteral("waveform"), QString(), m_body);
    m_empty->setObjectName(QStringLiteral("library-list-empty"));
    // The first page added becomes the stack's current one, but only until the update() at the end
    // of the constructor chooses again.
    m_body->addWidget(m_loading);
    m_body->addWidget(m_list);
    m_body->addWidget(m_empty);
    column->addWidget(m_body, 1);
    connect(m_list, &RecordingListView::selectedRecordingIdsChanged, this, &RecordingListColumn::selectionChanged);
    // Has to stay last: it runs update() with the default State, which touches the widgets created
    // above. With no recordings and isLoading false, the column therefore starts on the empty page
    // until its owner sends a state.
    retranslate();
}

QToolButton* RecordingListColumn::headerButton(const QString& name)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    design::setTextStyle(button, design::TextStyle::headline);
    return button;
}

// Ties a header button to an action of the list, so that the button and the action's other uses
// share one text and one enabled state.
QToolButton* RecordingListColumn::commandButton(const QString& name, QAction* command, const QIcon& icon)
{
    // The button takes its text, tooltip and enabled state from the list's
    // command; the icon stays out of the row menus.
    command->setIcon(icon);
    command->setIconVisibleInMenu(false);
    QToolButton* button = headerButton(name);
    button->setDefaultAction(command);
    // A default action does not supply the button's accessible name, so it is copied by hand.
    auto nameAfterCommand = [button, command] { button->setAccessibleName(command->text()); };
    // The button is the connection's context object, so the lambda is dropped with the button and
    // cannot run on a deleted one.
    connect(command, &QAction::changed, button, nameAfterCommand);
    // changed() reports later changes only, so the first name is set here.
    nameAfterCommand();
    return button;
}

void RecordingListColumn::retranslate()
{
    // Serves only the two buttons without a list action; the other three follow the text of their
    // command.
    auto label = [](QToolButton* button, const QString& title) {
        button->setText(title);
        button->setToolTip(title);
        button->setAccessibleName(title);
    };
    label(m_new, MainWindowTr::tr("New Recording"));
    //: Recording list header: button that shows the sidebar folded away in a narrow window
    label(m_showSidebar, MainWindowTr::tr("Show Sidebar"));
    // Replays the stored state, because the empty page's texts and the locale's number format are
    // set in update(). The title is the exception: it is a finished string in the State, so its
    // new language arrives with the owner's next update().
    update(m_state);
}

// The name hides QWidget::update(), so asking this widget for a repaint takes the qualified call.
void RecordingListColumn::update(const State& state)
{
    m_state = state;
    m_title->setText(state.title);
    // The locale groups the digits, so 1234 recordings read "1,234" in US English. The cast
    // selects one integer overload of toString().
    m_count->setText(m_language.locale().toString(static_cast<qlonglong>(state.content.recordings.size())));
    m_refreshing->setVisible(state.isRefreshing);
    const bool bulk = state.bulkOperation.has_value();
    m_bulk->setVisible(bulk);
    if (bulk)
        m_bulk->setOperation(*state.bulkOperation);
    m_new->setEnabled(state.canStartRecording);
    m_showSidebar->setVisible(state.sidebarHidden);
    // Visibility follows the section, while the enabled state of these three comes from their
    // actions. In the Trash, restore and delete replace move-to-trash.
    m_trash->setVisible(!state.isTrash);
    m_restore->setVisible(state.isTrash);
    m_delete->setVisible(state.isTrash);
    // The list's commands follow its section and selection even while it is
    // not on screen.
    m_list->setContent(state.content);
    // Comes after the content, since these ids name recordings of the content just handed over.
    m_list->setSelectedRecordingIds(state.selection);
    // The empty page is filled even while another page is showing, so it is already right when the
    // stack switches to it.
    m_empty->setTitle(state.isTrash ? MainWindowTr::tr("Trash is Empty") : MainWindowTr::tr("No Recordings"));
    m_empty->setDescription(state.isTrash
            ? MainWindowTr::tr("Deleted recordings appear here until you permanently remove them.")
            : MainWindowTr::tr("Start a recording to see it here."));
    m_empty->setIconName(state.isTrash ? QStringLiteral("trash") : QStringLiteral("waveform"));
    // Loading wins over rows: with isLoading set and five recordings present, the spinner page
    // shows. isRefreshing has no say here; it only shows the small header indicator and leaves the
    // rows in view.
    if (state.isLoading) {
        m_body->setCurrentWidget(m_loading);
    } else if (!state.content.recordings.empty()) {
        m_body->setCurrentWidget(m_list);
    } else {
        m_body->setCurrentWidget(m_empty);
    }
}

// Reads the page actually on show instead of deriving it from m_state again, so it reports the
// result of the choice made in update().
QString RecordingListColumn::bodyState() const
{
    if (m_body->currentWidget() == m_loading)
        return QStringLiteral("loading");
    return m_body->currentWidget() == m_list ? QStringLiteral("list") : QStringLiteral("empty");
}

} // namespace vell

#include "moc_RecordingListColumn.cpp"
