#pragma once

#include "Foundation/Async/Clock.h"
#include "Platform/KeyEventMonitor.h"

#include <memory>

namespace vell {

// The hotkey as commands the user binds in the compositor where no portal
// hands out global shortcuts (sway and the other wlroots compositors, GNOME
// before 48): `velldesk --dictation press` and `release`, handed over the
// single-instance socket, become the held chord's keys going down and up, so
// the watcher reads them as it reads the keyboard (a short press is a tap,
// two are the hands-free double tap). The key monitor it wraps, if any (the
// X watcher on XWayland), still reports what it sees. A press whose release
// never comes (a compositor sends none when another key went down during the
// hold) ends after `kLongestHold` as a hold another key interrupted: the
// words said so far are kept.
class BoundCommandKeyMonitor final : public KeyEventMonitor {
public:
    enum class Command { press, release };
    static constexpr Clock::Duration kLongestHold = std::chrono::minutes(10);

    BoundCommandKeyMonitor(std::unique_ptr<KeyEventMonitor> keyboard, Clock& clock);
    ~BoundCommandKeyMonitor() override;

    // Always true: the commands need no display.
    bool start(Handler handler) override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    void claimSpaceWhileHeld(KeyChord chord) override;

    // Ignored while stopped; a second press or a release without a press changes nothing.
    void handle(Command command);
    bool isHeld() const { return m_held; }

private:
    void send(const KeyEvent& event);
    void releaseChord();
    void cancelLostReleaseTimer();

    std::unique_ptr<KeyEventMonitor> m_keyboard;
    Clock& m_clock;
    Handler m_handler;
    KeyChord m_chord;
    // The chord as it was pressed: its release lets go of the same keys.
    KeyChord m_pressedChord;
    bool m_running = false;
    bool m_held = false;
    Clock::TimerId m_lostRelease = 0;
};

} // namespace vell
