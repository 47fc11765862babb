#include "Screens/FocusCheck.h"

#include "Screens/ScreenCheck.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vell::test::screens {

namespace {

QString nameOf(const QWidget* widget, const QWidget* window)
{
    QStringList parts;
    for (const QWidget* at = widget; at && at != window; at = at->parentWidget()) {
        if (!at->objectName().isEmpty())
            parts.prepend(at->objectName());
    }
    return QStringLiteral("%1 [%2]").arg(parts.isEmpty() ? QStringLiteral("(unnamed)") : parts.join(QLatin1Char('/')),
        QString::fromLatin1(widget->metaObject()->className()));
}

QRect placeIn(const QWidget* widget, const QWidget* window)
{
    return { widget->mapTo(window, QPoint()), widget->size() };
}

// The part of it in view, in the window.
QRect shownIn(const QWidget* widget, const QWidget* window)
{
    const QRect shown = widget->visibleRegion().boundingRect();
    return { widget->mapTo(window, shown.topLeft()), shown.size() };
}

// The widgets Tab stops on, in the order it does: what QWidget's own
// focusNextPrevChild() would take.
std::vector<QWidget*> tabStops(QWidget& window)
{
    std::vector<QWidget*> stops;
    for (QWidget* at = window.nextInFocusChain(); at && at != &window; at = at->nextInFocusChain()) {
        if (at->window() != &window || !(at->focusPolicy() & Qt::TabFocus) || !at->isEnabled()
            || !at->isVisibleTo(&window) || at->focusProxy())
            continue;
        stops.push_back(at);
    }
    return stops;
}

// A widget that only holds others: nothing of it is drawn that says where
// the keyboard is, and what it holds are the stops.
bool isContainer(const QWidget* widget)
{
    if (qobject_cast<const QScrollArea*>(widget))
        return true;
    static const QList<QByteArray> holders { "QWidget", "QFrame", "QStackedWidget", "QSplitter", "QGroupBox" };
    return holders.contains(QByteArray(widget->metaObject()->className()));
}

// Scrolled out of the view that holds it: Tab brings it into view.
bool scrolledAway(const QWidget* widget)
{
    for (const QWidget* at = widget->parentWidget(); at && !at->isWindow(); at = at->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(at);
        if (!area)
            continue;
        for (const QScrollBar* bar : { area->verticalScrollBar(), area->horizontalScrollBar() }) {
            if (bar && bar->maximum() > bar->minimum())
                return true;
        }
    }
    return false;
}

bool seen(const QWidget* widget)
{
    if (widget->width() <= 1 || widget->height() <= 1)
        return false;
    // A view whose viewport fills it shows through its viewport.
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget); area && area->viewport()->isVisible())
        return !area->viewport()->visibleRegion().isEmpty() || !widget->visibleRegion().isEmpty();
    return !widget->visibleRegion().isEmpty();
}

bool holds(const QLayout* layout, const QWidget* widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget || (item->layout() && holds(item->layout(), widget)))
            return true;
    }
    return false;
}

// Laid over the page rather than in it (a notice floating at the window's
// bottom edge): it is read after the page whatever it covers.
bool inOverlay(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* at = widget; at && at != window; at = at->parentWidget()) {
        const QWidget* parent = at->parentWidget();
        if (parent && parent->layout() && !holds(parent->layout(), at))
            return true;
    }
    return false;
}

// Whether Tab going from `from` to `to` runs back against the reading
// order: up within a column, or left along a row, or up into a column on
// the left. A step right into the next column, even to its top, runs on.
bool runsBack(const QRect& from, const QRect& to)
{
    const bool above = to.bottom() < from.top();
    const bool inColumnToTheRight = to.left() > from.right();
    const bool sameRow = to.top() <= from.bottom() && to.bottom() >= from.top();
    const bool left = to.right() < from.left();
    return (above && !inColumnToTheRight) || (sameRow && left);
}

void checkChain(QWidget& window, const std::vector<QWidget*>& stops, QStringList& faults)
{
    for (QWidget* stop : stops) {
        if (isContainer(stop))
            faults << QStringLiteral("%1: Tab stops on a container that shows nothing of its own")
                          .arg(nameOf(stop, &window));
        else if (!seen(stop) && !scrolledAway(stop))
            faults << QStringLiteral("%1: Tab stops on a widget no one can see").arg(nameOf(stop, &window));
    }
    // Only what can be seen has a place in the reading order.
    std::vector<QWidget*> placed;
    for (QWidget* stop : stops)
        if (seen(stop) && !isContainer(stop) && !inOverlay(stop, &window))
            placed.push_back(stop);
    if (placed.size() < 3)
        return;
    QStringList back;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        QWidget* from = placed[i];
        QWidget* to = placed[(i + 1) % placed.size()];
        if (runsBack(shownIn(from, &window), shownIn(to, &window)))
            back << QStringLiteral("%1 to %2").arg(nameOf(from, &window), nameOf(to, &window));
    }
    if (back.size() > 1)
        faults << QStringLiteral("Tab runs back against the reading order %1 times (once is the turn from the last "
                                 "stop to the first): %2")
                      .arg(QString::number(back.size()), back.join(QStringLiteral("; ")));
}

