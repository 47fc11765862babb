#pragma once

#include <QObject>

namespace vell {

// Keeps the mouse wheel from changing a combo box or spin box that the
// pointer merely passes over while a page scrolls: such a control takes the
// wheel only once it has the keyboard focus (it no longer takes the focus
// from the wheel itself), and otherwise the wheel goes on to the page around
// it. One instance per application, installed on it.
class WheelFocusGuard final : public QObject {
    Q_OBJECT
public:
    // Installs the guard on the running application once; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace vell
