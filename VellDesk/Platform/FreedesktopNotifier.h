#pragma once

#include "Platform/DesktopNotifier.h"

namespace vell {

// Desktop notifications through org.freedesktop.Notifications on the session
// bus, where a notification server holds that name. The call is sent without
// waiting for its answer.
class FreedesktopNotifier final : public DesktopNotifier {
public:
    bool notify(const QString& title, const QString& body) override;
    // For a process about to end: waits up to two seconds for the server to
    // take the notification. False when none did.
    static bool notifyAndWait(const QString& title, const QString& body);
};

} // namespace vell
