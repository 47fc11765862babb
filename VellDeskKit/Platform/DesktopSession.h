#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

namespace vell {

// The active top-level window of the desktop and what it says of its
// application.
struct DesktopWindow {
    std::uint64_t windowId = 0;
    std::optional<std::int64_t> processId;
    // WM_CLASS: the instance and the class name.
    QString classInstance;
    QString className;
    // The application id the toolkit publishes (GTK's application id, KDE's
    // desktop file), when there is one.
    QString applicationId;

    bool operator==(const DesktopWindow&) const = default;
};

// What pasting into another application needs of the desktop session: the
// clipboard, the active window and its activation, the modifier keys and a
// synthetic paste keystroke. The calls run on a worker of their own; awaiting
// them never blocks the main thread.
class DesktopSession {
public:
    enum class PasteResult {
        posted,
        notTrusted, // synthetic input cannot be posted in this session
        failed, // the keystroke could not be made
        noPasteKey, // no key of the layout carries a Latin V: no toolkit would see the shortcut
        declined, // the user declined the desktop's question whether keys may be sent to other windows
    };

    virtual ~DesktopSession() = default;

    // Whether synthetic input can be posted and the keyboard watched.
    virtual bool isInputTrusted() const = 0;

    // The active window, or nothing without a window manager that names one.
    virtual QCoro::Task<std::optional<DesktopWindow>> activeWindow() = 0;
    virtual QCoro::Task<bool> isWindowActive(std::uint64_t windowId) = 0;
    // Asks the window manager to activate the window; false when there is no
    // window manager to ask.
    virtual QCoro::Task<bool> activateWindow(std::uint64_t windowId) = 0;

    // Makes `text` the clipboard's content and keeps serving it until another
    // application takes the clipboard; false when it could not be taken.
    virtual QCoro::Task<bool> setClipboardText(QString text) = 0;
    // Waits until another client has asked for the clipboard taken last, up
    // to `bound`: true once one has, false when none did in time. A session
    // whose clipboard reaches others without such a hand-over has nothing to
    // wait for.
    virtual QCoro::Task<bool> awaitClipboardRequest(std::chrono::milliseconds bound)
    {
        (void)bound;
        co_return true;
    }
    // Whether Shift, Control, Alt or Super is down now (not Caps or Num Lock).
    virtual QCoro::Task<bool> isModifierHeld() = 0;
    // Presses and releases the paste shortcut for the active window.
    virtual QCoro::Task<PasteResult> postPasteKeystroke() = 0;
};

} // namespace vell
