#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <memory>
#include <optional>

class QPropertyAnimation;
class QTimer;

namespace vell {

class LayerShellSurface;

// A frameless window that floats above the others on every desktop and is
// shown without taking the focus from the application in front; it fades
// in and out and can be dragged by its background. `takesFocus` false: it
// never takes the keyboard focus, even when clicked, and no window manager
// manages it. As a native Wayland window (VELLDESK_NATIVE_WAYLAND=1) a
// window cannot be kept from the focus: where the compositor has a layer
// shell, one that never takes the focus is drawn onto a layer surface that
// takes no input instead of being shown as a window.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    FloatingPanel(QSize size, bool takesFocus, QWidget* parent = nullptr);
    ~FloatingPanel() override;

    // Shows it from transparent (alpha 0 to 1 over `milliseconds`, ease-out).
    void fadeIn(int milliseconds);
    // Fades it to transparent (ease-in) and hides it; `faded` is emitted then.
    void fadeOut(int milliseconds);

    // The available area of the screen that holds the active window.
    static QRect targetArea();
    // Fades `panel` out and deletes it once it is hidden.
    static void fadeOutAndDelete(FloatingPanel* panel, int milliseconds);

    // The rounded shape the panel draws: where no compositing manager runs,
    // the window is cut to it, so its transparent corners do not show black.
    void setCornerRadius(qreal radius);
    // The window's area inside a rounded rectangle of `radius` over `size`.
    static QRegion roundedMask(QSize size, qreal radius);
    // Cuts the window to its shape when `composited` is false, else clears the cut.
    void applyShape(bool composited);

Q_SIGNALS:
    void faded();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The layer surface stands in for the window: drawn from the panel
    // (shown, but not on screen) at each frame while it shows.
    bool showsOnLayer();
    void presentOnLayer();

    QPropertyAnimation* m_fade = nullptr;
    std::unique_ptr<LayerShellSurface> m_layer;
    QTimer* m_layerFrames = nullptr;
    bool m_takesFocus = false;
    bool m_layerTried = false;
    std::optional<QPoint> m_dragOffset;
    qreal m_cornerRadius = 0;
};

} // namespace vell
