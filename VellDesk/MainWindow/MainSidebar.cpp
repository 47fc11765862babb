/*
 * Draws the sidebar's rows from the selection, folder list and bulk flag handed to update(), and
 * reports choices back as signals without changing the selection itself. update() compares the
 * folders with those drawn: a difference goes through rebuild(), which makes the rows anew and
 * then calls update() for their highlight, while an unchanged list just restyles the rows in
 * place. m_buttons holds the rows from top to bottom, and the highlight, the Tab stop and the
 * arrow keys are worked out from it. Checks set by code run under m_syncingChecks, so they aren't
 * taken for a choice.
 */
#include "MainWindow/MainSidebar.h"

#include "Core/AppVersionInfo.h"
#include "Design/DesignSystem.h"
#include "Design/PageTabAccessible.h"
#include "Design/VellComponents.h"
#include "MainWindow/MainWindowText.h"
#include "MainWindow/MainWindowTr.h"
#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace vell {

namespace {

// The identifier is both the button's object name and the key the highlight is matched by, so it
// must differ from row to row. Folders share one kind and add their id: caseName X with folder id
// 7 gives sidebar-X-7, a plain section gives sidebar-X.
QString rowIdentifier(const SidebarSection& section)
{
    const SectionInfo& info = sectionInfo(section.kind);
    if (info.group == SidebarGroup::none)
        return {}; // reached by navigation only: no row of its own
    const QString row = QStringLiteral("sidebar-") + QString::fromLatin1(info.caseName);
    return section.is(SidebarSection::Kind::folder) ? row + u'-' + section.folderId : row;
}

// The sidebar's headers, in their order.
constexpr std::pair<SidebarGroup, const char*> kSidebarGroups[] { { SidebarGroup::workspace,
                                                                      QT_TRANSLATE_NOOP("MainWindow", "Workspace") },
    { SidebarGroup::folders, QT_TRANSLATE_NOOP("MainWindow", "Recording Folders") },
    //: Sidebar: heading of the dictation group
    { SidebarGroup::dictation, QT_TRANSLATE_NOOP("MainWindow", "Dictation") },
    //: Sidebar: heading of the tools group
    { SidebarGroup::tools, QT_TRANSLATE_NOOP("MainWindow", "Tools") } };

} // namespace

