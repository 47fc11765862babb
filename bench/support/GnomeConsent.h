#pragma once

// GNOME's question whether to allow remote interaction (its RemoteDesktop
// portal asks it of every new session), answered from the keyboard as a user
// would, as the tests answer it: Return turns "Allow remote interaction" on,
// Shift+Tab goes to Share, Return presses it.

#include <functional>

namespace vell::bench {

// `key` sends one X keycode of the "us" map through the compositor (false
// when it could not); `pause` lets `milliseconds` pass with the event loop
// running. Call it once the question is being asked: it waits for the dialog
// to show first.
inline bool allowRemoteInteraction(
    const std::function<bool(int keycode, bool press)>& key, const std::function<void(int milliseconds)>& pause)
{
    constexpr int kReturn = 36, kTab = 23, kShiftL = 50;
    pause(2500);
    bool typed = key(kReturn, true) && key(kReturn, false);
    pause(500);
    typed = typed && key(kShiftL, true) && key(kTab, true) && key(kTab, false) && key(kShiftL, false);
    pause(300);
    return typed && key(kReturn, true) && key(kReturn, false);
}

} // namespace vell::bench
