#include "Design/VellComponents.h"

#include "Design/DesignSystem.h"
#include "UI/StyleRole.h"

#include <QResizeEvent>
#include <algorithm>

namespace vell {

VellTextField::VellTextField(QWidget* parent)
    : QLineEdit(parent)
{
    design::setTextStyle(this, design::TextStyle::input);
    // The style sheet draws the focused edge by ":focus".
    ui::setStyleRole(this, QStringLiteral("text-field"));
}

VellPrimaryButton::VellPrimaryButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    design::setTextStyle(this, design::TextStyle::subheadline);
    setCursor(Qt::PointingHandCursor);
    ui::setStyleRole(this, QStringLiteral("primary-button"));
    ui::setStyleState(this, "disabledLook", false);
}

void VellPrimaryButton::setDisabledLook(bool disabled)
{
    m_disabledLook = disabled;
    ui::setStyleState(this, "disabledLook", disabled);
}

VellGhostButton::VellGhostButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    design::setTextStyle(this, design::TextStyle::subheadline);
    // The symbol as large as the words, so a symbol-only button stands as
    // tall as a labelled one beside it.
    const int symbol = design::symbolSize(design::TextStyle::subheadline);
    setIconSize(QSize(symbol, symbol));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    ui::setStyleRole(this, QStringLiteral("ghost-button"));
}

void VellGhostButton::setFittedText(const QString& text)
{
    m_fittedText = text;
    // Narrower than its label when the row is (a push button's own policy
    // keeps it at least as wide as the whole label).
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    fitText();
    updateGeometry();
}

int VellGhostButton::chromeWidth() const
{
    return QPushButton::sizeHint().width() - fontMetrics().horizontalAdvance(text());
}

QSize VellGhostButton::sizeHint() const
{
    QSize size = QPushButton::sizeHint();
    if (m_fittedText)
        size.setWidth(chromeWidth() + fontMetrics().horizontalAdvance(*m_fittedText));
    return size;
}

QSize VellGhostButton::minimumSizeHint() const
{
    QSize size = QPushButton::minimumSizeHint();
    if (m_fittedText) {
        // A few letters and the ellipsis at the least.
        const QString shortest = m_fittedText->left(3) + QStringLiteral("…");
        size.setWidth(std::min(sizeHint().width(), chromeWidth() + fontMetrics().horizontalAdvance(shortest)));
    }
    return size;
}

void VellGhostButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    fitText();
}

void VellGhostButton::fitText()
{
    if (!m_fittedText)
        return;
    const int room = width() - chromeWidth();
    // Whole until a layout first gives the button its width.
    const bool fits = !testAttribute(Qt::WA_Resized) || fontMetrics().horizontalAdvance(*m_fittedText) <= room;
    const QString shown = fits ? *m_fittedText : fontMetrics().elidedText(*m_fittedText, Qt::ElideRight, room);
    if (shown != text())
        setText(shown);
    setToolTip(fits ? QString() : QString(*m_fittedText).replace(QStringLiteral("&&"), QStringLiteral("&")));
}

VellSectionHeader::VellSectionHeader(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    design::setTextStyle(this, design::TextStyle::overline);
    setHeaderText(text);
    ui::setStyleRole(this, QStringLiteral("section-header"));
}

void VellSectionHeader::setHeaderText(const QString& text)
{
    setText(text);
}

VellDivider::VellDivider(QWidget* parent, Qt::Orientation orientation)
    : QFrame(parent)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    ui::setStyleRole(this, QStringLiteral("divider"));
}

} // namespace vell

#include "moc_VellComponents.cpp"
