/*
 * Runs named, delayed animations whose times are all multiplied by one process-wide scale. Each
 * run is a child of its owner and carries its name as object name, which is how a later run finds
 * and replaces it. A change of scale affects only runs started afterwards.
 */
#include "Onboarding/OnboardingMotion.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

namespace vell::onboardingmotion {

namespace {
double g_scale = 1.0;
}

double durationScale()
{
    return g_scale;
}

void setDurationScale(double scale)
{
    g_scale = scale < 0 ? 0 : scale;
}

int scaled(int milliseconds)
{
    // Rounds to the nearest millisecond, halves away from zero: 25 ms at scale 0.5 is 12.5 and
    // gives 13.
    return static_cast<int>(std::lround(milliseconds * g_scale));
}

void animate(QObject* owner, const char* name, int delayMs, int durationMs, QEasingCurve::Type curve,
    std::function<void(double)> apply)
{
    const QString objectName = QStringLiteral("onboarding-motion-") + QString::fromLatin1(name);
    for (auto* running : owner->findChildren<QVariantAnimation*>(objectName, Qt::FindDirectChildrenOnly)) {
        running->stop();
        // stop() does not emit finished(), so the deletion connected to that signal would not
        // happen. The value stays where the old run left it.
        running->deleteLater();
        // Deletion waits for the event loop, so a delayed start may still fire before it; the
        // empty name tells that timer not to start the run.
        running->setObjectName({});
    }
    const int duration = scaled(durationMs);
    const int delay = scaled(delayMs);
    if (duration <= 0 && delay <= 0) {
        apply(1.0);
        return;
    }
    auto* animation = new QVariantAnimation(owner);
    animation->setObjectName(objectName);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(std::max(duration, 1));
    animation->setEasingCurve(curve);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
        [apply](const QVariant& value) { apply(value.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, animation, &QObject::deleteLater);
    QPointer<QVariantAnimation> guard(animation);
    QTimer::singleShot(delay, animation, [guard] {
        if (guard && !guard->objectName().isEmpty())
            guard->start();
    });
}

} // namespace vell::onboardingmotion