QImage grabAround(QWidget& window, const QWidget* widget)
{
    const QRect area = placeIn(widget, &window).adjusted(-3, -3, 3, 3) & window.rect();
    return window.grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
}

QColor mostOf(const QHash<QRgb, int>& colours)
{
    QColor found;
    int most = 0;
    for (auto it = colours.cbegin(); it != colours.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            found = QColor(it.key());
        }
    return found;
}

// The pixels focus changes by 3:1 or more (a ring, an edge, a fill that
// reads as changed), and the colours they take.
struct FocusChange {
    int pixels = 0;
    QHash<QRgb, int> colours;
    QColor colour;
};

FocusChange changeBetween(const QImage& before, const QImage& after)
{
    FocusChange change;
    if (before.size() != after.size())
        return change;
    QHash<QRgb, int> colours;
    for (int y = 0; y < before.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = 0; x < before.width(); ++x) {
            if (a[x] == b[x] || contrastRatio(QColor(a[x]), QColor(b[x])) < 3.0)
                continue;
            ++change.pixels;
            ++colours[b[x] | 0xff000000U];
        }
    }
    change.colour = mostOf(colours);
    change.colours = colours;
    return change;
}

// The colour a widget's outermost line of pixels shows, where it has an
// edge of its own: none where the edge is its fill's.
QColor edgeColour(const QImage& image)
{
    QHash<QRgb, int> colours;
    // The grab has 3 px around the widget.
    const QRect edge = image.rect().adjusted(3, 3, -4, -4);
    if (edge.width() < 10 || edge.height() < 10)
        return {};
    QHash<QRgb, int> inside;
    for (int y = edge.top() + 4; y <= edge.bottom() - 4; ++y)
        for (int x = edge.left() + 4; x <= edge.right() - 4; ++x)
            ++inside[image.pixel(x, y) | 0xff000000U];
    for (int x = edge.left(); x <= edge.right(); ++x) {
        ++colours[image.pixel(x, edge.top()) | 0xff000000U];
        ++colours[image.pixel(x, edge.bottom()) | 0xff000000U];
    }
    for (int y = edge.top(); y <= edge.bottom(); ++y) {
        ++colours[image.pixel(edge.left(), y) | 0xff000000U];
        ++colours[image.pixel(edge.right(), y) | 0xff000000U];
    }
    const QColor line = mostOf(colours);
    const QColor fill = mostOf(inside);
    const int apart = std::abs(line.red() - fill.red()) + std::abs(line.green() - fill.green())
        + std::abs(line.blue() - fill.blue());
    return apart < 30 ? QColor() : line;
}

// Two colours of one hue, both strong enough to read as that hue.
bool sameHue(const QColor& a, const QColor& b)
{
    if (!a.isValid() || !b.isValid() || a.hsvSaturationF() < 0.3F || b.hsvSaturationF() < 0.3F || a.hsvHue() < 0
        || b.hsvHue() < 0)
        return false;
    const int apart = std::abs(a.hsvHue() - b.hsvHue());
    return std::min(apart, 360 - apart) < 25;
}

// Whether every colour of a ring that takes a good part of it (a tenth) has
// the hue of `selection`: a ring with a line of another colour in it can be
// told from a chosen control's edge.
bool onlyInHueOf(const FocusChange& change, const QColor& selection)
{
    for (auto it = change.colours.cbegin(); it != change.colours.cend(); ++it)
        if (it.value() * 10 >= change.pixels && !sameHue(QColor(it.key()), selection))
            return false;
    return sameHue(change.colour, selection);
}

// A checked button beside unchecked ones of its group (a filter's
// segments): its edge says it is chosen.
const QAbstractButton* checkedSibling(const QAbstractButton* button)
{
    if (!button->isCheckable() || button->isChecked() || !button->parentWidget())
        return nullptr;
    for (const QAbstractButton* other :
        button->parentWidget()->findChildren<const QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other != button && other->isCheckable() && other->isChecked() && other->isVisible()
            && other->metaObject() == button->metaObject()
            && other->property("vellRole") == button->property("vellRole"))
            return other;
    }
    return nullptr;
}

// The scroll bars of every scroll area around `widget`, with their values.
std::vector<std::pair<QPointer<QScrollBar>, int>> scrollBarsAround(const QWidget* widget)
{
    std::vector<std::pair<QPointer<QScrollBar>, int>> bars;
    for (const QWidget* at = widget->parentWidget(); at && !at->isWindow(); at = at->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(at))
            for (QScrollBar* bar : { area->verticalScrollBar(), area->horizontalScrollBar() })
                if (bar)
                    bars.emplace_back(bar, bar->value());
    return bars;
}

