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
             Case { "org.gnome.TextEditor", "gnome-text-editor", false }, Case { "firefox", "firefox", false },
             Case { "", "", false } }) {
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
