// What the wlroots session reads of sway's tree: the focused window, native
// or of XWayland, wherever it sits (tiled, floating, nested).
#include "Platform/WlrootsDesktopSession.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace vell;

TEST(WlrootsSessionTest, SwaysTreeNamesTheFocusedWindowAndWhetherItIsAnXWindow)
{
    const QByteArray tree = R"({"id": 1, "type": "root", "focused": false, "nodes": [
        {"id": 3, "type": "output", "nodes": [
          {"id": 4, "type": "workspace", "focused": false, "nodes": [
            {"id": 7, "type": "con", "focused": false, "app_id": "foot", "shell": "xdg_shell", "pid": 40},
            {"id": 8, "type": "con", "nodes": [
              {"id": 9, "type": "con", "focused": true, "app_id": "org.gnome.TextEditor", "shell": "xdg_shell",
               "pid": 41}]}],
           "floating_nodes": []}]}]})";
    const auto focus = WlrootsDesktopSession::focusInTree(tree);
    ASSERT_TRUE(focus.has_value());
    EXPECT_EQ(focus->id, 9);
    EXPECT_EQ(focus->appId, QStringLiteral("org.gnome.TextEditor"));
    EXPECT_EQ(focus->processId, 41);
    EXPECT_FALSE(focus->xwayland);

    const QByteArray floatingX = R"({"id": 1, "nodes": [{"id": 4, "type": "workspace", "nodes": [],
        "floating_nodes": [{"id": 12, "type": "floating_con", "focused": true, "app_id": null, "shell": "xwayland",
          "pid": 50, "window_properties": {"class": "XTerm", "instance": "xterm"}}]}]})";
    const auto x = WlrootsDesktopSession::focusInTree(floatingX);
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(x->id, 12);
    EXPECT_TRUE(x->xwayland);
    EXPECT_EQ(x->appId, QStringLiteral("XTerm"));

    // An empty workspace has the focus itself: no window does.
    EXPECT_FALSE(WlrootsDesktopSession::focusInTree(
        R"({"id": 1, "nodes": [{"id": 4, "type": "workspace", "focused": true, "nodes": []}]})"));
    EXPECT_FALSE(WlrootsDesktopSession::focusInTree("not json"));
}

// A terminal started with an app id of the user's own (`foot -a notes`) is
// still known by the program that shows its window; a window that is no
// terminal's keeps Ctrl+V.
TEST(WlrootsSessionTest, ATerminalIsKnownByItsAppIdOrItsProgram)
{
    struct Case {
        const char* appId;
        const char* program;
        bool terminal;
    };
    for (const Case& c : { Case { "foot", "", true }, Case { "notes", "foot", true },
             Case { "scratchpad", "kitty", true }, Case { "org.wezfurlong.wezterm", "wezterm-gui", true },
             Case { "org.kde.konsole", "", true }, Case { "org.gnome.TextEditor", "gnome-text-editor", false },
             Case { "firefox", "firefox", false }, Case { "", "", false } }) {
        EXPECT_EQ(WlrootsDesktopSession::isTerminalWindow(QString::fromLatin1(c.appId), QString::fromLatin1(c.program)),
            c.terminal)
            << c.appId << " / " << c.program;
    }
    // The program of a running process, and of none.
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(sleeper.waitForStarted());
    EXPECT_EQ(WlrootsDesktopSession::programOf(sleeper.processId()), QStringLiteral("sleep"));
    sleeper.kill();
    sleeper.waitForFinished();
    EXPECT_EQ(WlrootsDesktopSession::programOf(std::nullopt), QString());
    EXPECT_EQ(WlrootsDesktopSession::programOf(0), QString());
}