// A stop scrolled partly or wholly out of its view: Tab giving it the focus
// (from wherever the key was pressed) brings it into view, as far as the
// view can show it.
void checkScrolledIntoView(QWidget& window, const std::vector<QWidget*>& stops, QStringList& faults)
{
    QPointer<QWidget> before = QApplication::focusWidget();
    for (QWidget* stop : stops) {
        if (isContainer(stop) || !scrolledAway(stop) || stop->visibleRegion().boundingRect() == stop->rect())
            continue;
        const auto bars = scrollBarsAround(stop);
        window.setFocus(Qt::OtherFocusReason);
        stop->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QRect shown = stop->visibleRegion().boundingRect();
        // What the nearest view shows at once: a stop it can hold is shown
        // whole, a larger one fills half the view at the least.
        QSize view = stop->size();
        for (const QWidget* at = stop->parentWidget(); at && !at->isWindow(); at = at->parentWidget())
            if (const auto* area = qobject_cast<const QAbstractScrollArea*>(at)) {
                view = area->viewport()->size();
                break;
            }
        const auto tooLittle = [](int shownLength, int length, int viewLength) {
            return length <= viewLength ? shownLength + 2 < length : shownLength * 2 < viewLength;
        };
        if (stop->hasFocus()
            && (tooLittle(shown.width(), stop->width(), view.width())
                || tooLittle(shown.height(), stop->height(), view.height())))
            faults << QStringLiteral("%1: Tab gives it the focus out of view (%2x%3 px of %4x%5 shown)")
                          .arg(nameOf(stop, &window), QString::number(shown.width()), QString::number(shown.height()),
                              QString::number(stop->width()), QString::number(stop->height()));
        for (const auto& [bar, value] : bars)
            if (bar)
                bar->setValue(value);
    }
    if (before)
        before->setFocus(Qt::OtherFocusReason);
}

// A list whose rows can be picked with the mouse but that takes no keyboard
// focus: a keyboard user cannot reach what it holds.
void checkListsReached(QWidget& window, QStringList& faults)
{
    for (const QAbstractItemView* view : window.findChildren<QAbstractItemView*>()) {
        if (view->window() != &window || !view->isEnabled() || !seen(view) || !view->model()
            || view->model()->rowCount(view->rootIndex()) == 0
            || view->selectionMode() == QAbstractItemView::NoSelection || qobject_cast<const QHeaderView*>(view))
            continue; // a list's header names its columns; the rows are the list's
        // Inside a control Qt draws as one (a combo box's list) it is that control's.
        bool inControl = false;
        for (const QWidget* at = view->parentWidget(); at && at != &window; at = at->parentWidget())
            inControl = inControl || qobject_cast<const QComboBox*>(at);
        if (!inControl && !(view->focusPolicy() & Qt::TabFocus) && !view->focusProxy())
            faults << QStringLiteral("%1: its rows can be picked, but the keyboard cannot reach them")
                          .arg(nameOf(view, &window));
    }
}

// A field of several lines takes Tab as text only where that is its purpose:
// in a form, Tab goes on to the next control, and a field that kept it
// would leave every control after it out of the keyboard's reach.
void checkTabLeavesFields(QWidget& window, const std::vector<QWidget*>& stops, QStringList& faults)
{
    QPointer<QWidget> before = QApplication::focusWidget();
    for (QWidget* stop : stops) {
        const bool editable = [stop] {
            if (const auto* plain = qobject_cast<const QPlainTextEdit*>(stop))
                return !plain->isReadOnly();
            if (const auto* rich = qobject_cast<const QTextEdit*>(stop))
                return !rich->isReadOnly();
            return false;
        }();
        if (!editable || !seen(stop))
            continue;
        stop->setFocus(Qt::TabFocusReason);
        if (!stop->hasFocus())
            continue;
        QTest::keyClick(stop, Qt::Key_Tab);
        if (QApplication::focusWidget() == stop)
            faults << QStringLiteral("%1: keeps Tab as text, so the keyboard cannot go on past it")
                          .arg(nameOf(stop, &window));
    }
    if (before)
        before->setFocus(Qt::OtherFocusReason);
}

