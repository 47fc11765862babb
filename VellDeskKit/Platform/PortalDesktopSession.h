#pragma once

#include "Platform/DesktopSession.h"

#include <chrono>
#include <functional>
#include <memory>

namespace vell {

class PortalRemoteKeyboard;

// The desktop session of a Wayland compositor whose native windows XTest
// cannot reach: while no X application is in front, the paste shortcut
// (Ctrl+V) goes through the RemoteDesktop portal's keyboard; an X
// application in front is pasted into through the X session, as on X11. The
// text goes on X's clipboard, which mutter hands to its native clients even
// from an owner without a window (once it has asked our owner for it: the
// paste key waits for that, as sent sooner it pastes the text that was
// there), or, for a native window, through `clipboard` where one is given (the compositor's own Wayland clipboard, for
// KWin, which hands X's over only while an X window is active). The active window, its activation
// and the modifier keys are the X session's: they cover X applications only,
// besides what the desktop tells of its own (setNativeWindow, setHeldKeys).
class PortalDesktopSession final : public DesktopSession {
public:
    using ClipboardWriter = std::function<QCoro::Task<bool>(QString)>;
    // How long a paste into a native window waits for the desktop's answer
    // to the remote keyboard's question asked before it; the words then stay
    // on the clipboard.
    static constexpr std::chrono::seconds kConsentWait { 5 };
    // How long the paste that asks the question itself waits for the user's
    // answer: the dialog is in front of the window the words are for, and
    // gives it the keyboard back once answered.
    static constexpr std::chrono::seconds kQuestionWait { 60 };

    // How long the paste key waits for mutter to take a new X clipboard over.
    static constexpr std::chrono::milliseconds kClipboardHandOverBound { 500 };

    PortalDesktopSession(DesktopSession& xSession, PortalRemoteKeyboard& keyboard, ClipboardWriter clipboard = {});
    ~PortalDesktopSession() override;

    // Where the desktop names the active native window (KWin): a terminal
    // there gets Ctrl+Shift+V, as on X11. Without it every native window
    // gets Ctrl+V.
    void setNativeWindow(std::function<std::optional<DesktopWindow>()> activeNativeWindow)
    {
        m_nativeWindow = std::move(activeNativeWindow);
    }
    // Keys that the desktop holds for us and X does not show (the portal's
    // shortcut, still down): a paste waits on them as on a held modifier.
    void setHeldKeys(std::function<bool()> held) { m_heldKeys = std::move(held); }
    // Whether a native window is a terminal's, by its app id, its class or
    // the program that shows it.
    static bool isTerminal(const DesktopWindow& window);

    // While X applications can be pasted into, or until the desktop refused
    // the remote keyboard or has none.
    bool isInputTrusted() const override;
    QCoro::Task<std::optional<DesktopWindow>> activeWindow() override;
    QCoro::Task<bool> isWindowActive(std::uint64_t windowId) override;
    QCoro::Task<bool> activateWindow(std::uint64_t windowId) override;
    QCoro::Task<bool> setClipboardText(QString text) override;
    QCoro::Task<bool> isModifierHeld() override;
    QCoro::Task<PasteResult> postPasteKeystroke() override;

private:
    QCoro::Task<bool> xWindowInFront();

    DesktopSession& m_x;
    PortalRemoteKeyboard& m_keyboard;
    ClipboardWriter m_clipboard;
    std::function<std::optional<DesktopWindow>()> m_nativeWindow;
    std::function<bool()> m_heldKeys;
};

} // namespace vell
