#pragma once

#include "Platform/DesktopSession.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <memory>

namespace vell {

class X11Connection;

// The X session as the paste needs it, on one connection and thread of its
// own: the active window by EWMH (_NET_ACTIVE_WINDOW, _NET_WM_PID), its
// activation by the EWMH request, the CLIPBOARD served by our own owner
// window (UTF8_STRING, text/plain;charset=utf-8, TARGETS), the modifier keys
// by XQueryKeymap and the paste keystroke by XTest: Ctrl+V on whichever key
// carries V in any layout group, Ctrl+Shift+V into terminal emulators.
class X11DesktopSession final : public DesktopSession {
public:
    explicit X11DesktopSession(QByteArray displayName = {});
    ~X11DesktopSession() override;

    bool isInputTrusted() const override { return m_trusted; }
    QCoro::Task<std::optional<DesktopWindow>> activeWindow() override;
    QCoro::Task<bool> isWindowActive(std::uint64_t windowId) override;
    QCoro::Task<bool> activateWindow(std::uint64_t windowId) override;
    QCoro::Task<bool> setClipboardText(QString text) override;
    QCoro::Task<bool> isModifierHeld() override;
    QCoro::Task<PasteResult> postPasteKeystroke() override;

    // Another client asks for its TARGETS or its text; false as well when
    // the clipboard went to another owner meanwhile.
    QCoro::Task<bool> awaitClipboardRequest(std::chrono::milliseconds bound) override;

    // How often another client has read the clipboard text we serve.
    int clipboardReads() const { return m_clipboardReads; }

    // Whether the WM_CLASS names a terminal emulator (which pastes with
    // Ctrl+Shift+V, or with Shift+Insert in the xterm family).
    static bool isTerminalClass(const QString& instance, const QString& className);
    // The xterm family (xterm, uxterm, urxvt and rxvt), which binds no
    // Ctrl+Shift+V: it pastes PRIMARY with Shift+Insert.
    static bool isXtermClass(const QString& instance, const QString& className);
    // Emacs, where Ctrl+V scrolls: it yanks the CLIPBOARD with its own
    // Shift+Insert (bound to `yank` like C-y, and on no letter, so that a
    // layout without Latin letters still reaches it).
    static bool isEmacsClass(const QString& instance, const QString& className);

    struct State;

private:
    std::unique_ptr<State> m_state;
    std::unique_ptr<X11Connection> m_connection;
    bool m_trusted = false;
    std::atomic<int> m_clipboardReads { 0 };
};

} // namespace vell
