#include "Design/VellComponents.h"

#include "Design/DesignSystem.h"

#include <QEvent>

namespace vell {

namespace {
QString css(const QColor& color)
{
    return color.name(QColor::HexArgb);
}
QString rgba(const QColor& color, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(alpha * color.alphaF(), 'f', 3));
}
// Setting a style sheet sends a palette change: only a changed sheet is set.
void applySheet(QWidget* widget, const QString& sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}
bool isPaletteChange(QEvent* event)
{
    return event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange;
}
} // namespace

VellTextField::VellTextField(QWidget* parent)
    : QLineEdit(parent)
{
    setFont(design::input());
    restyle();
}

void VellTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    restyle();
}

void VellTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    restyle();
}

void VellTextField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (isPaletteChange(event))
        restyle();
}

void VellTextField::restyle()
{
    const QPalette& p = palette();
    const QColor edge = hasFocus() ? design::accent(p) : design::border(p);
    const QString width = hasFocus() ? QStringLiteral("1.5px") : QStringLiteral("1px");
    const QString sheet
        = QStringLiteral("QLineEdit { padding: 12px; background: %1; border-radius: 8px; border: %2 solid %3; }")
              .arg(css(design::surface(p)), width, css(edge));
    applySheet(this, sheet);
}

VellPrimaryButton::VellPrimaryButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setFont(design::subheadline());
    setCursor(Qt::PointingHandCursor);
    restyle();
}

void VellPrimaryButton::setDisabledLook(bool disabled)
{
    m_disabledLook = disabled;
    restyle();
}

void VellPrimaryButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (isPaletteChange(event))
        restyle();
}

void VellPrimaryButton::restyle()
{
    const QColor accent = design::accent(palette());
    const double alpha = m_disabledLook ? 0.4 : 1.0;
    applySheet(this,
        QStringLiteral("QPushButton { color: white; padding: 12px 24px; border: none; border-radius: 8px; "
                       "background: %1; } QPushButton:pressed { background: %2; }")
            .arg(rgba(accent, alpha), rgba(accent, alpha * 0.8)));
}

VellGhostButton::VellGhostButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setFont(design::subheadline());
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    restyle();
}

void VellGhostButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (isPaletteChange(event))
        restyle();
}

void VellGhostButton::restyle()
{
    const QColor accent = design::accent(palette());
    applySheet(this,
        QStringLiteral("QPushButton { color: %1; padding: 0 4px; border: none; background: transparent; } "
                       "QPushButton:pressed { color: %2; }")
            .arg(rgba(accent, 1.0), rgba(accent, 0.6)));
}

VellSectionHeader::VellSectionHeader(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    QFont font = design::captionStrong();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    font.setCapitalization(QFont::AllUppercase);
    setFont(font);
    setHeaderText(text);
    restyle();
}

void VellSectionHeader::setHeaderText(const QString& text)
{
    setText(text);
}

void VellSectionHeader::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (isPaletteChange(event))
        restyle();
}

void VellSectionHeader::restyle()
{
    // From the theme palette: the label's own palette carries the colour its
    // sheet gave it.
    applySheet(this, QStringLiteral("QLabel { color: %1; }").arg(css(design::themeColor(design::TextTone::tertiary))));
}

VellDivider::VellDivider(QWidget* parent)
    : QFrame(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    restyle();
}

void VellDivider::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (isPaletteChange(event))
        restyle();
}

void VellDivider::restyle()
{
    applySheet(this, QStringLiteral("QFrame { background: %1; border: none; }").arg(css(design::border(palette()))));
}

} // namespace vell
