/*
 * Maps the kind of a failed paste to one fixed English sentence, which names the text on the
 * clipboard only for kinds where the text got there.
 */
#include "Dictation/Engine/TextInsertionError.h"

namespace vell {

QString TextInsertionError::localizedDescription() const
{
    // The switch has no default, so a compiler that warns about unhandled enumerators points here
    // when a kind is added.
    switch (kind()) {
    case Kind::emptyText:
        return QStringLiteral("No text to insert.");
    case Kind::clipboardWriteFailed:
        return QStringLiteral("Failed to prepare dictated text for insertion.");
    case Kind::eventPostingPermissionDenied:
        return QStringLiteral("VellDesk needs an X11 session (XInput2 and XTest) to paste into other apps. The text "
                              "is on your clipboard - log in to an X11 session, restart VellDesk, and try again.");
    case Kind::pasteSimulationFailed:
        return QStringLiteral("Could not paste text. It's been copied to your clipboard — press Ctrl+V to paste "
                              "manually.");
    case Kind::modifierStuck:
        return QStringLiteral("Keyboard modifier keys were still pressed. Text is on the clipboard — press Ctrl+V to "
                              "paste.");
    // Ctrl+V is not suggested here as it is for the stuck modifier: on such a layout the toolkits
    // see no paste shortcut even when the user presses it.
    case Kind::noPasteKey:
        return QStringLiteral("The keyboard layout has no Latin letters, so the paste shortcut cannot be pressed.");
    case Kind::remoteInputDeclined:
        return QStringLiteral("Pasting into this window was declined when the desktop asked to allow remote "
                              "interaction. The text is on your clipboard - press Ctrl+V to paste. To allow it "
                              "again, restart VellDesk and turn on \"Allow remote interaction\" when the desktop "
                              "asks.");
    }
    // Reached only by a value that is none of the enumerators; the result is then a null string.
    return {};
}

} // namespace vell
