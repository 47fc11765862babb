/*
 * Lays out one permission as texts on the left and a trailing area of badges and buttons, and
 * decides from a Content value which of those parts show. setContent stores the value, sets texts
 * and visibilities and then calls placeTrailing, which measures the visible parts and moves the
 * area beside or under the texts; a resize repeats that step. setCompact changes margins and gaps,
 * one of which placeTrailing reads. The click handlers consult the stored content before they
 * signal.
 */
#include "Onboarding/PermissionRow.h"

#include "Design/DesignSystem.h"
#include "Onboarding/OnboardingSlide.h"
#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>

namespace vell {

namespace {
QPushButton* capsuleButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    design::setTextStyle(button, design::TextStyle::calloutStrong);
    ui::setStyleRole(button, QStringLiteral("capsule-button"));
    return button;
}
} // namespace

PermissionRow::PermissionRow(QString identifierBase, QWidget* parent)
    : QFrame(parent)
    , m_identifierBase(std::move(identifierBase))
{
    setObjectName(m_identifierBase + QStringLiteral("-row"));
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    m_column = column;
    auto* line = new QHBoxLayout;
    line->setSpacing(design::space::m);
    auto* texts = new QVBoxLayout;
    m_texts = texts;
    m_title = onboardingLabel(m_identifierBase + QStringLiteral("-title"), design::TextStyle::headline, this);
    m_title->setWordWrap(true);
    m_detail = onboardingLabel(m_identifierBase + QStringLiteral("-detail"), design::TextStyle::callout, this);
    m_detail->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    line->addLayout(texts, 1);
    // Starts with no width; setCompact gives it the gap that fits the chosen density, which is why
    // it is kept as a member.
    m_beforeTrailing = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    line->addSpacerItem(m_beforeTrailing);
    m_line = line;
    m_check = onboardingLabel(m_identifierBase + QStringLiteral("-granted"), design::TextStyle::display, this);
    symbols::setLabelSymbol(m_check, QStringLiteral("checkmark.circle.fill"), 22, design::grantGreen());
    m_badge = onboardingLabel(
        m_identifierBase + QStringLiteral("-restart-required"), design::TextStyle::captionStrong, this);
    m_limitBadge
        = onboardingLabel(m_identifierBase + QStringLiteral("-limited"), design::TextStyle::captionStrong, this);
    // A longer phrase than a button's: it wraps rather than widen the column.
    m_limitBadge->setWordWrap(true);
    m_limitBadge->setFixedWidth(140);
    m_limitBadge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The right-hand area: beside the texts while they keep room for their
    // two lines there, else under them (the badge and the restart button of
    // a long language).
    m_trailing = new QWidget(this);
    auto* trailing = new QHBoxLayout(m_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(design::space::sm);
    m_primary = capsuleButton(m_trailing);
    m_restart = capsuleButton(m_trailing);
    // All five become direct children of the trailing widget, where placeTrailing looks for them,
    // and the list's order is their order on screen.
    for (QWidget* part : std::initializer_list<QWidget*> { m_check, m_badge, m_limitBadge, m_primary, m_restart }) {
        part->setParent(m_trailing);
        trailing->addWidget(part);
    }
    line->addWidget(m_trailing);
    column->addLayout(line);
    m_under = new QHBoxLayout;
    m_under->setContentsMargins(0, 0, 0, 0);
    // The stretch stays behind whatever is inserted at index 0, which keeps the trailing area at
    // the left.
    m_under->addStretch(1);
    column->addLayout(m_under);
    m_note = onboardingLabel(m_identifierBase + QStringLiteral("-note"), design::TextStyle::caption, this);
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    m_limitNote = onboardingLabel(m_identifierBase + QStringLiteral("-limit-note"), design::TextStyle::caption, this);
    m_limitNote->setWordWrap(true);
    column->addWidget(m_limitNote);
    setCompact(false);
    design::setTextTone(m_badge, design::TextTone::accent);
    design::setTextTone(m_limitBadge, design::TextTone::accent);
    design::setTextTone(m_limitNote, design::TextTone::tertiary);
    design::setTextTone(m_note, design::TextTone::tertiary);
    design::setTextTone(m_detail, design::TextTone::secondary);
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_content.primaryAction)
            Q_EMIT primaryActionTriggered();
    });
    connect(m_restart, &QPushButton::clicked, this, [this] {
        if (m_content.restartAction)
            Q_EMIT restartActionTriggered();
    });
    // The default content is denied with no action and no limit, so the check mark, badges, notes
    // and buttons all start hidden.
    setContent({});
}

