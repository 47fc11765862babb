#pragma once

#include <QString>
#include <functional>

class QAction;
class QLabel;
class QWidget;

namespace vell {

namespace design {
enum class TextStyle;
}

class ContentButton;

// A row of the tray panel that shows one command and chooses it: the
// action's panel symbol, its panel title, which wraps at words where it does
// not fit beside the key, and its key, which goes under the title where a
// word of the title is wider than the room beside it. The row follows the action: shown
// where the panel shows the command, disabled and retitled with it. `beforeTrigger` runs on a
// click before the action does (the panel closes first, as a menu does).
// `redSymbol` names the symbol drawn in red instead of the secondary tone.
ContentButton* makeTrayCommandRow(QAction* action, const QString& name, QWidget* parent,
    std::function<void()> beforeTrigger, const QString& redSymbol = {});

// A label for a symbol of the panel, `size` pixels square, in the secondary
// tone, standing in the middle of the first line of a text in `beside`; the
// caller sets its symbol.
QLabel* makeTraySymbol(const QString& name, design::TextStyle beside, int size, QWidget* parent);

// The words of a key as the row shows them, in the platform's notation.
QString trayKeyText(const QAction* action);

} // namespace vell
