#pragma once

#include "Core/ProcessEnvironment.h"

#include <QByteArray>
#include <optional>

namespace vell {

// Which of the toolkit's display platforms the application starts on. In a
// Wayland session with an X display (XWayland) its windows are X clients:
// the dictation's X key monitor hears the keyboard only while an X window
// has it, so a native Wayland window of ours (the pill) would take the keys
// from the application being dictated into. The user keeps native Wayland
// windows with VELLDESK_NATIVE_WAYLAND=1 or Qt's `-platform` argument; a
// QT_QPA_PLATFORM that names another platform than Wayland stands as well.
class DisplayPlatformChoice final {
public:
    static constexpr const char* kNativeWaylandVariable = "VELLDESK_NATIVE_WAYLAND";

    // The platform to ask for, or nothing to leave the choice to the toolkit.
    static std::optional<QByteArray> platformFor(const ProcessEnvironment& environment);

    // Sets QT_QPA_PLATFORM to the choice for the toolkit's start; restore()
    // (or the end of this object) puts back what the user had, so that the
    // programs the application opens inherit the session's own value.
    explicit DisplayPlatformChoice(const ProcessEnvironment& environment);
    ~DisplayPlatformChoice();
    DisplayPlatformChoice(const DisplayPlatformChoice&) = delete;
    DisplayPlatformChoice& operator=(const DisplayPlatformChoice&) = delete;
    void restore();

    const std::optional<QByteArray>& chosen() const { return m_chosen; }

private:
    std::optional<QByteArray> m_chosen;
    std::optional<QByteArray> m_previous;
    bool m_restored = false;
};

} // namespace vell