// A window of sections: Tab reaches its sidebar's rows, or where the sidebar
// is folded away a control that shows it again, which the keyboard then
// presses (the sidebar stays shown after). Otherwise the keyboard cannot
// leave the page but by a shortcut.
void checkSidebarReached(QWidget& window, const std::vector<QWidget*>& stops, QStringList& faults)
{
    auto* sidebar = window.findChild<QWidget*>(QStringLiteral("sidebar"));
    if (!sidebar || !window.isActiveWindow())
        return;
    const auto reachesRow = [&](const std::vector<QWidget*>& chain) {
        return std::any_of(chain.begin(), chain.end(),
            [&](const QWidget* stop) { return sidebar->isAncestorOf(stop) && stop->isVisibleTo(&window); });
    };
    if (sidebar->isVisibleTo(&window)) {
        if (!reachesRow(stops))
            faults << QStringLiteral("Tab reaches no row of the sidebar: the page cannot be left with the keyboard");
        return;
    }
    const auto shows = std::find_if(stops.begin(), stops.end(), [](const QWidget* stop) {
        return stop->objectName() == QLatin1String("show-sidebar-button") && stop->isVisible();
    });
    if (shows == stops.end()) {
        faults << QStringLiteral("the sidebar is folded away and Tab reaches nothing that shows it: the page cannot be "
                                 "left with the keyboard");
        return;
    }
    const int width = window.width();
    (*shows)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(*shows, Qt::Key_Return);
    QCoreApplication::processEvents();
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!sidebar->isVisibleTo(&window) || !reachesRow(tabStops(window)))
        faults << QStringLiteral("%1: Return on it leaves the sidebar's rows out of the keyboard's reach")
                      .arg(nameOf(*shows, &window));
    if (window.width() > width)
        faults << QStringLiteral("showing the sidebar grew the window from %1 to %2 px wide")
                      .arg(QString::number(width), QString::number(window.width()));
}

void checkRings(QWidget& window, const std::vector<QWidget*>& stops, QStringList& faults)
{
    QPointer<QWidget> before = QApplication::focusWidget();
    for (QWidget* stop : stops) {
        if (isContainer(stop) || !seen(stop) || stop->visibleRegion().boundingRect() != stop->rect())
            continue;
        // Tab may scroll it a little first (into view with a margin): it is
        // looked at where Tab leaves it, and the page goes back after.
        const auto bars = scrollBarsAround(stop);
        const auto restore = qScopeGuard([&bars] {
            for (const auto& [bar, value] : bars)
                if (bar)
                    bar->setValue(value);
        });
        stop->setFocus(Qt::TabFocusReason);
        window.setFocus(Qt::OtherFocusReason);
        const QImage unfocused = grabAround(window, stop);
        stop->setFocus(Qt::TabFocusReason);
        if (!stop->hasFocus())
            continue;
        // As Tab leaves it: the style draws the keyboard's ring only then.
        window.setAttribute(Qt::WA_KeyboardFocusChange);
        const QImage focused = grabAround(window, stop);
        const FocusChange change = changeBetween(unfocused, focused);
        // A ring of one pixel around half of it at the least; a list's goes
        // round the row the keyboard is on.
        QSize ringed = stop->size();
        if (const auto* view = qobject_cast<const QAbstractItemView*>(stop); view && view->currentIndex().isValid())
            ringed = view->visualRect(view->currentIndex()).size().boundedTo(ringed);
        const int needed = std::max(16, ringed.width() + ringed.height());
        if (change.pixels < needed) {
            faults << QStringLiteral(
                "%1: takes the keyboard focus with no visible ring (%2 px change by 3:1, %3 needed)")
                          .arg(nameOf(stop, &window), QString::number(change.pixels), QString::number(needed));
            continue;
        }
        const auto* button = qobject_cast<const QAbstractButton*>(stop);
        if (const QAbstractButton* chosen = button ? checkedSibling(button) : nullptr) {
            const QColor selection = edgeColour(grabAround(window, chosen));
            if (onlyInHueOf(change, selection))
                faults << QStringLiteral("%1: its focus ring (%2) looks like the edge of the chosen %3 (%4)")
                              .arg(nameOf(stop, &window), change.colour.name(), nameOf(chosen, &window),
                                  selection.name());
        }
    }
    if (before)
        before->setFocus(Qt::OtherFocusReason);
    else if (QWidget* now = QApplication::focusWidget(); now && now->window() == &window)
        now->clearFocus();
}

} // namespace

QStringList focusFaultsOf(QWidget& window)
{
    QStringList faults;
    if (!window.isActiveWindow()) {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }
    const std::vector<QWidget*> stops = tabStops(window);
    checkChain(window, stops, faults);
    checkListsReached(window, faults);
    // A panel that never takes the focus from the user's application shows none.
    if (window.testAttribute(Qt::WA_ShowWithoutActivating)
        || window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return faults;
    if (window.isActiveWindow()) {
        checkRings(window, stops, faults);
        checkScrolledIntoView(window, stops, faults);
        checkTabLeavesFields(window, stops, faults);
        checkSidebarReached(window, stops, faults);
    } else
        faults << QStringLiteral("the window cannot be made the active one: its focus rings were not looked at");
    return faults;
}

} // namespace vell::test::screens
