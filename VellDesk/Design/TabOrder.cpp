#include "Design/TabOrder.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace vell::design {

namespace {

void collect(QLayout* layout, std::vector<QWidget*>& stops);

// A part of a control Qt draws as one (a combo box's field): the control is the stop.
bool insideOneControl(const QWidget* widget, const QWidget* column)
{
    for (const QWidget* at = widget->parentWidget(); at && at != column; at = at->parentWidget())
        if (qobject_cast<const QComboBox*>(at) || qobject_cast<const QAbstractSpinBox*>(at))
            return true;
    return false;
}

void collect(QWidget* widget, std::vector<QWidget*>& stops)
{
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
        stops.push_back(widget);
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
        return;
    if (QLayout* own = widget->layout()) {
        collect(own, stops);
        return;
    }
    // A widget that places its children itself: in the order they were made.
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            collect(child, stops);
}

void collect(QLayout* layout, std::vector<QWidget*>& stops)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            collect(widget, stops);
        else if (QLayout* inner = item->layout())
            collect(inner, stops);
    }
}

} // namespace

void followColumnOrder(const std::vector<QWidget*>& columns)
{
    if (columns.empty() || !columns.front())
        return;
    QWidget* window = columns.front()->window();
    std::vector<QWidget*> stops;
    for (QWidget* column : columns) {
        if (!column)
            continue;
        for (QWidget* at = window->nextInFocusChain(); at && at != window; at = at->nextInFocusChain())
            if ((at->focusPolicy() & Qt::TabFocus) && at->window() == window && column->isAncestorOf(at)
                && !at->focusProxy() && !insideOneControl(at, column))
                stops.push_back(at);
    }
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

namespace {

// The first stop of `container` in reading order that is shown and enabled
// and that `skipped` does not name.
QWidget* firstStop(QWidget* container, const std::function<bool(const QWidget*)>& skipped)
{
    if (!container)
        return nullptr;
    std::vector<QWidget*> stops;
    if (container->layout())
        collect(container->layout(), stops);
    else
        collect(container, stops);
    for (QWidget* stop : stops) {
        if (stop == container || !stop->isEnabled() || !stop->isVisibleTo(container->window())
            || (skipped && skipped(stop)))
            continue;
        return stop;
    }
    return nullptr;
}

// What a page's first control is not: a text only read (a live
// transcript), nor the chat's message field.
bool notAFirstControl(const QWidget* stop)
{
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(stop); text && text->isReadOnly())
        return true;
    if (const auto* text = qobject_cast<const QTextEdit*>(stop); text && text->isReadOnly())
        return true;
    return stop->objectName() == QLatin1String("vell-message-editor");
}

QWidget* focusOn(QWidget* stop)
{
    if (stop) {
        stop->setFocus(Qt::TabFocusReason);
        stop->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    }
    return stop;
}

} // namespace

QWidget* focusFirstStop(QWidget* container, const std::function<bool(const QWidget*)>& skipped)
{
    return focusOn(firstStop(container, skipped));
}

QWidget* focusFirstControl(QWidget* page)
{
    return focusFirstStop(page, notAFirstControl);
}

namespace {

// Waits for a page's first control; ends at the first key or click in the
// window, or once it placed the focus.
class FirstControlLanding final : public QObject {
public:
    FirstControlLanding(QWidget* page, QString part)
        : QObject(page)
        , m_page(page)
        , m_part(std::move(part))
        , m_window(page->window())
    {
        QCoreApplication::instance()->installEventFilter(this);
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, &FirstControlLanding::tryLanding);
        m_timer.start();
        QTimer::singleShot(0, this, &FirstControlLanding::tryLanding);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == m_window)
                deleteLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void tryLanding()
    {
        if (!m_window || !m_page) {
            deleteLater();
            return;
        }
        if (++m_tries > kTries) {
            // The part never came: the page's own first control.
            if (!m_part.isEmpty() && m_page->isVisible())
                focusFirstControl(m_page);
            deleteLater();
            return;
        }
        QWidget* target
            = m_part.isEmpty() || m_page->objectName() == m_part ? m_page.data() : m_page->findChild<QWidget*>(m_part);
        if (!target || !target->isVisible())
            return;
        // A page that is still laying itself out (its actions shown once
        // their width is known) offers another first control a moment
        // later: the focus goes to one that stays first from one look to
        // the next.
        QWidget* first = firstStop(target, notAFirstControl);
        if (first && first == m_candidate) {
            focusOn(first);
            m_timer.stop();
            deleteLater();
        }
        m_candidate = first;
    }

    static constexpr int kTries = 200; // ten seconds at 50 ms
    QPointer<QWidget> m_page;
    QString m_part;
    QPointer<QWidget> m_window;
    QTimer m_timer;
    QPointer<QWidget> m_candidate;
    int m_tries = 0;
};

} // namespace

void focusFirstControlOnceShown(QWidget* page, const QString& part)
{
    if (page && page->window())
        new FirstControlLanding(page, part);
}

void followLayoutOrder(QWidget* container)
{
    if (!container || !container->layout())
        return;
    std::vector<QWidget*> stops;
    collect(container->layout(), stops);
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

} // namespace vell::design
