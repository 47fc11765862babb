#pragma once

#include <QObject>

namespace vell {

// Return (and Enter) presses the focused push or tool button, as Space
// does, in a window that has no default action of its own, as on KDE and
// GNOME. It leaves alone dialogs (Qt gives Return to their default button),
// a window with a default button, what takes Return itself before it
// reaches the window (a field, a list, a shortcut), and every widget inside
// one marked with keepsReturnKey(). One instance per application, installed
// on it.
class ReturnPressesButton final : public QObject {
    Q_OBJECT
public:
    // Installs it on the running application once; later calls do nothing.
    static void install();
    // Return inside `widget` does only what its own controls make of it.
    static void keepsReturnKey(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace vell
