/*
 * Works out from the environment and a few probed flags how far dictation reaches in this desktop
 * session. Detection fills in the display server, the desktop family and the flags; the hotkey
 * source and the paste route are then derived from those fields, and the reach from both of them.
 * Nothing derived is stored, so changing a field changes the next answer.
 */
#include "Core/SessionCapabilities.h"

namespace vell {

SessionCapabilities::DictationReach SessionCapabilities::dictationReach() const
{
    const bool nativePaste = nativeWaylandInput || usesPortalPaste();
    // The portal hears the key in every window, native ones too.
    if (usesPortalHotkey() && nativePaste)
        return DictationReach::everywhere;
    // Sway with nativeWaylandInput and no GlobalShortcuts portal ends here, even without xInput.
    // KDE in the same position does not, as its hotkey source is xKeyboard, and goes on to the X
    // checks below.
    if (displayServer == DisplayServer::wayland && nativePaste && hotkeySource() == HotkeySource::compositorCommands)
        return DictationReach::boundKey;
    if (!xInput)
        return DictationReach::nowhere;
    // The X key monitor hears keys only while XWayland has the keyboard, and
    // the XTest paste reaches only X clients.
    return displayServer == DisplayServer::wayland ? DictationReach::xApplications : DictationReach::everywhere;
}

SessionCapabilities::HotkeySource SessionCapabilities::hotkeySource() const
{
    // Tested before the desktop, so KDE with the portal uses it as well. Outside Wayland the
    // portal flag has no effect.
    if (displayServer == DisplayServer::wayland && globalShortcutsPortal)
        return HotkeySource::globalShortcutsPortal;
    // KDE Plasma's compositor runs no commands on a key's release.
    if (displayServer == DisplayServer::wayland && desktop != Desktop::kde)
        return HotkeySource::compositorCommands;
    // Left for X11, for no display, and for KDE on Wayland without the portal.
    return HotkeySource::xKeyboard;
}

bool SessionCapabilities::usesPortalPaste() const
{
    // Native input takes precedence: with both available, the portal is not used and no consent is
    // needed.
    return displayServer == DisplayServer::wayland && remoteDesktopPortal && !nativeWaylandInput;
}

SessionCapabilities::DisplayServer SessionCapabilities::displayServerOf(const ProcessEnvironment& environment)
{
    const QString type = environment.value(QStringLiteral("XDG_SESSION_TYPE")).value_or(QString()).toLower();
    // Wayland has to be tested first: XWayland sets DISPLAY inside a Wayland session too, which
    // would otherwise pass for X11.
    if (type == QLatin1String("wayland") || environment.nonEmptyValue(QStringLiteral("WAYLAND_DISPLAY")))
        return DisplayServer::wayland;
    if (type == QLatin1String("x11") || environment.nonEmptyValue(QStringLiteral("DISPLAY")))
        return DisplayServer::x11;
    return DisplayServer::none;
}

SessionCapabilities::Desktop SessionCapabilities::desktopOf(const ProcessEnvironment& environment)
{
    // A colon-separated list, most specific first ("ubuntu:GNOME").
    const QStringList names = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"))
                                  .value_or(QString())
                                  .toLower()
                                  .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    static const QStringList wlroots { QStringLiteral("sway"), QStringLiteral("hyprland"), QStringLiteral("river"),
        QStringLiteral("wayfire"), QStringLiteral("labwc"), QStringLiteral("wlroots") };
    // The first recognised name decides. For "ubuntu:GNOME", lowercased above, "ubuntu" matches
    // nothing and "gnome" gives the answer.
    for (const QString& name : names) {
        if (name == QLatin1String("gnome") || name == QLatin1String("gnome-classic"))
            return Desktop::gnome;
        if (name == QLatin1String("kde"))
            return Desktop::kde;
        if (wlroots.contains(name))
            return Desktop::wlroots;
    }
    // These variables count only when no name in the list was recognised; they do not override one
    // that was.
    if (environment.nonEmptyValue(QStringLiteral("SWAYSOCK")))
        return Desktop::wlroots;
    if (environment.nonEmptyValue(QStringLiteral("KDE_FULL_SESSION")))
        return Desktop::kde;
    return Desktop::other;
}

SessionCapabilities SessionCapabilities::detect(const ProcessEnvironment& environment, bool xInput)
{
    // The fields not set here keep their defaults, so this overload reports both portals as
    // absent.
    SessionCapabilities found;
    found.displayServer = displayServerOf(environment);
    found.desktop = desktopOf(environment);
    found.xInput = xInput;
    return found;
}

SessionCapabilities SessionCapabilities::detect(
    const ProcessEnvironment& environment, bool xInput, bool globalShortcutsPortal, bool remoteDesktopPortal)
{
    SessionCapabilities found = detect(environment, xInput);
    found.globalShortcutsPortal = globalShortcutsPortal;
    found.remoteDesktopPortal = remoteDesktopPortal;
    return found;
}

QString SessionCapabilities::description() const
{
    // The three arrays are indexed by enum value: a case added or moved in the header needs the
    // same change here, or the log shows the wrong text or reads past the end.
    static const char* const servers[] = { "no display", "X11", "Wayland" };
    static const char* const desktops[] = { "", " (GNOME)", " (KDE Plasma)", " (wlroots)" };
    static const char* const reaches[]
        = { "everywhere", "X applications only", "every window, with a key bound in the compositor", "nowhere" };
    QString portals;
    if (usesPortalHotkey())
        portals += QStringLiteral(", hotkey through the GlobalShortcuts portal");
    if (usesPortalPaste())
        portals += portalPasteAsksConsent() ? QStringLiteral(", paste through the RemoteDesktop portal (asks once)")
                                            : QStringLiteral(", paste through the RemoteDesktop portal");
    return QStringLiteral("%1%2, dictation input %3%4")
        .arg(QLatin1String(servers[static_cast<int>(displayServer)]),
            QLatin1String(desktops[static_cast<int>(desktop)]),
            QLatin1String(reaches[static_cast<int>(dictationReach())]), portals);
}

} // namespace vell
