/*
 * Animates widgets in and out with an opacity fade and an optional slide. The public functions
 * scale their duration, settle the end state directly when it comes to zero, and otherwise hand
 * over to fadeAndMove, which runs one named animation group as a child of the widget. That name is
 * how a running motion is found again, to replace it, to report it or to jump it to its end.
 * Clean-up hangs on the group's finished signal.
 */
#include "MainWindow/MainWindowMotion.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <cmath>
#include <optional>

namespace vell::mainwindowmotion {

namespace {

// Shared by all transitions and read when one starts: at 0.5 a fade of 300 ms takes 150.
double g_scale = 1.0;
constexpr const char* kMotionName = "main-window-motion";

int scaled(int milliseconds)
{
    return static_cast<int>(std::lround(milliseconds * g_scale));
}

QParallelAnimationGroup* runningMotion(const QWidget* widget)
{
    // Only direct children are searched, so a motion of some nested widget is not taken for this
    // widget's own.
    return widget->findChild<QParallelAnimationGroup*>(QString::fromLatin1(kMotionName), Qt::FindDirectChildrenOnly);
}

// Fades `widget` from `from` to `to` and moves it from `start` to `end`
// (when given), under one group owned by the widget; the effect goes when it
// ends, so nothing is drawn through it at rest.
QParallelAnimationGroup* fadeAndMove(
    QWidget* widget, double from, double to, std::optional<QPoint> start, std::optional<QPoint> end, int durationMs)
{
    // stop does not emit finished, so the old motion's follow-up, such as deleting the widget, is
    // dropped along with it. The group must go before the new effect is set, because its fade
    // drives the old effect, which setGraphicsEffect deletes.
    if (QParallelAnimationGroup* running = runningMotion(widget)) {
        running->stop();
        delete running;
    }
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(from);
    widget->setGraphicsEffect(effect);
    auto* group = new QParallelAnimationGroup(widget);
    group->setObjectName(QString::fromLatin1(kMotionName));
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setStartValue(from);
    fade->setEndValue(to);
    fade->setDuration(durationMs);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    if (start && end) {
        auto* slide = new QPropertyAnimation(widget, "pos", group);
        slide->setStartValue(*start);
        slide->setEndValue(*end);
        slide->setDuration(durationMs);
        slide->setEasingCurve(QEasingCurve::InOutQuad);
        widget->move(*start);
    }
    QPointer<QWidget> guard(widget);
    QObject::connect(group, &QAbstractAnimation::finished, widget, [guard, group] {
        if (guard)
            guard->setGraphicsEffect(nullptr);
        // The group is still emitting its signal here, so its deletion waits for the event loop.
        group->deleteLater();
    });
    // Callers connect to finished after this returns. That works because they pass only durations
    // above zero, so the group cannot end inside start.
    group->start();
    return group;
}

} // namespace

double durationScale()
{
    return g_scale;
}

void setDurationScale(double scale)
{
    g_scale = scale < 0 ? 0 : scale;
}

void fadeOutSnapshot(QWidget* outgoing, int durationMs)
{
    QWidget* parent = outgoing ? outgoing->parentWidget() : nullptr;
    const int duration = scaled(durationMs);
    // Without a parent, a visible area or a duration there is nothing to fade, and the caller's
    // replacement simply appears.
    if (!parent || duration <= 0 || !outgoing->isVisible() || outgoing->size().isEmpty())
        return;
    auto* still = new QLabel(parent);
    still->setObjectName(QStringLiteral("main-window-fading-layer"));
    still->setAttribute(Qt::WA_TransparentForMouseEvents);
    still->setPixmap(outgoing->grab());
    still->setGeometry(outgoing->geometry());
    still->show();
    still->raise();
    QParallelAnimationGroup* group = fadeAndMove(still, 1.0, 0.0, std::nullopt, std::nullopt, duration);
    QObject::connect(group, &QAbstractAnimation::finished, still, &QObject::deleteLater);
}

void slideIn(QWidget* banner, const QRect& target, int fromBottom, int durationMs)
{
    // The final geometry is set first, so a zero duration leaves the banner in place. Otherwise
    // only y travels: for a target at (100, 500) and fromBottom 640 it goes from (100, 640) to
    // (100, 500).
    banner->setGeometry(target);
    const int duration = scaled(durationMs);
    if (duration <= 0)
        return;
    fadeAndMove(banner, 0.0, 1.0, QPoint(target.x(), fromBottom), target.topLeft(), duration);
}

void slideOutAndDelete(QWidget* banner, int toBottom, int durationMs)
{
    const int duration = scaled(durationMs);
    if (duration <= 0 || !banner->isVisible()) {
        banner->hide();
        banner->deleteLater();
        return;
    }
    // A banner on its way out answers no clicks.
    banner->setAttribute(Qt::WA_TransparentForMouseEvents);
    banner->setEnabled(false);
    QParallelAnimationGroup* group
        = fadeAndMove(banner, 1.0, 0.0, banner->pos(), QPoint(banner->x(), toBottom), duration);
    QObject::connect(group, &QAbstractAnimation::finished, banner, &QObject::deleteLater);
}

bool isMoving(const QWidget* widget)
{
    return widget && runningMotion(widget) != nullptr;
}

void finishAll(QObject* root)
{
    // Setting the time to the end lets each group finish the normal way, so its finished handlers
    // run. They delete through deleteLater, which keeps the pointers in this list valid during the
    // loop.
    for (auto* group : root->findChildren<QParallelAnimationGroup*>(QString::fromLatin1(kMotionName))) {
        if (group->state() == QAbstractAnimation::Running)
            group->setCurrentTime(group->totalDuration());
    }
}

} // namespace vell::mainwindowmotion