// The paste's keymap is sent again only when sway's inputs show a virtual
// keyboard on another layout than ours (sway gives every keyboard, virtual
// ones too, an `input` setting's layout), or cannot be read.
TEST(WlrootsSessionTest, TheKeymapIsSentAgainOnlyWhenAVirtualKeyboardLostIt)
{
    // A virtual keyboard, the user's own keyboard and a pointer of the same name.
    const auto inputs = [](const QByteArray& virtualLayouts, const QByteArray& realLayouts) {
        return "[{\"name\": \"virtual keyboard\", \"type\": \"keyboard\", \"xkb_layout_names\": [" + virtualLayouts
            + "]}, {\"name\": \"AT keyboard\", \"type\": \"keyboard\", \"xkb_layout_names\": [" + realLayouts
            + "]}, {\"name\": \"virtual keyboard\", \"type\": \"pointer\"}]";
    };
    const QByteArray us = "\"English (US)\"";
    const QByteArray ru = "\"Russian\"";
    struct Case {
        QByteArray json;
        bool again;
        const char* what;
    };
    for (const Case& c : { Case { inputs(us, ru), false, "ours kept, the user's own on another" },
             Case { inputs(ru, ru), true, "an input setting reached it" },
             Case { inputs(us + ", " + ru, us), true, "a second group" },
             Case { "[]", false, "no virtual keyboard listed" }, Case { "not json", true, "no answer to read" },
             Case { "{}", true, "not a list" } })
        EXPECT_EQ(WlrootsDesktopSession::virtualKeyboardsDiffer(c.json, QStringLiteral("English (US)")), c.again)
            << c.what;
    EXPECT_TRUE(WlrootsDesktopSession::virtualKeyboardsDiffer(inputs(us, ru), QString())) << "our own layout unknown";

    // The same of the input events sway sends as a keymap changes.
    const auto event = [](const QByteArray& name, const QByteArray& layouts) {
        return "{\"change\": \"xkb_keymap\", \"input\": {\"name\": \"" + name
            + "\", \"type\": \"keyboard\", \"xkb_layout_names\": [" + layouts + "]}}";
    };
    const QString english = QStringLiteral("English (US)");
    EXPECT_TRUE(WlrootsDesktopSession::inputEventReplacesKeymap(event("virtual keyboard", ru), english));
    EXPECT_FALSE(WlrootsDesktopSession::inputEventReplacesKeymap(event("virtual keyboard", us), english))
        << "our own keymap, as we sent it";
    EXPECT_FALSE(WlrootsDesktopSession::inputEventReplacesKeymap(event("AT keyboard", ru), english));
    EXPECT_TRUE(WlrootsDesktopSession::inputEventReplacesKeymap("garbled", english));
}

// Sway's window events keep the focus known between pastes: a focus event
// names the window (native or X), a new title leaves it, anything else that
// may move it makes the next paste ask sway's tree.
TEST(WlrootsSessionTest, WindowEventsNameTheFocusOrSayItMayHaveMoved)
{
    const auto focus = WlrootsDesktopSession::focusOfWindowEvent(
        R"js({"change": "focus", "container": {"id": 12, "pid": 77, "app_id": "foot", "shell": "xdg_shell"}})js");
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->id, 12);
    EXPECT_EQ(focus->appId, QStringLiteral("foot"));
    EXPECT_EQ(focus->processId, std::optional<std::int64_t>(77));
    EXPECT_FALSE(focus->xwayland);
    const auto x = WlrootsDesktopSession::focusOfWindowEvent(
        R"js({"change": "focus", "container": {"id": 13, "shell": "xwayland", "window_properties": {"class": "XTerm"}}})js");
    ASSERT_TRUE(x);
    EXPECT_TRUE(x->xwayland);
    EXPECT_EQ(x->appId, QStringLiteral("XTerm"));

    EXPECT_FALSE(WlrootsDesktopSession::focusOfWindowEvent(R"js({"change": "title", "container": {"id": 12}})js"));
    EXPECT_FALSE(WlrootsDesktopSession::focusOfWindowEvent("not json"));
    EXPECT_TRUE(WlrootsDesktopSession::windowEventKeepsFocus(R"js({"change": "title"})js"));
    for (const char* moving : { "new", "close", "move", "floating", "fullscreen_mode" }) {
        const QByteArray event = QByteArray(R"js({"change": ")js") + moving + R"js("})js";
        EXPECT_FALSE(WlrootsDesktopSession::windowEventKeepsFocus(event)) << moving;
    }
    EXPECT_FALSE(WlrootsDesktopSession::windowEventKeepsFocus("not json"));
}
