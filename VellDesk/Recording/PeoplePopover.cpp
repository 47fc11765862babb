/*
 * Lets the user search, assign, create, rename and delete people for one speaker chip. The popover
 * keeps no people or filter of its own: typed text goes to the chip, and refresh() reads filter,
 * error and people back from it and rebuilds the list. Clicks and menu commands are passed to the
 * chip as calls. The row pointers last from one rebuild to the next, so callers fetch them again
 * after a refresh.
 */
#include "Recording/PeoplePopover.h"

#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "Recording/RecordingViewText.h"
#include "Recording/SpeakerChipView.h"
#include "UI/LayoutClearing.h"
#include "UI/StyleRole.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vell {

namespace {

// Keeps the translation context at PeoplePopover, without the namespace.
struct PeoplePopoverTr {
    Q_DECLARE_TR_FUNCTIONS(PeoplePopover)
};

} // namespace

namespace {
constexpr int kWidth = 360;
constexpr int kPadding = 12;
constexpr int kRowHeight = 32;
constexpr int kListMaxHeight = 220;
// Ties a row to its person. A right-click finds the person through this property, so a row without
// it, such as the create row, has no context menu.
const char* const kPersonIdProperty = "personId";

QPushButton* plainRowButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setFixedHeight(kRowHeight);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui::setStyleRole(button, QStringLiteral("people-row"));
    return button;
}
} // namespace

// The chip is held by reference and used by the handlers below, so it has to outlive the popover.
PeoplePopover::PeoplePopover(SpeakerChipView& chip, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_chip(chip)
{
    setObjectName(QStringLiteral("people-popover"));
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(design::space::s);

    m_search = new VellTextField(this);
    m_search->setObjectName(QStringLiteral("people-search-field"));
    column->addWidget(m_search);
    // This handler passes the text to the chip and rebuilds nothing itself; the rows change when
    // refresh() runs.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_chip.setFilter(text); });

    m_errorBanner = new QFrame(this);
    m_errorBanner->setObjectName(QStringLiteral("people-error-banner"));
    auto* banner = new QHBoxLayout(m_errorBanner);
    banner->setContentsMargins(design::space::s, design::space::xs, design::space::s, design::space::xs);
    banner->setSpacing(design::space::xs);
    m_errorIcon = new QLabel(m_errorBanner);
    recordingview::setSymbol(m_errorIcon, QStringLiteral("exclamationmark.triangle.fill"), 11);
    m_errorIcon->setFixedWidth(16);
    m_errorIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    banner->addWidget(m_errorIcon, 0, Qt::AlignTop);
    m_errorText = recordingview::plainLabel({}, m_errorBanner);
    design::setTextStyle(m_errorText, design::TextStyle::caption);
    m_errorText->setWordWrap(true);
    banner->addWidget(m_errorText, 1);
    column->addWidget(m_errorBanner);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Six rows of 32 take 192 before spacing and fit under the 220 cap; a seventh makes 224, and
    // the list scrolls.
    m_scroll->setMaximumHeight(kListMaxHeight);
    m_listHost = new QWidget(m_scroll);
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(design::space::xxs);
    m_scroll->setWidget(m_listHost);
    column->addWidget(m_scroll);

    // Right-clicks on a row (enabled or not) reach the list.
    m_listHost->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listHost, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // childAt() gives the innermost child, so the loop climbs until it meets a widget with a
        // person id. Reaching the host means the click hit a gap or the create row.
        QWidget* hit = m_listHost->childAt(pos);
        while (hit && hit != m_listHost && !hit->property(kPersonIdProperty).isValid())
            hit = hit->parentWidget();
        if (!hit || hit == m_listHost)
            return;
        if (QMenu* menu = contextMenuFor(hit->property(kPersonIdProperty).toString())) {
            // popup() returns at once, so the menu has to delete itself when it closes; otherwise
            // menus would pile up until the popover goes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_listHost->mapToGlobal(pos));
        }
    });
    refresh();
}

bool PeoplePopover::isErrorShown() const
{
    // Asks for the banner's own hidden flag, since isVisible() would also be false while the
    // popover itself is not on screen.
    return !m_errorBanner->isHidden();
}

void PeoplePopover::refresh()
{
    m_search->setPlaceholderText(PeoplePopoverTr::tr("Search or create…"));
    // Writing the text only when it differs keeps the cursor in place while the user types.
    // setText() also emits textChanged, which calls the chip again; with equal texts that round
    // does not start.
    if (m_search->text() != m_chip.filter())
        m_search->setText(m_chip.filter());

    const auto& error = m_chip.loadError();
    m_errorBanner->setVisible(error.has_value());
    m_errorText->setText(error.value_or(QString()));
    design::setTextTone(m_errorIcon, design::TextTone::destructive);
    design::setTextTone(m_errorText, design::TextTone::secondary);
    rebuildRows();
}

