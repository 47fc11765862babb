#include "Platform/PortalDesktopSession.h"

#include "Platform/PlatformLog.h"
#include "Platform/PortalRemoteKeyboard.h"
#include "Platform/WlrootsDesktopSession.h"
#include "Platform/X11DesktopSession.h"

namespace vell {

PortalDesktopSession::PortalDesktopSession(
    DesktopSession& xSession, PortalRemoteKeyboard& keyboard, ClipboardWriter clipboard)
    : m_x(xSession)
    , m_keyboard(keyboard)
    , m_clipboard(std::move(clipboard))
{
}

PortalDesktopSession::~PortalDesktopSession() = default;

bool PortalDesktopSession::isInputTrusted() const
{
    // A refused remote keyboard leaves the X applications, which X's input reaches.
    if (m_x.isInputTrusted())
        return true;
    const auto state = m_keyboard.state();
    return state != PortalRemoteKeyboard::State::refused && state != PortalRemoteKeyboard::State::unavailable;
}

QCoro::Task<std::optional<DesktopWindow>> PortalDesktopSession::activeWindow()
{
    co_return co_await m_x.activeWindow();
}

QCoro::Task<bool> PortalDesktopSession::isWindowActive(std::uint64_t windowId)
{
    co_return co_await m_x.isWindowActive(windowId);
}

QCoro::Task<bool> PortalDesktopSession::activateWindow(std::uint64_t windowId)
{
    co_return co_await m_x.activateWindow(windowId);
}

QCoro::Task<bool> PortalDesktopSession::xWindowInFront()
{
    const std::optional<DesktopWindow> window = co_await m_x.activeWindow();
    co_return window && window->windowId != 0 && m_x.isInputTrusted();
}

QCoro::Task<bool> PortalDesktopSession::setClipboardText(QString text)
{
    // An X application in front reads X's clipboard (and the xterm family
    // PRIMARY beside it, which needs our X owner to keep CLIPBOARD: a Wayland
    // clipboard set now would have the compositor take X's from us).
    if (co_await xWindowInFront())
        co_return co_await m_x.setClipboardText(std::move(text));
    if (!m_clipboard) {
        // mutter takes a new X clipboard over to its native clients only
        // once it has asked our owner for the TARGETS: a paste key sent
        // before then pastes the text that was there.
        if (!co_await m_x.setClipboardText(std::move(text)))
            co_return false;
        if (!co_await m_x.awaitClipboardRequest(kClipboardHandOverBound))
            qCInfo(loggers::portal, "The compositor did not ask for the new X clipboard within %lld ms; pasting anyway",
                static_cast<long long>(kClipboardHandOverBound.count()));
        co_return true;
    }
    if (co_await m_clipboard(text))
        co_return true;
    qCWarning(loggers::portal, "The compositor's Wayland clipboard did not take the text; X's gets it");
    co_return co_await m_x.setClipboardText(std::move(text));
}

QCoro::Task<bool> PortalDesktopSession::isModifierHeld()
{
    if (m_heldKeys && m_heldKeys())
        co_return true;
    co_return co_await m_x.isModifierHeld();
}

bool PortalDesktopSession::isTerminal(const DesktopWindow& window)
{
    return X11DesktopSession::isTerminalClass(window.classInstance, window.className)
        || X11DesktopSession::isTerminalClass(window.applicationId, {})
        || WlrootsDesktopSession::isTerminalWindow({}, WlrootsDesktopSession::programOf(window.processId));
}

QCoro::Task<DesktopSession::PasteResult> PortalDesktopSession::postPasteKeystroke()
{
    // An X application in front is reached as on X11 (its terminals, the
    // xterm family's Shift+Insert); the X session names no window while a
    // native one has the keyboard.
    if (co_await xWindowInFront())
        co_return co_await m_x.postPasteKeystroke();
    // The consent dialog may still be open: the words are not held back for
    // as long as the user takes to answer it. The first paste that needs the
    // keyboard asks, and waits for the answer to its own question.
    const bool asksNow = m_keyboard.state() == PortalRemoteKeyboard::State::idle;
    if (!co_await m_keyboard.prepareWithin(asksNow ? kQuestionWait : kConsentWait)) {
        if (m_keyboard.state() == PortalRemoteKeyboard::State::refused)
            co_return PasteResult::declined;
        if (m_keyboard.state() != PortalRemoteKeyboard::State::starting)
            co_return PasteResult::notTrusted;
        qCWarning(
            loggers::portal, "The desktop has not yet allowed the remote keyboard; the words stay on the clipboard");
        co_return PasteResult::failed;
    }
    // Ctrl+V is a control character in a terminal.
    const std::optional<DesktopWindow> native = m_nativeWindow ? m_nativeWindow() : std::nullopt;
    const bool terminal = native && isTerminal(*native);
    const std::vector<int> chord = terminal
        ? std::vector<int> { PortalRemoteKeyboard::kLeftControl, PortalRemoteKeyboard::kLeftShift,
              PortalRemoteKeyboard::kV }
        : std::vector<int> { PortalRemoteKeyboard::kLeftControl, PortalRemoteKeyboard::kV };
    if (!co_await m_keyboard.pressChord(chord)) {
        qCWarning(loggers::portal, "The paste shortcut could not be sent through the remote keyboard");
        co_return PasteResult::failed;
    }
    co_return PasteResult::posted;
}

} // namespace vell
