// The real executable in a Wayland session of one headless compositor
// (scripts/with-test-compositor starts sway, KWin or mutter around this
// program), launched as a user's desktop launches it: no platform named, the
// session's WAYLAND_DISPLAY and XWayland's DISPLAY set. The push-to-talk key
// goes through the compositor, as a keyboard's would, so XWayland sees it only
// while an X window has the keyboard; the dictation goes into xterm, an X
// application.
#include "ComposedApp/AppDriver.h"
#include "WaylandSession/WaylandSessionSupport.h"
#include "support/CompositorKeys.h"
#include "support/DevService.h"
#include "support/FakeService.h"
#include "support/TonePlayer.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>
// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace vell;
using namespace vell::test;

namespace {

constexpr int kSuperR = 134; // the X keycodes of the "us" map
constexpr int kSuperL = 133;
constexpr int kF9 = 75;

// KWin with its desktop portal: the hotkey is the portal's shortcut, Super+F9,
// heard in every window, and the paste key goes through its RemoteDesktop portal.
bool portalSession()
{
    return qgetenv("VELLDESK_TEST_COMPOSITOR") == "kwin" && qgetenv("VELLDESK_TEST_PORTAL") == "running";
}

// The push-to-talk key of the session: Right Super, or the portal's Super+F9.
bool hotkey(CompositorKeys& keys, bool press)
{
    if (!portalSession())
        return keys.key(kSuperR, press);
    return press ? keys.key(kSuperL, true) && keys.key(kF9, true) : keys.key(kF9, false) && keys.key(kSuperL, false);
}

QImage screenshot(CompositorKeys& keys, const QString& path)
{
    return keys.screenshot(path) ? QImage(path) : QImage();
}

// What XWayland says of its windows, over a connection of our own.
class XWindows final {
public:
    XWindows()
        : m_display(XOpenDisplay(nullptr))
    {
        // A window gone between listing and asking is no failure of the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XWindows()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;
    bool isOpen() const { return m_display; }

    Window focus()
    {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(m_display, &window, &revert);
        return window;
    }
    // WM_CLASS's class of the window or of the nearest ancestor that has one.
    QByteArray classOf(Window window)
    {
        for (int depth = 0; window > 1 && depth < 4; ++depth) {
            XClassHint hint {};
            if (XGetClassHint(m_display, window, &hint)) {
                const QByteArray name(hint.res_class ? hint.res_class : "");
                XFree(hint.res_name);
                XFree(hint.res_class);
                return name;
            }
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
            window = parent;
        }
        return {};
    }
    // The viewable window of class `className` no taller than `maxHeight`,
    // a top-level or a window manager's frame's child, in root coordinates.
    std::optional<std::pair<Window, QRect>> find(const QByteArray& className, int maxHeight)
    {
        return findUnder(DefaultRootWindow(m_display), className, maxHeight, 0);
    }

private:
    std::optional<std::pair<Window, QRect>> findUnder(
        Window parent, const QByteArray& className, int maxHeight, int depth)
    {
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, parent, &root, &up, &children, &count))
            return std::nullopt;
        std::optional<std::pair<Window, QRect>> found;
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes {};
            if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            XClassHint hint {};
            bool matches = false;
            if (XGetClassHint(m_display, children[i], &hint)) {
                matches = hint.res_class && QByteArray(hint.res_class).compare(className, Qt::CaseInsensitive) == 0;
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            if (matches && attributes.height <= maxHeight) {
                int x = 0, y = 0;
                Window child = 0;
                XTranslateCoordinates(m_display, children[i], root, 0, 0, &x, &y, &child);
                found = std::pair { children[i], QRect(x, y, attributes.width, attributes.height) };
            } else if (depth < 2) {
                found = findUnder(children[i], className, maxHeight, depth + 1);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    Display* m_display = nullptr;
};

// The share of pixels in `area` that differ clearly between two screenshots.
double changedShare(const QImage& before, const QImage& after, const QRect& area)
{
    const QRect inside = area.intersected(before.rect()).intersected(after.rect());
    if (inside.isEmpty())
        return 0;
    qint64 changed = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor a = before.pixelColor(x, y);
            const QColor b = after.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 48)
                ++changed;
        }
    }
    return double(changed) / double(inside.width() * inside.height());
}

void pause(int milliseconds)
{
    FakeService::waitUntil([] { return false; }, milliseconds);
}

const char* desktopName()
{
    const QByteArray compositor = qgetenv("VELLDESK_TEST_COMPOSITOR");
    if (compositor == "sway")
        return "Wayland (wlroots)";
    if (compositor == "kwin")
        return "Wayland (KDE Plasma)";
    return "Wayland (GNOME)";
}

