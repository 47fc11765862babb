#pragma once

#include "Dictation/Engine/DictationHotkey.h"
#include "Foundation/Async/Clock.h"

#include <QObject>
#include <functional>
#include <optional>

namespace vell {

class KeyEventMonitor;
struct KeyEvent;

// The system-wide watcher that turns key events into dictation gestures:
// hold the push-to-talk key to dictate, add Shift for a translation, press
// Space for Ask Anything, tap twice (or press the separate hands-free key)
// for hands-free dictation, Escape to cancel. It knows nothing of dictation
// and only emits its gestures. Lives on the main thread; times and the hold
// timer go through `clock`.
//
// The key monitor sees every key of the session, this application's own
// windows included, so one monitor serves as both the global and the local
// one. It is installed only while input is trusted.
class GlobalHotkeyManager final : public QObject {
    Q_OBJECT
public:
    using TrustCheck = std::function<bool()>;

    static constexpr Clock::Duration kHoldThreshold = std::chrono::milliseconds(150);
    static constexpr Clock::Duration kDoubleTapInterval = std::chrono::milliseconds(500);

    GlobalHotkeyManager(KeyEventMonitor& monitor, TrustCheck isTrusted, Clock& clock, QObject* parent = nullptr);
    ~GlobalHotkeyManager() override;

    bool isHotkeyHeld() const { return m_isHotkeyHeld; }
    DictationHotkey hotkey() const { return m_hotkey; }
    void setHotkey(DictationHotkey hotkey);
    std::optional<DictationHotkey> handsFreeHotkey() const { return m_handsFreeHotkey; }
    void setHandsFreeHotkey(std::optional<DictationHotkey> hotkey);
    // Set by the owner: true while a hands-free dictation runs.
    bool isHandsFreeModeActive() const { return m_isHandsFreeModeActive; }
    void setHandsFreeModeActive(bool active) { m_isHandsFreeModeActive = active; }

    bool isRunning() const { return m_isRunning; }
    bool isMonitorInstalled() const { return m_monitorInstalled; }
    void start();
    void stop();
    // Installs the key monitor when input is trusted and it is not installed yet.
    void installGlobalMonitors();
    // Another instance of the application answers the key (this one could not
    // become the single instance): the monitor is never installed here, so a
    // hold is never dictated twice.
    void leaveKeyToAnotherInstance();
    bool isKeyLeftToAnotherInstance() const { return m_keyLeftToAnotherInstance; }

    // The monitor's events; public so that a test can feed them directly.
    void handleFlagsChanged(std::uint32_t keysym, std::uint32_t flags);
    void handleKeyDown(std::uint32_t keysym);

Q_SIGNALS:
    void isHotkeyHeldChanged(bool held);
    void pushToTalkStarted();
    void pushToTalkStopped();
    void translationStarted();
    void translationStopped();
    void askAnythingStarted();
    void askAnythingStopped();
    void handsFreeToggled();
    void singleTapped();
    // Escape: the user's own cancel, the dictated words are dropped.
    void cancelled();
    // Another key went down during the hold: the dictation ends, but what was
    // already said is kept.
    void interrupted();

private:
    enum class SpecialMode { translation, askAnything };

    void handleEvent(const KeyEvent& event);
    void setHotkeyHeld(bool held);
    void hotkeyPressed();
    void holdTimerFired();
    void hotkeyReleased();
    void handleTap();
    void beginSpecialMode(SpecialMode mode);
    void endSpecialMode(SpecialMode mode);
    void cancelHoldTimer();

    KeyEventMonitor& m_monitor;
    TrustCheck m_isTrusted;
    Clock& m_clock;

    bool m_isHotkeyHeld = false;
    bool m_isHandsFreeModeActive = false;
    DictationHotkey m_hotkey = DictationHotkey::rightCommand;
    std::optional<DictationHotkey> m_handsFreeHotkey;
    bool m_handsFreeKeyHeld = false;
    bool m_handsFreeStopKeyHeld = false;
    std::optional<Clock::Duration> m_hotkeyDownTime;
    bool m_otherKeyPressed = false;
    bool m_isInPushToTalk = false;
    Clock::TimerId m_holdTimer = 0;
    std::optional<SpecialMode> m_activeSpecialMode;
    std::optional<Clock::Duration> m_lastTapTime;
    bool m_monitorInstalled = false;
    bool m_isRunning = false;
    bool m_keyLeftToAnotherInstance = false;
};

} // namespace vell
