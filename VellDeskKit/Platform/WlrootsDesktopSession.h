#pragma once

#include "Platform/DesktopSession.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace vell {

// The focused window as sway's IPC (SWAYSOCK) names it.
struct SwayFocus {
    std::int64_t id = 0;
    std::optional<std::int64_t> processId;
    // A native window's app_id; an X window's WM_CLASS class.
    QString appId;
    bool xwayland = false;
};

// A wlroots compositor's Wayland session as the paste needs it, on one
// Wayland connection and thread of its own: the text goes on the clipboard
// through wlr-data-control (served as text/plain;charset=utf-8, text/plain,
// UTF8_STRING, STRING and TEXT until another client takes the clipboard),
// and the paste key through a virtual keyboard with the full "us" keymap
// xkbcommon compiles once (Ctrl+V; Ctrl+Shift+V into a terminal, known by
// its app id or by the program that shows the window), sent again only
// when sway's input events show that an `input` setting has replaced it.
// Sway's window events name the focused window (its tree, asked once a
// paste, where they cannot tell); while an X window of XWayland has the
// focus, the X session given does the paste, as on X11.
class WlrootsDesktopSession final : public DesktopSession {
public:
    // The bit that marks a native window's id (sway's container id) apart
    // from XWayland's window ids.
    static constexpr std::uint64_t kNativeWindowBit = std::uint64_t(1) << 62;

    // `displayName` empty: the WAYLAND_DISPLAY variable.
    explicit WlrootsDesktopSession(std::unique_ptr<DesktopSession> xClients, QByteArray displayName = {});
    ~WlrootsDesktopSession() override;

    // The compositor offers both wlr-data-control and the virtual keyboard.
    bool hasNativeInput() const { return m_nativeInput; }
    bool isInputTrusted() const override;
    QCoro::Task<std::optional<DesktopWindow>> activeWindow() override;
    QCoro::Task<bool> isWindowActive(std::uint64_t windowId) override;
    QCoro::Task<bool> activateWindow(std::uint64_t windowId) override;
    QCoro::Task<bool> setClipboardText(QString text) override;
    QCoro::Task<bool> isModifierHeld() override;
    QCoro::Task<PasteResult> postPasteKeystroke() override;

    // The focused node of sway's GET_TREE answer.
    static std::optional<SwayFocus> focusInTree(const QByteArray& json);
    // Whether a native window is a terminal's, where Ctrl+V is a control
    // character: by its app id, which the user may have chosen (`foot -a`),
    // or by the name of the program that shows it.
    static bool isTerminalWindow(const QString& appId, const QString& program);
    // The name of the executable of a process; its command name where the
    // executable cannot be read; empty for none.
    static QString programOf(std::optional<std::int64_t> processId);
    // Whether sway's GET_INPUTS answer shows a virtual keyboard on another
    // layout than `layout` (or cannot be read): ours may have been given it.
    static bool virtualKeyboardsDiffer(const QByteArray& inputsJson, const QString& layout);
    // The same of one of sway's input events.
    static bool inputEventReplacesKeymap(const QByteArray& eventJson, const QString& layout);
    // The window one of sway's window events gives the focus to; nothing
    // for an event of another change.
    static std::optional<SwayFocus> focusOfWindowEvent(const QByteArray& eventJson);
    // Whether a window event that names no new focus leaves it where it was.
    static bool windowEventKeepsFocus(const QByteArray& eventJson);

    // How long one answer of the compositor's on the focus serves the steps
    // of a paste that follow it.
    static constexpr std::chrono::milliseconds kFocusReuse { 50 };

    struct Connection;

private:
    // Nothing without SWAYSOCK or an answer on it.
    QCoro::Task<std::optional<SwayFocus>> focus();

    std::unique_ptr<DesktopSession> m_x;
    std::unique_ptr<Connection> m_connection;
    std::optional<SwayFocus> m_focus;
    std::optional<std::chrono::steady_clock::time_point> m_focusAskedAt;
    bool m_nativeInput = false;
};

} // namespace vell
