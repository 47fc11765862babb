#include "Design/VellComponents.h"

#include "Design/DesignSystem.h"
#include "UI/StyleRole.h"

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
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    ui::setStyleRole(this, QStringLiteral("ghost-button"));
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
