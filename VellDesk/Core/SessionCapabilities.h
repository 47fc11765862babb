#pragma once

#include "Core/ProcessEnvironment.h"

#include <QString>

namespace vell {

// What the desktop session lets dictation do: which display server it is,
// which desktop family runs it where the session says, and the means of
// input found in it. The permission probe makes it; the input check, the
// onboarding and the settings rows read what dictation reaches from it.
struct SessionCapabilities {
    enum class DisplayServer { none, x11, wayland };
    enum class Desktop { other, gnome, kde, wlroots };
    // Where the held hotkey is heard and the paste lands.
    enum class DictationReach {
        everywhere, // an X11 session
        xApplications, // a Wayland session: only while an X application (XWayland) is in front
        // A Wayland session whose compositor takes the paste from us: every
        // window, once the user binds the dictation commands to a key there.
        boundKey,
        nowhere,
    };

    // What the push-to-talk key is heard through.
    enum class HotkeySource {
        xKeyboard, // the X key monitor alone
        // Press, release and toggle commands the user binds in the compositor,
        // beside the X key monitor on XWayland: sessions without a portal
        // for global shortcuts (wlroots, GNOME before 48).
        compositorCommands,
        // A shortcut of the desktop portal's GlobalShortcuts, heard in every
        // window (KDE Plasma, GNOME 48 and later).
        globalShortcutsPortal,
    };

    DisplayServer displayServer = DisplayServer::none;
    Desktop desktop = Desktop::other;
    // An X display with XInput2 2.0+ and XTest (in a Wayland session, the
    // compositor's XWayland): the X key monitor and the XTest paste work.
    bool xInput = false;
    // The compositor offers wlr-data-control and the virtual keyboard: the
    // paste reaches native Wayland windows.
    bool nativeWaylandInput = false;
    // The desktop portal's GlobalShortcuts (the push-to-talk key heard in
    // every window) and RemoteDesktop (the paste key sent into every window).
    bool globalShortcutsPortal = false;
    bool remoteDesktopPortal = false;
    // What the desktop shows for the portal's push-to-talk shortcut once it
    // is bound ("Meta+F9"); empty before.
    QString boundShortcut = {};
    // A dictation command came from the compositor in this run: a key is bound there.
    bool compositorCommandSeen = false;
    // The application's own windows are native Wayland windows
    // (VELLDESK_NATIVE_WAYLAND=1) and the compositor has no layer shell for
    // the pill (mutter): the pill then takes the keyboard.
    bool nativePillTakesKeyboard = false;

    DictationReach dictationReach() const;
    HotkeySource hotkeySource() const;
    // Whether the hotkey is a shortcut of the GlobalShortcuts portal.
    bool usesPortalHotkey() const { return hotkeySource() == HotkeySource::globalShortcutsPortal; }
    // Whether the paste key into native windows goes through the RemoteDesktop
    // portal (where the compositor's own protocols do not take it).
    bool usesPortalPaste() const;
    // Whether the desktop asks the user before its RemoteDesktop portal lets
    // keys be sent (GNOME, once a run; KDE does not ask a host application).
    bool portalPasteAsksConsent() const { return usesPortalPaste() && desktop != Desktop::kde; }

    // From XDG_SESSION_TYPE, WAYLAND_DISPLAY and DISPLAY.
    static DisplayServer displayServerOf(const ProcessEnvironment& environment);
    // From XDG_CURRENT_DESKTOP, then SWAYSOCK and KDE_FULL_SESSION.
    static Desktop desktopOf(const ProcessEnvironment& environment);
    static SessionCapabilities detect(const ProcessEnvironment& environment, bool xInput);
    // With the portal interfaces the session bus offers (asked in a Wayland session only).
    static SessionCapabilities detect(
        const ProcessEnvironment& environment, bool xInput, bool globalShortcutsPortal, bool remoteDesktopPortal);
    // For the log: "Wayland (KDE Plasma), X applications only".
    QString description() const;

    friend bool operator==(const SessionCapabilities&, const SessionCapabilities&) = default;
};

} // namespace vell
