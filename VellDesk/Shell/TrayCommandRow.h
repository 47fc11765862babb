#pragma once

#include <QString>
#include <functional>

class QAction;
class QWidget;

namespace vell {

class ContentButton;

// A row of the tray panel that shows one command and chooses it: the
// action's symbol (the name in its data), its title, which wraps at words
// where it does not fit beside the key, and its key. The row follows the
// action: hidden, disabled and retitled with it. `beforeTrigger` runs on a
// click before the action does (the panel closes first, as a menu does).
// `redSymbol` names the symbol drawn in red instead of the secondary tone.
ContentButton* makeTrayCommandRow(QAction* action, const QString& name, QWidget* parent,
    std::function<void()> beforeTrigger, const QString& redSymbol = {});

// The words of a key as the row shows them, in the platform's notation.
QString trayKeyText(const QAction* action);

} // namespace vell
