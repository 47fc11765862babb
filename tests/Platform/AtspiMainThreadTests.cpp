#include "Platform/AtspiAccessibilityReader.h"
#include "Platform/AtspiCalls.h"
#include "Platform/AtspiWorker.h"
#include "support/AwaitTask.h"
#include "support/MainLoopWatch.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>

using namespace vell;
using test::XvfbDisplay;

namespace {

// A GTK 3 program on the accessibility bus: a dialog with one entry, focused,
// holding `text`.
std::unique_ptr<QProcess> startGtkEntry(const XvfbDisplay& display, const QString& text)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name()));
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    env.remove(QStringLiteral("NO_AT_BRIDGE"));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(QStringLiteral("zenity"),
        { QStringLiteral("--entry"), QStringLiteral("--text=Words"), QStringLiteral("--entry-text=") + text });
    if (!process->waitForStarted(5000))
        return nullptr;
    return process;
}

void endProcess(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// Asks for the focused text of `processId` until it has the entry's text.
std::optional<FocusedText> readUntilFound(AtspiAccessibilityReader& reader, qint64 processId, const QString& text)
{
    QElapsedTimer timer;
    timer.start();
    std::optional<FocusedText> focused;
    while (timer.elapsed() < 15000) {
        focused = test::awaitTask(reader.focusedText(processId, TextWindow { 100, 100, 100 }), 20000);
        if (focused && focused->before + focused->selected + focused->after == text)
            return focused;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    return focused;
}

// A GTK 3 program answers libatspi over a connection of its own, which the
// library hands to GLib's default main context. Reading it from the
// accessibility worker, and a second one starting later, never stops this
// thread's event loop: it keeps beating throughout.
TEST(AtspiMainThread, TheEventLoopKeepsAnsweringWhileGtkProgramsAreReadAndStarted)
{
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_X11") || qEnvironmentVariableIsEmpty("VELLDESK_TEST_ATSPI"))
        GTEST_SKIP() << "no X and accessibility test services (scripts/with-test-services)";
    if (QStandardPaths::findExecutable(QStringLiteral("zenity")).isEmpty())
        GTEST_SKIP() << "zenity is not installed (scripts/setup test)";
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    ASSERT_TRUE(display.startWindowManager());
    test::MainLoopWatch watch(std::chrono::seconds(20), "while the accessibility worker read GTK 3 programs");
    for (const qint64 id : display.processIds())
        watch.endOnStall(id);
    ASSERT_TRUE(AtspiWorker::shared().isConnected());
    // GLib's default main context, where libatspi puts its connections, is
    // the worker's alone: this thread cannot take it, the worker holds it.
    EXPECT_FALSE(g_main_context_acquire(g_main_context_default()));
    EXPECT_TRUE(test::awaitTask(atspicalls::onWorker<bool>(
        AtspiWorker::shared(), [] { return bool(g_main_context_is_owner(g_main_context_default())); })));
    AtspiAccessibilityReader reader(AtspiWorker::shared());

    const auto first = startGtkEntry(display, QStringLiteral("first words"));
    ASSERT_TRUE(first);
    watch.endOnStall(first->processId());
    const auto read = readUntilFound(reader, first->processId(), QStringLiteral("first words"));
    ASSERT_TRUE(read) << "the GTK 3 entry was never read";
    EXPECT_EQ(read->before + read->selected + read->after, QStringLiteral("first words"));

    // A program that starts after the first reading is announced on the bus
    // and answered without a question of ours.
    const auto second = startGtkEntry(display, QStringLiteral("second words"));
    ASSERT_TRUE(second);
    watch.endOnStall(second->processId());
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const auto again = readUntilFound(reader, second->processId(), QStringLiteral("second words"));
    ASSERT_TRUE(again) << "the second GTK 3 entry was never read";
    EXPECT_EQ(again->before + again->selected + again->after, QStringLiteral("second words"));

    // The worker waits on the programs; this thread never does.
    EXPECT_LT(watch.longestGap(), std::chrono::milliseconds(1500));
    endProcess(*second);
    endProcess(*first);
}

} // namespace

namespace {

// While the application is made, Qt is told to use its own event loop and,
// on a GTK desktop, a theme that does not run GTK here; afterwards the
// environment is as it was, for the programs the application starts.
TEST(QtOwnEventLoop, TellsQtWhileTheApplicationIsMadeAndRestoresTheEnvironment)
{
    const char* names[] = { "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "QT_QPA_PLATFORMTHEME", "QT_NO_GLIB" };
    std::vector<std::optional<QByteArray>> saved;
    for (const char* name : names)
        saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    const auto put = [](const char* name, const char* value) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    };

    struct Case {
        const char* desktop;
        const char* session;
        const char* theme;
        const char* themeWhileMade;
        // Qt's list of themes for the desktop, which holds "gtk3" on a GTK
        // desktop, is left out while the application is made.
        bool desktopSettingsWhileMade;
    };
    const Case cases[] = {
        { "XFCE", nullptr, nullptr, "gnome", false },
        { "ubuntu:GNOME", nullptr, nullptr, "gnome", false },
        { nullptr, "mate", nullptr, "gnome", false },
        { "KDE", nullptr, nullptr, nullptr, true },
        { "KDE", nullptr, "gtk3", "gnome", false },
        { "KDE", nullptr, "GTK3", "gnome", false },
        { "GNOME", nullptr, "qt5ct", "qt5ct", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desktop ? c.desktop : "-") + " " + (c.theme ? c.theme : "-"));
        put("XDG_CURRENT_DESKTOP", c.desktop);
        put("DESKTOP_SESSION", c.session);
        put("QT_QPA_PLATFORMTHEME", c.theme);
        put("QT_NO_GLIB", nullptr);
        std::vector<bool> awareSwitched;
        {
            QtOwnEventLoop loop([&](bool aware) { awareSwitched.push_back(aware); });
            EXPECT_EQ(qgetenv("QT_NO_GLIB"), QByteArray("1"));
            EXPECT_EQ(awareSwitched.empty(), c.desktopSettingsWhileMade);
            EXPECT_EQ(qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME"), c.themeWhileMade != nullptr);
            if (c.themeWhileMade) {
                EXPECT_EQ(qgetenv("QT_QPA_PLATFORMTHEME"), QByteArray(c.themeWhileMade));
            }
            loop.restore();
        }
        EXPECT_FALSE(qEnvironmentVariableIsSet("QT_NO_GLIB"));
        const std::vector<bool> switched
            = c.desktopSettingsWhileMade ? std::vector<bool>() : std::vector<bool>({ false, true });
        EXPECT_EQ(awareSwitched, switched);
        EXPECT_EQ(qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME"), c.theme != nullptr);
        if (c.theme) {
            EXPECT_EQ(qgetenv("QT_QPA_PLATFORMTHEME"), QByteArray(c.theme));
        }
    }
    for (std::size_t i = 0; i < std::size(names); ++i)
        put(names[i], saved[i] ? saved[i]->constData() : nullptr);
}

} // namespace
