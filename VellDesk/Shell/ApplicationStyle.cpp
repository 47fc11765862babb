#include "Shell/ApplicationStyle.h"

#include "Design/DesignSystem.h"
#include "UI/SymbolIcons.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

namespace vell {

namespace {

// The standard push button: a rounded frame on the field's colour with room
// around its label, as wide as the label and that room ask. The property
// "controlSize" ("small", "large") picks the room of a smaller or a larger
// button; a flat button stays plain until it is pressed.
int standardButtonPadding(const QWidget* widget)
{
    const QString size = widget ? widget->property("controlSize").toString() : QString();
    if (size == QLatin1String("small"))
        return design::space::s;
    if (size == QLatin1String("large"))
        return design::space::l;
    return design::space::m;
}

bool drawStandardButton(const QStyleOption* option, QPainter* painter)
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    const bool down = option->state & (QStyle::State_Sunken | QStyle::State_On);
    if (button && (button->features & QStyleOptionButton::Flat) && !down)
        return true;
    const QPalette& palette = option->palette;
    const bool enabled = option->state & QStyle::State_Enabled;
    QColor fill = palette.color(QPalette::Base);
    if (down)
        fill = design::surfaceHover(palette);
    else if (enabled && (option->state & QStyle::State_MouseOver))
        fill = design::surface(palette);
    const bool isDefault = button && (button->features & QStyleOptionButton::DefaultButton);
    const QColor edge = isDefault && enabled ? design::accent(palette)
                                             : design::wash(palette.color(QPalette::WindowText), enabled ? 0.35 : 0.18);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(edge, 1.0));
    painter->setBrush(fill);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter->restore();
    return true;
}

} // namespace

ApplicationStyle::ApplicationStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool ApplicationStyle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            auto* focused = static_cast<QWidget*>(watched);
            // The innermost area first, then each around it, so that the
            // control ends up in view of the window; the whole control, not
            // only a field's cursor line (as ensureWidgetVisible() would).
            for (QWidget* at = focused->parentWidget(); at && !at->isWindow(); at = at->parentWidget()) {
                auto* area = qobject_cast<QScrollArea*>(at);
                if (!area || !area->widget() || !area->widget()->isAncestorOf(focused))
                    continue;
                const QRect place(focused->mapTo(area->widget(), QPoint()), focused->size());
                area->ensureVisible(place.center().x(), place.center().y(), place.width() / 2 + design::space::m,
                    place.height() / 2 + design::space::m);
            }
        }
    }
    return QProxyStyle::eventFilter(watched, event);
}

QIcon ApplicationStyle::standardIcon(
    StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    switch (standardIcon) {
    case SP_ToolBarHorizontalExtensionButton:
        return symbols::icon(QStringLiteral("chevron.right"));
    case SP_ToolBarVerticalExtensionButton:
        return symbols::icon(QStringLiteral("chevron.down"));
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}

void ApplicationStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // A scroll area that holds a page is no Tab stop of its own: nothing of
    // it shows where the keyboard is, its controls are the stops, and it
    // scrolls the one Tab reaches into view.
    if (qobject_cast<QScrollArea*>(widget))
        widget->setFocusPolicy(Qt::NoFocus);
}

void ApplicationStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element == CE_PushButtonLabel && button && !button->text.isEmpty()) {
        QStyleOptionButton fitted = *button;
        const int room
            = option->rect.width() - (button->icon.isNull() ? 0 : button->iconSize.width() + design::space::xs);
        // Each line of a label of several lines is cut on its own.
        QStringList lines = button->text.split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = option->fontMetrics.elidedText(line, Qt::ElideRight, std::max(room, 0), Qt::TextShowMnemonic);
        fitted.text = lines.join(QLatin1Char('\n'));
        QProxyStyle::drawControl(element, &fitted, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
    // Fusion draws a default button's frame as it draws focus: the ring
    // tells the two apart.
    if (element == CE_PushButton && (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange))
        drawPrimitive(PE_FrameFocusRect, option, painter, widget);
}

void ApplicationStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    // The standard button this style draws frames a combo box too, without
    // Fusion's focus outline: the ring says where the keyboard is.
    if ((control == CC_ComboBox || control == CC_ToolButton) && (option->state & State_HasFocus)
        && (option->state & State_KeyboardFocusChange))
        drawPrimitive(PE_FrameFocusRect, option, painter, widget);
}

