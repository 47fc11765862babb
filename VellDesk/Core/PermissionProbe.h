#pragma once

#include "Core/SessionCapabilities.h"

#include <QCoroTask>

namespace vell {

// The two privacy permissions the application needs, as this system answers
// for them. Every query returns at once from what is known.
class PermissionProbe {
public:
    enum class MicrophoneStatus { notDetermined, restricted, denied, authorized };

    virtual ~PermissionProbe() = default;
    virtual MicrophoneStatus microphoneStatus() = 0;
    virtual bool isAccessibilityTrusted() = 0;
    // The session dictation runs in and what it reaches there. By default an
    // X11 session whose input is trusted as isAccessibilityTrusted() says.
    virtual SessionCapabilities sessionCapabilities()
    {
        SessionCapabilities session;
        session.displayServer = SessionCapabilities::DisplayServer::x11;
        session.xInput = isAccessibilityTrusted();
        return session;
    }
    // Asks for microphone access; answers whether it was granted.
    virtual QCoro::Task<bool> requestMicrophoneAccess() = 0;
    // Shows the system's accessibility prompt where there is one.
    virtual void requestAccessibility() = 0;
    // Shows the application's files, and opens the system's settings for a permission.
    virtual void revealApplication() = 0;
    virtual void openSettings(const QString& address) = 0;
};

} // namespace vell
