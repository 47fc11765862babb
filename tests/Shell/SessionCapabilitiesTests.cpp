#include "Core/SessionCapabilities.h"
#include "Platform/DisplayPlatformChoice.h"

#include <gtest/gtest.h>

using namespace vell;
using Server = SessionCapabilities::DisplayServer;
using Desktop = SessionCapabilities::Desktop;
using Reach = SessionCapabilities::DictationReach;

namespace {

ProcessEnvironment environmentOf(std::initializer_list<std::pair<const char*, const char*>> variables,
    QStringList arguments = { QStringLiteral("velldesk") })
{
    QProcessEnvironment env;
    for (const auto& [name, value] : variables)
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return ProcessEnvironment(env, arguments);
}

} // namespace

// The session as its environment names it, and where dictation reaches in it.
TEST(SessionCapabilities, TheEnvironmentNamesTheSessionAndItsDesktopAndTheXInputDecidesTheReach)
{
    struct Case {
        const char* name;
        ProcessEnvironment environment;
        bool xInput;
        Server server;
        Desktop desktop;
        Reach reach;
    };
    const Case cases[] = {
        { "X11 with the extensions", environmentOf({ { "DISPLAY", ":0" }, { "XDG_SESSION_TYPE", "x11" } }), true,
            Server::x11, Desktop::other, Reach::everywhere },
        { "X11 without them", environmentOf({ { "DISPLAY", ":0" } }), false, Server::x11, Desktop::other,
            Reach::nowhere },
        { "GNOME on Wayland",
            environmentOf(
                { { "XDG_SESSION_TYPE", "wayland" }, { "XDG_CURRENT_DESKTOP", "ubuntu:GNOME" }, { "DISPLAY", ":0" } }),
            true, Server::wayland, Desktop::gnome, Reach::xApplications },
        { "Plasma by its own variable",
            environmentOf({ { "WAYLAND_DISPLAY", "wayland-0" }, { "KDE_FULL_SESSION", "true" } }), true,
            Server::wayland, Desktop::kde, Reach::xApplications },
        { "KDE by the desktop list",
            environmentOf({ { "WAYLAND_DISPLAY", "wayland-0" }, { "XDG_CURRENT_DESKTOP", "KDE" } }), true,
            Server::wayland, Desktop::kde, Reach::xApplications },
        { "sway by its socket", environmentOf({ { "WAYLAND_DISPLAY", "wayland-1" }, { "SWAYSOCK", "/run/sway.sock" } }),
            true, Server::wayland, Desktop::wlroots, Reach::xApplications },
        { "Wayland without XWayland", environmentOf({ { "WAYLAND_DISPLAY", "wayland-0" } }), false, Server::wayland,
            Desktop::other, Reach::nowhere },
        { "no display at all", environmentOf({}), false, Server::none, Desktop::other, Reach::nowhere },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionCapabilities session = SessionCapabilities::detect(c.environment, c.xInput);
        EXPECT_EQ(session.displayServer, c.server);
        EXPECT_EQ(session.desktop, c.desktop);
        EXPECT_EQ(session.dictationReach(), c.reach);
    }
    EXPECT_EQ(SessionCapabilities::detect(cases[5].environment, true).description(),
        QStringLiteral("Wayland (wlroots), dictation input X applications only"));
}

// The desktop portal's shortcut and remote keyboard reach native windows:
// both together reach every window; only in a Wayland session; GNOME asks
// before keys are sent, KDE does not ask a host application.
TEST(SessionCapabilities, ThePortalsReachNativeWindowsInAWaylandSession)
{
    const auto kde = environmentOf({ { "WAYLAND_DISPLAY", "wayland-0" }, { "XDG_CURRENT_DESKTOP", "KDE" } });
    const auto gnome = environmentOf({ { "WAYLAND_DISPLAY", "wayland-0" }, { "XDG_CURRENT_DESKTOP", "GNOME" } });
    const auto x11 = environmentOf({ { "DISPLAY", ":0" } });

    const SessionCapabilities plasma = SessionCapabilities::detect(kde, true, true, true);
    EXPECT_TRUE(plasma.usesPortalHotkey());
    EXPECT_TRUE(plasma.usesPortalPaste());
    EXPECT_FALSE(plasma.portalPasteAsksConsent());
    EXPECT_EQ(plasma.dictationReach(), Reach::everywhere);
    EXPECT_EQ(plasma.description(),
        QStringLiteral("Wayland (KDE Plasma), dictation input everywhere, hotkey through the GlobalShortcuts portal, "
                       "paste through the RemoteDesktop portal"));
    // Even without XWayland's input extensions.
    EXPECT_EQ(SessionCapabilities::detect(kde, false, true, true).dictationReach(), Reach::everywhere);

    // GNOME 43: the remote keyboard after a consent, no global shortcuts: the
    // key is bound in the compositor.
    const SessionCapabilities gnome43 = SessionCapabilities::detect(gnome, true, false, true);
    EXPECT_FALSE(gnome43.usesPortalHotkey());
    EXPECT_EQ(gnome43.hotkeySource(), SessionCapabilities::HotkeySource::compositorCommands);
    EXPECT_TRUE(gnome43.portalPasteAsksConsent());
    EXPECT_EQ(gnome43.dictationReach(), Reach::boundKey);
    EXPECT_EQ(gnome43.description(),
        QStringLiteral("Wayland (GNOME), dictation input every window, with a key bound in the compositor, paste "
                       "through the RemoteDesktop portal (asks once)"));
    // A compositor whose own protocols take the paste needs no portal for it.
    SessionCapabilities wlroots = gnome43;
    wlroots.nativeWaylandInput = true;
    EXPECT_FALSE(wlroots.usesPortalPaste());

    // An X11 session keeps the X watcher and XTest, portal or not.
    const SessionCapabilities x = SessionCapabilities::detect(x11, true, true, true);
    EXPECT_FALSE(x.usesPortalHotkey());
    EXPECT_FALSE(x.usesPortalPaste());
    EXPECT_EQ(x.description(), QStringLiteral("X11, dictation input everywhere"));
}