namespace {

// The ring takes the outer 4 px of a control; its text keeps 5 px from it,
// as a push button's label does. Fusion starts a combo box's text 2 px in.
constexpr int kComboTextInset = 4 + 5 - 2;

} // namespace

QRect ApplicationStyle::subControlRect(
    ComplexControl control, const QStyleOptionComplex* option, SubControl subControl, const QWidget* widget) const
{
    QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    if (control == CC_ComboBox && subControl == SC_ComboBoxEditField)
        rect.adjust(option->direction == Qt::RightToLeft ? 0 : kComboTextInset, 0,
            option->direction == Qt::RightToLeft ? -kComboTextInset : 0, 0);
    return rect;
}

QSize ApplicationStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& contentsSize, const QWidget* widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    if (type == CT_ComboBox)
        size.rwidth() += kComboTextInset;
    if (type == CT_PushButton)
        size.setWidth(std::max(size.width(), contentsSize.width() + 2 * (standardButtonPadding(widget) + 1)));
    switch (type) {
    case CT_PushButton:
    case CT_ComboBox:
    case CT_LineEdit:
    case CT_SpinBox:
        if (option)
            size.setHeight(std::max(size.height(), design::controlHeight(option->fontMetrics)));
        break;
    default:
        break;
    }
    return size;
}

void ApplicationStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element == PE_PanelButtonCommand && drawStandardButton(option, painter))
        return;
    if (element == PE_FrameFocusRect) {
        // The keyboard's place is seen at a glance: a ring in the accent,
        // where Fusion draws a faint dotted line, with a line of the colour
        // that reads on the accent inside it (the ring shows on a control
        // filled with the accent too) and one of the text's colour, so that
        // it is never taken for a chosen control's accent edge.
        const QColor accent = option->palette.color(QPalette::Active, QPalette::Highlight);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        // Around the whole control, not its text's tight box.
        const QRectF around = QRectF(widget ? widget->rect() : option->rect);
        painter->setPen(QPen(accent, 2.0));
        painter->drawRoundedRect(around.adjusted(1, 1, -1, -1), 4, 4);
        painter->setPen(QPen(design::onAccent(accent), 1.0));
        painter->drawRoundedRect(around.adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
        painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::WindowText), 1.0));
        painter->drawRoundedRect(around.adjusted(3.5, 3.5, -3.5, -3.5), 2, 2);
        painter->restore();
        return;
    }
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QPalette& palette = option->palette;
    const bool enabled = option->state & State_Enabled;
    const bool on = option->state & (State_On | State_NoChange);
    const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
    // The edge, the text's colour let through over the window, keeps 3:1
    // against it in either look; a disabled mark is fainter, as its label is.
    const QColor edge = design::wash(palette.color(QPalette::WindowText), enabled ? 0.55 : 0.3);
    const QColor fill = on ? (enabled ? accent : design::wash(accent, 0.45)) : palette.color(QPalette::Base);
    const int side = std::min(option->rect.width(), option->rect.height()) - 1;
    const QRectF box(option->rect.x() + (option->rect.width() - side) / 2.0 + 0.5,
        option->rect.y() + (option->rect.height() - side) / 2.0 + 0.5, side - 1, side - 1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(on ? fill : edge, 1.0));
    painter->setBrush(fill);
    if (element == PE_IndicatorRadioButton) {
        painter->drawEllipse(box);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(design::onAccent(fill));
            const double dot = box.width() * 0.36;
            painter->drawEllipse(box.center(), dot / 2, dot / 2);
        }
    } else {
        painter->drawRoundedRect(box, 3, 3);
        if (on) {
            QPen mark(design::onAccent(fill), std::max(1.5, box.width() / 8.0));
            mark.setCapStyle(Qt::RoundCap);
            mark.setJoinStyle(Qt::RoundJoin);
            painter->setPen(mark);
            painter->setBrush(Qt::NoBrush);
            QPainterPath path;
            if (option->state & State_NoChange) {
                path.moveTo(box.left() + box.width() * 0.25, box.center().y());
                path.lineTo(box.right() - box.width() * 0.25, box.center().y());
            } else {
                path.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
                path.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
                path.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.32);
            }
            painter->drawPath(path);
        }
    }
    painter->restore();
}

} // namespace vell

#include "moc_ApplicationStyle.cpp"
