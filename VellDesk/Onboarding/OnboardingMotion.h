#pragma once

#include <QEasingCurve>
#include <functional>

class QObject;

namespace vell::onboardingmotion {

// Every animation of the onboarding takes its times from here; tests set the
// scale to 0, and then each change lands at once.
double durationScale();
void setDurationScale(double scale);
int scaled(int milliseconds);

// Runs `apply` from 0 to 1 over `durationMs` after `delayMs` along `curve`,
// owned by `owner`; with a zero scale it calls apply(1) at once. Starting a
// new run under the same `name` stops the one still running.
void animate(QObject* owner, const char* name, int delayMs, int durationMs, QEasingCurve::Type curve,
    std::function<void(double)> apply);

} // namespace vell::onboardingmotion