// In a Wayland session with XWayland the windows are X clients, unless the
// user asked for native ones; elsewhere the toolkit chooses.
// Where no portal hands out global shortcuts, the hotkey is bound in the
// compositor; X11 and KDE Plasma keep the key monitor.
TEST(SessionCapabilities, SessionsWithoutAShortcutPortalTakeTheHotkeyFromCompositorCommands)
{
    using Source = SessionCapabilities::HotkeySource;
    const struct {
        const char* name;
        ProcessEnvironment environment;
        Source expected;
    } cases[] = {
        { "X11 GNOME", environmentOf({ { "XDG_SESSION_TYPE", "x11" }, { "XDG_CURRENT_DESKTOP", "GNOME" } }),
            Source::xKeyboard },
        { "sway", environmentOf({ { "XDG_SESSION_TYPE", "wayland" }, { "SWAYSOCK", "/run/sway.sock" } }),
            Source::compositorCommands },
        { "GNOME on Wayland",
            environmentOf({ { "WAYLAND_DISPLAY", "wayland-0" }, { "XDG_CURRENT_DESKTOP", "ubuntu:GNOME" } }),
            Source::compositorCommands },
        { "KDE Plasma on Wayland",
            environmentOf({ { "XDG_SESSION_TYPE", "wayland" }, { "XDG_CURRENT_DESKTOP", "KDE" } }), Source::xKeyboard },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionCapabilities::detect(c.environment, true).hotkeySource(), c.expected) << c.name;

    // With the compositor taking the paste, a bound key reaches every window,
    // also without XWayland; KDE Plasma's compositor runs no release command.
    auto sway = SessionCapabilities::detect(cases[1].environment, false);
    sway.nativeWaylandInput = true;
    EXPECT_EQ(sway.dictationReach(), Reach::boundKey);
    EXPECT_EQ(sway.description(),
        QStringLiteral("Wayland (wlroots), dictation input every window, with a key bound in the compositor"));
    auto kde = SessionCapabilities::detect(cases[3].environment, true);
    kde.nativeWaylandInput = true;
    EXPECT_EQ(kde.dictationReach(), Reach::xApplications);
}

TEST(DisplayPlatformChoice, AWaylandSessionWithXWaylandStartsOnXcbUnlessTheUserAsksOtherwise)
{
    struct Case {
        const char* name;
        ProcessEnvironment environment;
        std::optional<QByteArray> platform;
    };
    const auto wayland = std::pair { "WAYLAND_DISPLAY", "wayland-0" };
    const auto display = std::pair { "DISPLAY", ":1" };
    const Case cases[] = {
        { "Wayland with XWayland", environmentOf({ wayland, display }), QByteArray("xcb;wayland") },
        { "the session names Wayland for every Qt program",
            environmentOf({ wayland, display, { "QT_QPA_PLATFORM", "wayland;xcb" } }), QByteArray("xcb;wayland") },
        { "asked for native windows", environmentOf({ wayland, display, { "VELLDESK_NATIVE_WAYLAND", "1" } }),
            std::nullopt },
        { "Qt's own argument", environmentOf({ wayland, display }, { "velldesk", "-platform", "wayland" }),
            std::nullopt },
        { "another platform named", environmentOf({ wayland, display, { "QT_QPA_PLATFORM", "offscreen" } }),
            std::nullopt },
        { "no XWayland", environmentOf({ wayland }), std::nullopt },
        { "an X11 session", environmentOf({ display, { "XDG_SESSION_TYPE", "x11" } }), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayPlatformChoice::platformFor(c.environment), c.platform);
    }
}

// The choice holds only while the toolkit starts: what the user had comes back.
TEST(DisplayPlatformChoice, TheVariableIsPutBackAfterTheToolkitsStart)
{
    const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
    const bool wasSet = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "wayland");
    {
        DisplayPlatformChoice choice(environmentOf(
            { { "WAYLAND_DISPLAY", "wayland-0" }, { "DISPLAY", ":1" }, { "QT_QPA_PLATFORM", "wayland" } }));
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb;wayland");
        choice.restore();
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "wayland");
    }
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "wayland");
    if (wasSet)
        qputenv("QT_QPA_PLATFORM", saved);
    else
        qunsetenv("QT_QPA_PLATFORM");
}