void PermissionRow::setContent(Content content)
{
    m_content = std::move(content);
    m_title->setText(m_content.title);
    m_detail->setText(m_content.detail);
    using Status = InputPermission::Status;
    const Status status = m_content.status;
    // A limit replaces the check mark and the primary button but not the restart parts: granted
    // with a limit badge shows that badge alone, while staleNeedsRestart with one shows both
    // badges.
    const bool limited = !m_content.limitBadge.isEmpty();
    m_check->setVisible(status == Status::granted && !limited);
    m_limitBadge->setVisible(limited);
    m_limitBadge->setText(m_content.limitBadge);
    // A note also says what the user does where nothing is limited.
    m_limitNote->setVisible(!m_content.limitNote.isEmpty());
    m_limitNote->setText(m_content.limitNote);
    const bool primary = status == Status::denied && !limited && m_content.primaryAction;
    m_primary->setVisible(primary);
    if (primary) {
        m_primary->setText(m_content.primaryAction->label);
        // The object name follows the action, so base "mic" with identifier "grant" gives
        // "mic-grant"; while hidden, the button keeps its last name and label.
        m_primary->setObjectName(m_identifierBase + QLatin1Char('-') + m_content.primaryAction->identifier);
    }
    const bool stale = status == Status::staleNeedsRestart;
    m_badge->setVisible(stale);
    m_badge->setText(m_content.restartBadge);
    const bool restart = stale && m_content.restartAction;
    m_restart->setVisible(restart);
    if (restart) {
        m_restart->setText(m_content.restartAction->label);
        m_restart->setObjectName(m_identifierBase + QLatin1Char('-') + m_content.restartAction->identifier);
    }
    m_note->setVisible(stale);
    m_note->setText(m_content.staleNote);
    // Comes last, since it measures the texts and counts the parts made visible above.
    placeTrailing();
}

void PermissionRow::setCompact(bool compact)
{
    const int vertical = compact ? design::space::sm : design::space::l;
    // The side margins are the same in both modes, and placeTrailing subtracts exactly these two
    // when it works out the room.
    m_column->setContentsMargins(design::space::l, vertical, design::space::l, vertical);
    // Between the texts and what sits under them (a button, a note), and
    // between the title and its detail.
    m_column->setSpacing(compact ? design::space::sm : design::space::m);
    m_texts->setSpacing(compact ? 0 : design::space::xs);
    // Between the texts and what stands beside them.
    m_gapBeforeTrailing = compact ? design::space::s : design::space::l;
    m_beforeTrailing->changeSize(m_gapBeforeTrailing, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // A spacer resized after it joined a layout takes effect only once that layout is invalidated.
    m_line->invalidate();
}

void PermissionRow::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The choice rests on the row's width, not on where the area sits now, so a height change that
    // follows a move gives the same answer and the area does not flip back and forth.
    placeTrailing();
}

void PermissionRow::placeTrailing()
{
    // The right-hand area's width on one line, whichever way it runs now.
    auto* parts = static_cast<QBoxLayout*>(m_trailing->layout());
    int oneLine = 0;
    int shown = 0;
    for (QWidget* part : m_trailing->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isHidden tells what setContent chose even before the row is on screen, when isVisible
        // would be false for every part.
        if (part->isHidden())
            continue;
        oneLine += part->sizeHint().width();
        ++shown;
    }
    oneLine += parts->spacing() * std::max(0, shown - 1);
    // The texts want the title on one line and the detail on two at most.
    const int texts = std::max(m_title->fontMetrics().horizontalAdvance(m_title->text()),
        m_detail->fontMetrics().horizontalAdvance(m_detail->text()) / 2
            + m_detail->fontMetrics().averageCharWidth() * 4);
    const int room = contentsRect().width() - design::space::l * 2;
    // With texts wanting 230, a gap of 16, a spacing of 12 and an area of 200, a room of 458 keeps
    // the area beside the texts and 457 moves it under them.
    const bool under = room < texts + m_gapBeforeTrailing + m_line->spacing() + oneLine;
    // Under the texts and still too wide (a narrow window in Russian): the
    // badge above the button, so the row does not hold the page wide.
    const auto direction = under && room < oneLine ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (parts->direction() != direction) {
        parts->setDirection(direction);
        // In a column each part could stretch to the full width, so it is aligned left; back in a
        // row the alignment is cleared. Hidden parts are included, as a later setContent may show
        // them without a change of direction.
        for (QWidget* part : m_trailing->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            parts->setAlignment(part, direction == QBoxLayout::TopToBottom ? Qt::AlignLeft : Qt::Alignment());
    }
    QBoxLayout* into = under ? m_under : m_line;
    // The area is already in the right layout, so a resize that changes nothing stops here.
    // Otherwise it leaves one layout before joining the other, and removeWidget keeps it a child
    // of the row.
    if (into->indexOf(m_trailing) >= 0)
        return;
    (under ? m_line : m_under)->removeWidget(m_trailing);
    // Under the texts it starts where they do.
    if (under)
        m_under->insertWidget(0, m_trailing);
    else
        m_line->addWidget(m_trailing);
}

} // namespace vell

#include "moc_PermissionRow.cpp"