// Where dictation reaches, as the input check and the settings row say: on
// sway every window, through the paste its protocols take and a key bound there.
bool portalRunning()
{
    return qgetenv("VELLDESK_TEST_PORTAL") == "running";
}
const char* reachName()
{
    const QByteArray compositor = qgetenv("VELLDESK_TEST_COMPOSITOR");
    if (compositor == "sway")
        return "every window, with a key bound in the compositor";
    if (compositor == "kwin" && portalRunning())
        return "everywhere, hotkey through the GlobalShortcuts portal, paste through the RemoteDesktop portal";
    if (compositor == "mutter" && portalRunning())
        return "every window, with a key bound in the compositor, paste through the RemoteDesktop portal (asks once)";
    return "X applications only";
}
// What the settings' accessibility row says in place of "Granted", if anything.
const char* reachRow()
{
    const QByteArray compositor = qgetenv("VELLDESK_TEST_COMPOSITOR");
    // The hold here goes to xterm through XWayland: no command has come
    // from the compositor, so the row says how to bind one.
    if (compositor == "sway" || (compositor == "mutter" && portalRunning()))
        return "Bind a key in the compositor";
    if (compositor == "kwin" && portalRunning())
        return nullptr;
    return "X applications only";
}

class WaylandSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty("VELLDESK_TEST_COMPOSITOR_UNAVAILABLE"))
            GTEST_SKIP() << qgetenv("VELLDESK_TEST_COMPOSITOR").constData()
                         << " cannot run here: " << qgetenv("VELLDESK_TEST_COMPOSITOR_UNAVAILABLE").constData();
        if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_COMPOSITOR"))
            GTEST_SKIP() << "no headless compositor (scripts/with-test-compositor sway|kwin|mutter)";
        if (!AppDriver::servicesAvailable() || qEnvironmentVariableIsEmpty("VELLDESK_TEST_MIC_FEED_SINK"))
            GTEST_SKIP() << "no accessibility bus or microphone feed (scripts/with-test-services)";
        ASSERT_TRUE(home.isValid());
    }

    // The launch as the session's desktop starts it, signed in to the service.
    QProcessEnvironment environment()
    {
        QProcessEnvironment env = waylandSessionLaunch(home.path(), service);
        return env;
    }

    QTemporaryDir home;
    DevService service;
};

} // namespace

