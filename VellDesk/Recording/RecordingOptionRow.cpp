/*
 * Makes a push button whose face is child labels in a layout, not the button's own text and icon.
 * That layout answers the size overrides, so the row's height follows the wrapped texts at the
 * width it is given. The enter and leave handlers record the hover state in a dynamic property and
 * then call restyle, which reads it back.
 */
#include "Recording/RecordingOptionRow.h"

#include "Design/DesignSystem.h"
#include "Recording/RecordingViewText.h"
#include "UI/StyleRole.h"

#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vell {

RecordingOptionRow::RecordingOptionRow(const QString& symbol, bool isPrimary, QWidget* parent)
    : QPushButton(parent)
    , m_isPrimary(isPrimary)
{
    // A flat button leaves its native panel unpainted in most styles, so the labels are not drawn
    // over a bevel.
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setProperty("isHovered", false);
    // Expanding lets the row shrink to minimumSizeHint, while Minimum keeps its height from going
    // below the size hint.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(design::space::l, design::space::m, design::space::l, design::space::m);
    row->setSpacing(design::space::m);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(28, 28);
    m_icon->setAlignment(Qt::AlignCenter);
    recordingview::setSymbol(m_icon, symbol, 20);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::space::xxs);
    m_title = recordingview::plainLabel({}, this);
    design::setTextStyle(m_title, design::TextStyle::headline);
    m_title->setWordWrap(true);
    m_subtitle = recordingview::plainLabel({}, this);
    design::setTextStyle(m_subtitle, design::TextStyle::callout);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_shortcut = recordingview::plainLabel({}, this);
    design::setTextStyle(m_shortcut, design::TextStyle::caption);
    m_shortcut->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_shortcut, 0, Qt::AlignVCenter);
    // Mouse events over a label go to the button beneath, so the row reacts as one surface.
    for (QLabel* label : { m_icon, m_title, m_subtitle, m_shortcut })
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    restyle();
}

void RecordingOptionRow::setTexts(const QString& title, const QString& subtitle, const QString& shortcut)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    m_shortcut->setText(shortcut);
    // The button's own text stays empty, so a screen reader gets the title and subtitle from here.
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    updateGeometry();
}

// Follows the label's text, so call it after setTexts; the hint is available before the row is
// laid out.
int RecordingOptionRow::shortcutWidth() const
{
    return m_shortcut->sizeHint().width();
}

// Sets only a minimum: a narrower text sits at the right edge of the shared width.
void RecordingOptionRow::setShortcutWidth(int width)
{
    m_shortcut->setMinimumWidth(width);
}

void RecordingOptionRow::restyle()
{
    design::setTextTone(m_icon, m_isPrimary ? design::TextTone::accent : design::TextTone::secondary);
    design::setTextTone(m_title, design::TextTone::primary);
    design::setTextTone(m_subtitle, design::TextTone::secondary);
    design::setTextTone(m_shortcut, design::TextTone::tertiary);
    ui::setStyleRole(this, QStringLiteral("option-row"));
    ui::setStyleState(this, "hovered", property("isHovered").toBool());
}

// QPushButton would measure its own empty text and ignore the labels.
QSize RecordingOptionRow::sizeHint() const
{
    return layout()->sizeHint();
}

// As narrow as the wrapped texts allow (a push button's own minimum is its
// whole preferred width).
QSize RecordingOptionRow::minimumSizeHint() const
{
    return layout()->minimumSize();
}

bool RecordingOptionRow::hasHeightForWidth() const
{
    return layout()->hasHeightForWidth();
}

// The total includes the layout's margins, which plain heightForWidth of a box layout would also
// need added by its caller.
int RecordingOptionRow::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

void RecordingOptionRow::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    setProperty("isHovered", true);
    restyle();
}

void RecordingOptionRow::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    setProperty("isHovered", false);
    restyle();
}

} // namespace vell

#include "moc_RecordingOptionRow.cpp"
