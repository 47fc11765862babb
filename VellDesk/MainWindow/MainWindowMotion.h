#pragma once

#include <QRect>

class QObject;
class QWidget;

namespace vell::mainwindowmotion {

// The main window's transitions, ease-in-out: the detail column's layers
// cross-fade, the permission banner moves in from the bottom edge with a fade.
constexpr int kLayerFadeMs = 300;
constexpr int kBannerMs = 250;

// Tests set the scale to 0: every change then lands at once.
double durationScale();
void setDurationScale(double scale);

// Lays a still image of `outgoing` over its place in its parent and fades it
// out, so the caller can replace and delete `outgoing` at once.
void fadeOutSnapshot(QWidget* outgoing, int durationMs);
// Places `banner` at `target`, moving it there from `fromBottom` (a y below
// the target) while it fades in.
void slideIn(QWidget* banner, const QRect& target, int fromBottom, int durationMs);
// Moves `banner` down to `toBottom` while it fades out, then deletes it.
void slideOutAndDelete(QWidget* banner, int toBottom, int durationMs);
// Whether `widget` is still moving in or out.
bool isMoving(const QWidget* widget);
// Jumps every transition under `root` to its end state.
void finishAll(QObject* root);

} // namespace vell::mainwindowmotion