MainSidebar::MainSidebar(const AppSettings& appSettings, QWidget* parent)
    : QWidget(parent)
    , m_appSettings(appSettings)
{
    setObjectName(QStringLiteral("sidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // rebuild() empties and refills this widget; the scroll area around it stays.
    m_rows = new QWidget(scroll);
    scroll->setWidget(m_rows);
    column->addWidget(scroll, 1);
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("sidebar-app-version"));
    design::setTextStyle(m_footer, design::TextStyle::caption);
    m_footer->setContentsMargins(design::space::l + design::space::xxs, design::space::xs,
        design::space::l + design::space::xxs, design::space::m);
    // A build always carries its versions: they are generated with it.
    try {
        const AppVersionInfo version(AppVersionInfo::bundleInfoDictionary());
        m_footer->setText(version.displayText());
        m_footer->setAccessibleName(version.accessibleText());
    } catch (const AppVersionInfo::Error&) {
        m_footer->clear();
    }
    column->addWidget(m_footer);
    // No folders and no selection are known yet, so this draws the fixed rows; the first update()
    // brings the rest.
    rebuild();
}

void MainSidebar::update(const OptionalSection& selected, const std::vector<Folder>& folders, bool bulkOperationRunning)
{
    // Ids, names and order count, since the rows depend on these. The sizes are compared first
    // because this form of std::equal reads as many items from m_folders as folders has: three
    // against two would run past the end.
    const bool foldersChanged = folders.size() != m_folders.size()
        || !std::equal(folders.begin(), folders.end(), m_folders.begin(),
            [](const Folder& a, const Folder& b) { return a.id == b.id && a.name == b.name; });
    // Stored before a rebuild, which ends by calling update() with these members.
    m_selected = selected;
    m_bulkRunning = bulkOperationRunning;
    if (foldersChanged) {
        m_folders = folders;
        rebuild();
        return;
    }
    // Only the highlight and the New Folder row change.
    m_highlighted = selected ? rowIdentifier(*selected) : QString();
    for (const auto& [identifier, button] : m_buttons) {
        if (identifier == QLatin1String("sidebar-new-folder")) {
            // Never lit, but laid out as every other row: its text at the left.
            ui::setStyleRole(button, QStringLiteral("sidebar-row"));
            button->setEnabled(!m_bulkRunning);
            continue;
        }
        const bool lit = !m_highlighted.isEmpty() && identifier == m_highlighted;
        ui::setStyleRole(button, QStringLiteral("sidebar-row"));
        ui::setStyleState(button, "lit", lit);
        const QScopedValueRollback syncing(m_syncingChecks, true);
        button->setChecked(lit);
    }
    // Last, since the Tab stop depends on the highlight and on which rows are enabled.
    keepOneTabStop();
}

// Prefers the lit row. With nothing lit, or a section without a row, the first enabled button
// serves; null comes back when there is none.
QPushButton* MainSidebar::tabStopRow() const
{
    if (QPushButton* lit = row(m_highlighted); lit && lit->isEnabled())
        return lit;
    for (const auto& [identifier, button] : m_buttons)
        if (button->isEnabled())
            return button;
    return nullptr;
}

void MainSidebar::keepOneTabStop()
{
    QPushButton* stop = tabStopRow();
    // StrongFocus takes Tab and clicks, ClickFocus takes clicks alone. The arrow keys still reach
    // the other rows, because setFocus works under either policy.
    for (const auto& [identifier, button] : m_buttons)
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool MainSidebar::focusCurrentRow()
{
    QPushButton* stop = tabStopRow();
    if (!stop || !stop->isVisibleTo(window()))
        return false;
    stop->setFocus(Qt::OtherFocusReason);
    return true;
}

bool MainSidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return QWidget::eventFilter(watched, event);
    const auto at = std::find_if(
        m_buttons.begin(), m_buttons.end(), [watched](const auto& entry) { return entry.second == watched; });
    if (at == m_buttons.end())
        return QWidget::eventFilter(watched, event);
    // The next enabled row that way, stopping at the first and the last.
    const auto index = static_cast<std::ptrdiff_t>(at - m_buttons.begin());
    const std::ptrdiff_t step = key == Qt::Key_Down ? 1 : -1;
    // Disabled rows are stepped over: with row 3 disabled, Down from row 2 lands on row 4. From
    // the last row next equals the size, so the loop doesn't run and the focus stays.
    for (std::ptrdiff_t next = index + step; next >= 0 && next < static_cast<std::ptrdiff_t>(m_buttons.size());
         next += step) {
        QPushButton* target = m_buttons[static_cast<std::size_t>(next)].second;
        if (target->isEnabled()) {
            target->setFocus(Qt::TabFocusReason);
            // The ring shows, as after Tab.
            window()->setAttribute(Qt::WA_KeyboardFocusChange);
            target->update();
            break;
        }
    }
    // Taken also when nothing moved, so the button's own arrow handling can't move the focus
    // elsewhere.
    return true;
}

QPushButton* MainSidebar::addRow(
    QVBoxLayout* layout, const QString& identifier, const QString& title, const QString& icon, bool pageTab)
{
    auto* button = new QPushButton(symbols::icon(icon), design::escapeMnemonic(title), m_rows);
    // Before anything is told of the button: its accessible kind is fixed once asked.
    if (pageTab)
        PageTabAccessible::announce(button);
    button->setObjectName(identifier);
    button->setAccessibleName(title);
    button->setFlat(true);
    button->setCheckable(true);
    button->setMinimumHeight(30);
    design::setTextStyle(button, design::TextStyle::body);
    // The symbol as large as the row's words.
    const int symbol = design::symbolSize(design::TextStyle::body);
    button->setIconSize(QSize(symbol, symbol));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(button);
    button->installEventFilter(this);
    // Rows are appended in the order they are laid out, which eventFilter() relies on to find the
    // neighbour above or below.
    m_buttons.emplace_back(identifier, button);
    return button;
}

void MainSidebar::rebuild()
{
    // The list is emptied first so that no lookup finds a row being deleted. A widget takes just
    // one layout, so the old one must go before a new one is set; deleting it leaves the widgets,
    // which are removed separately.
    m_buttons.clear();
    delete m_rows->layout();
    // Direct children alone: each takes its own children with it, and listing those too would
    // delete them twice.
    qDeleteAll(m_rows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* layout = new QVBoxLayout(m_rows);
    layout->setContentsMargins(design::space::s, design::space::s, design::space::s, design::space::s);
    layout->setSpacing(design::space::xxs);
    auto header = [&](const char* key) {
        auto* label = new VellSectionHeader(mainWindowText(key), m_rows);
        label->setContentsMargins(design::space::s, design::space::m, design::space::s, design::space::xs);
        layout->addWidget(label);
    };
    auto sectionRow = [&](const SidebarSection& section, const QString& title, const QString& icon) {
        QPushButton* button = addRow(layout, rowIdentifier(section), title, icon, true);
        // Toggled rather than clicked: assistive technologies toggle a
        // checkable row through its accessible action, which clicks nothing.
        QPointer<QPushButton> row(button);
        connect(button, &QPushButton::toggled, this, [this, section, row] {
            if (m_syncingChecks)
                return;
            Q_EMIT sectionSelected(section);
            // The check follows the selected section, whatever the toggle did.
            const QScopedValueRollback syncing(m_syncingChecks, true);
            // Clicking the lit row unchecks it, and an owner already at that section may not call
            // update(); setting the check from m_highlighted lights it again. The rows may also be
            // rebuilt during the signal and this button deleted, hence the QPointer.
            if (row)
                row->setChecked(!m_highlighted.isEmpty() && row->objectName() == m_highlighted);
        });
    };
    for (const auto& [group, headerKey] : kSidebarGroups) {
        header(headerKey);
        for (const SectionInfo& info : sectionTable()) {
            // The folder kind stands for any number of rows, added below from m_folders.
            if (info.group != group || info.kind == SidebarSection::Kind::folder)
                continue;
            sectionRow(SidebarSection::of(info.kind), mainWindowText(info.titleKey), QString::fromLatin1(info.icon));
        }
        if (group != SidebarGroup::folders)
            continue;
        QPushButton* newFolder = addRow(layout, QStringLiteral("sidebar-new-folder"), MainWindowTr::tr("New Folder"),
            QStringLiteral("folder.badge.plus"));
        newFolder->setCheckable(false);
        connect(newFolder, &QPushButton::clicked, this, &MainSidebar::newFolderRequested);
        const QString folderIcon = QString::fromLatin1(sectionInfo(SidebarSection::Kind::folder).icon);
        for (const Folder& folder : m_folders) {
            const SidebarSection section = SidebarSection::folder(QString::fromStdString(folder.id));
            sectionRow(section, QString::fromStdString(folder.name), folderIcon);
            QPushButton* button = m_buttons.back().second;
            button->setContextMenuPolicy(Qt::CustomContextMenu);
            // The folder is captured by value, as m_folders is replaced when the list changes. The
            // menu goes through deleteLater because a menu hides before its chosen action is
            // triggered: deleting it at once would lose the command.
            connect(button, &QWidget::customContextMenuRequested, this, [this, folder, button](const QPoint& at) {
                QMenu* menu = contextMenuFor(folder);
                connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
                menu->popup(button->mapToGlobal(at));
            });
        }
    }
    layout->addStretch(1);
    // The highlight and the enabling of the new rows.
    const std::vector<Folder> folders = m_folders;
    // The copy equals m_folders, so this call takes the highlight path and doesn't rebuild again.
    update(m_selected, folders, m_bulkRunning);
}

QPushButton* MainSidebar::row(const QString& identifier) const
{
    for (const auto& [name, button] : m_buttons) {
        if (name == identifier)
            return button;
    }
    return nullptr;
}

QString MainSidebar::highlightedRow() const
{
    return row(m_highlighted) ? m_highlighted : QString();
}

// Parented to the sidebar, which deletes it at the latest. The actions carry their own copy of the
// folder, so they name the right one even if the rows change while the menu is open.
QMenu* MainSidebar::contextMenuFor(const Folder& folder)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sidebar-folder-menu"));
    //: Sidebar: context-menu command that renames a folder
    QAction* rename = menu->addAction(MainWindowTr::tr("Rename…"));
    rename->setObjectName(QStringLiteral("sidebar-folder-rename"));
    connect(rename, &QAction::triggered, this, [this, folder] { Q_EMIT renameFolderRequested(folder); });
    QAction* remove = menu->addAction(MainWindowTr::tr("Delete Folder"));
    remove->setObjectName(QStringLiteral("sidebar-folder-delete"));
    connect(remove, &QAction::triggered, this, [this, folder] { Q_EMIT deleteFolderRequested(folder); });
    return menu;
}

void MainSidebar::retranslate()
{
    // Titles are fixed when a row is made, so a new language needs new rows.
    rebuild();
}

} // namespace vell

#include "moc_MainSidebar.cpp"