void PeoplePopover::rebuildRows()
{
    // The stored pointers are dropped together with the layout's contents, so the accessors do not
    // hand out rows of the list before.
    ui::clearLayout(m_list);
    m_rows.clear();
    m_createRow = nullptr;
    m_emptyText = nullptr;

    // While the chip works, the rows are shown but disabled, so a second assignment or creation
    // cannot be clicked.
    const bool working = m_chip.isWorking();
    const std::vector<Person> shown = m_chip.filteredPeople();
    for (const Person& person : shown) {
        QPushButton* row = plainRowButton(m_listHost);
        row->setObjectName(QStringLiteral("person-row"));
        // A button takes an ampersand as the mark of a shortcut key, so a name such as "A & B"
        // goes through escapeMnemonic first.
        row->setText(design::escapeMnemonic(QString::fromStdString(person.displayName)));
        row->setProperty(kPersonIdProperty, QString::fromStdString(person.id));
        row->setEnabled(!working);
        // The lambda keeps its own copy of the person, as the list it came from is gone when this
        // method returns.
        connect(row, &QPushButton::clicked, this, [this, person] { m_chip.assignPerson(person); });
        m_list->addWidget(row);
        m_rows.push_back(row);
    }

    const QString name = recordingview::trimmedBlanks(m_chip.filter());
    if (m_chip.canCreatePerson()) {
        m_createRow = plainRowButton(m_listHost);
        m_createRow->setObjectName(QStringLiteral("create-person-row"));
        auto* content = new QHBoxLayout(m_createRow);
        content->setContentsMargins(design::space::xs, 0, design::space::xs, 0);
        content->setSpacing(design::space::xs);
        auto* plus = new QLabel(m_createRow);
        recordingview::setSymbol(plus, QStringLiteral("plus"), 12);
        // The labels lie on top of the button; letting the mouse through keeps the whole row
        // clickable.
        plus->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->addWidget(plus);
        //: People list: followed by a quoted name, adds a person of that name
        const QString full = PeoplePopoverTr::tr("Create") + QStringLiteral(" “") + name + QStringLiteral("”");
        auto* text = recordingview::plainLabel({}, m_createRow);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        design::setTextStyle(text, design::TextStyle::label);
        text->setToolTip(full);
        // The visible text may lose its middle, so the whole text is kept here and in the tooltip.
        text->setProperty("fullText", full);
        // Comes to 360 - 24 - 8 - 12 - 4 - 8 = 304 pixels for the text; a longer one is shortened
        // in the middle, which leaves the closing quote in sight.
        const int room = kWidth - 2 * kPadding - 8 - 12 - 4 - 8;
        text->setText(text->fontMetrics().elidedText(full, Qt::ElideMiddle, room));
        content->addWidget(text, 1);
        design::setTextTone(plus, design::TextTone::accent);
        design::setTextTone(text, design::TextTone::accent);
        m_createRow->setEnabled(!working);
        connect(m_createRow, &QPushButton::clicked, this, [this] { m_chip.createAndAssignPerson(); });
        m_list->addWidget(m_createRow);
    }

    // Shown when there is nobody to list and the filter is blank. A search for "Zed" without a
    // match does not bring it up.
    if (shown.empty() && name.isEmpty()) {
        m_emptyText = recordingview::plainLabel(PeoplePopoverTr::tr("No people yet. Type a name above."), m_listHost);
        m_emptyText->setObjectName(QStringLiteral("people-empty-text"));
        design::setTextStyle(m_emptyText, design::TextStyle::caption);
        m_emptyText->setContentsMargins(design::space::xs, 0, design::space::xs, 0);
        design::setTextTone(m_emptyText, design::TextTone::secondary);
        m_list->addWidget(m_emptyText);
    }
    // Takes up the spare height, so a short list stays at the top.
    m_list->addStretch(1);
    adjustSize();
}

QMenu* PeoplePopover::contextMenuFor(const QString& personId)
{
    // Looks through all the chip's people, also those the filter leaves out, and answers null for
    // an id that is not among them.
    const auto& people = m_chip.people();
    const auto found = std::find_if(people.begin(), people.end(),
        [&](const Person& person) { return QString::fromStdString(person.id) == personId; });
    if (found == people.end())
        return nullptr;
    const Person& person = *found;
    auto* menu = new QMenu(this);
    //: People list: context-menu command that renames a person
    QAction* rename = menu->addAction(PeoplePopoverTr::tr("Rename…"));
    // Both commands keep a copy of the person, because the chip's list may change while the menu
    // is open.
    connect(rename, &QAction::triggered, this, [this, person] { m_chip.renamePerson(person); });
    //: People list: context-menu command that deletes a person
    QAction* remove = menu->addAction(PeoplePopoverTr::tr("Delete"));
    remove->setProperty("destructive", true);
    connect(remove, &QAction::triggered, this, [this, person] { m_chip.deletePerson(person); });
    return menu;
}

void PeoplePopover::hideEvent(QHideEvent* event)
{
    // The base class handles the event before listeners hear of it.
    QFrame::hideEvent(event);
    Q_EMIT hidden();
}

} // namespace vell

#include "moc_PeoplePopover.cpp"