// Held over xterm, the push-to-talk key shows the pill without taking the
// focus from xterm, its release is seen, and the spoken phrase lands in
// xterm exactly once; a second hold is released as well. The application
// says that dictation reaches X applications only in this session.
TEST_F(WaylandSessionTest, DictationIntoAnXApplicationShowsThePillKeepsTheFocusAndLandsOnce)
{
    const QString speech = TonePlayer::writeSpeechWav(home.path(), QStringLiteral("Remind me to call Anna"));
    ASSERT_FALSE(speech.isEmpty()) << "espeak-ng wrote nothing";
    service.realtime().onAudio = nullptr;
    service.realtime().setFinalizeTranscript(QStringLiteral("remind me to call anna"));
    // The screenshots go to VELLDESK_SCREENSHOT_DIR where it is set (as the
    // screen check's do), named after the compositor.
    QTemporaryDir temporaryShots;
    ASSERT_TRUE(temporaryShots.isValid());
    const QString shotsFolder = qEnvironmentVariableIsEmpty("VELLDESK_SCREENSHOT_DIR")
        ? temporaryShots.path()
        : qEnvironmentVariable("VELLDESK_SCREENSHOT_DIR");
    const auto shot = [&](const char* name) {
        return QStringLiteral("%1/wayland-%2-%3.png")
            .arg(shotsFolder, qEnvironmentVariable("VELLDESK_TEST_COMPOSITOR"), QLatin1String(name));
    };

    CompositorKeys input;
    QString inputError;
    ASSERT_TRUE(input.start(&inputError)) << inputError.toStdString();
    XWindows x;
    ASSERT_TRUE(x.isOpen()) << "XWayland's display " << qgetenv("DISPLAY").constData() << " does not open";

    AppDriver app;
    ASSERT_TRUE(app.start(environment()));
    ASSERT_TRUE(app.waitFor("sidebar-history")) << "the main window never showed:\n"
                                                << app.output().constData() << app.threads() << compositorLogTail();
    const std::string session = std::string("Session: ") + desktopName() + ", dictation input " + reachName();
    EXPECT_NE(app.output().indexOf(session.c_str()), -1) << "the input check did not answer \"" << session << '"';

    // xterm after the main window, so the new window has the keyboard; what
    // is typed or pasted into it goes to a file as it comes.
    TypedTerminal xterm(home.filePath(QStringLiteral("typed.txt")));
    ASSERT_TRUE(xterm.start());
    ASSERT_TRUE(FakeService::waitUntil([&] { return x.classOf(x.focus()) == "XTerm"; }, 15000))
        << "xterm never got the keyboard (the focus is on \"" << x.classOf(x.focus()).constData() << "\")";
    const Window xtermFocus = x.focus();
    // The microphone warms up and the dictation session is fetched ahead of the key.
    pause(3000);
    const QImage before = screenshot(input, shot("before"));
    ASSERT_FALSE(before.isNull());

    QProcess player;
    player.start(QStringLiteral("paplay"),
        { QStringLiteral("--device=") + qEnvironmentVariable("VELLDESK_TEST_MIC_FEED_SINK"), speech });
    ASSERT_TRUE(player.waitForStarted());
    pause(300);
    ASSERT_TRUE(hotkey(input, true));
    const bool pillShown = FakeService::waitUntil([&] { return x.find("VellDesk", 120).has_value(); }, 5000);
    // Past its fade-in.
    pause(700);
    const auto pill = x.find("VellDesk", 120);
    const Window focusWhileHeld = x.focus();
    const QImage held = screenshot(input, shot("held"));
    FakeService::waitUntil([&] { return player.state() == QProcess::NotRunning; }, 15000);
    pause(400);
    ASSERT_TRUE(hotkey(input, false));

    EXPECT_TRUE(pillShown) << "no pill window mapped on XWayland while the key was held";
    if (pill) {
        const double share = changedShare(before, held, pill->second);
        EXPECT_GT(share, 0.3) << "the screen does not show the pill at " << pill->second.x() << ',' << pill->second.y()
                              << ' ' << pill->second.width() << 'x' << pill->second.height() << " (" << share * 100
                              << "% changed; VELLDESK_SCREENSHOT_DIR keeps the screenshots)";
    }
    EXPECT_EQ(focusWhileHeld, xtermFocus)
        << "the pill took the keyboard from xterm (now on \"" << x.classOf(focusWhileHeld).constData() << "\")";

    // The release is seen: the text lands, once.
    const QString expected = QStringLiteral("Remind me to call anna.");
    const bool landed = FakeService::waitUntil([&] { return xterm.text() == expected; }, 20000);
    EXPECT_TRUE(landed) << "xterm received \"" << xterm.text().toStdString() << "\"\n"
                        << (landed ? std::string() : app.threads() + compositorLogTail());
    EXPECT_TRUE(FakeService::waitUntil([&] { return !x.find("VellDesk", 120); }, 10000))
        << "the pill stayed after the release: the release was not seen";
    pause(1500);
    EXPECT_EQ(xterm.text(), expected) << "the text landed more than once or changed later";

    // A second, short hold: its release is seen too, and nothing more lands.
    ASSERT_TRUE(hotkey(input, true));
    const bool shownAgain = FakeService::waitUntil([&] { return x.find("VellDesk", 120).has_value(); }, 5000);
    pause(600);
    EXPECT_EQ(x.focus(), xtermFocus) << "the pill took the keyboard on the second hold";
    ASSERT_TRUE(hotkey(input, false));
    EXPECT_TRUE(shownAgain) << "the second hold showed no pill";
    EXPECT_TRUE(FakeService::waitUntil([&] { return !x.find("VellDesk", 120); }, 10000))
        << "the pill stayed after the second release";

    // The settings' permission row says the same as the input check.
    ASSERT_TRUE(app.press("sidebar-settings"));
    ASSERT_TRUE(app.waitFor("settings-category-picker-voice"));
    ASSERT_TRUE(app.press("settings-category-picker-voice"));
    if (reachRow()) {
        EXPECT_TRUE(app.waitForName("settings-permission-accessibility-limited", reachRow()))
            << "the accessibility row says \"" << app.nameOf("settings-permission-accessibility-limited") << '"';
    }
    pause(500);
    screenshot(input, shot("settings"));

    // A dialog opens over the main window as on X11: the alert of the
    // privacy reset, which this system does not have.
    if (!app.waitFor("settings-reset-permissions-button", 3000)) {
        ASSERT_TRUE(app.press("settings-category-picker-account"));
    }
    ASSERT_TRUE(app.press("settings-reset-permissions-button"));
    EXPECT_TRUE(app.waitForText("Resetting privacy permissions is not available on this system."))
        << "the alert never showed";
    EXPECT_TRUE(FakeService::waitUntil([&] { return x.classOf(x.focus()) == "VellDesk"; }, 5000))
        << "the alert did not get the keyboard (the focus is on \"" << x.classOf(x.focus()).constData() << "\")";
    pause(500);
    screenshot(input, shot("alert"));
    EXPECT_TRUE(app.isRunning());
}
