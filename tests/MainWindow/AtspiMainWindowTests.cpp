/*
 * Launches the application as a child process and reads its window from outside over AT-SPI. Each
 * poll takes a fresh flat snapshot of the child's elements, and the checks look identifiers up in
 * that snapshot. The test signs in on its own side first and hands the tokens to the child through
 * the environment. The accessibility bus is switched on before the child starts, and a scope guard
 * ends the child before switching the bus off.
 */
#include "Client/AccountClient.h"
#include "Platform/AtspiWorker.h"
#include "support/AccessibilityBus.h"
#include "support/AtspiTree.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"
#include "support/PrivateFolders.h"

#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atspi/atspi.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>

using namespace vell;
using namespace vell::test;

namespace {

// An empty vector comes back when the application gives no result, so a polling caller can simply
// search it and try again.
std::vector<AppElement> elementsOf(qint64 pid)
{
    return onApplication<std::vector<AppElement>>(pid, [](AtspiAccessible* application) {
        std::vector<AppElement> elements;
        collectElements(application, 0, elements, 4000);
        return elements;
    }).value_or(std::vector<AppElement> {});
}

// The pointer leads into the given vector, so it is dead once that vector is assigned again. The
// first match wins if an identifier occurs twice, and nullptr means none was found.
const AppElement* find(const std::vector<AppElement>& elements, const std::string& identifier)
{
    for (const AppElement& element : elements)
        if (element.identifier == identifier)
            return &element;
    return nullptr;
}

// A failure is recorded with EXPECT, which does not return early, so the call also suits the
// cleanup in the scope guard.
void setBusEnabled(bool enabled)
{
    const auto error = test::setAccessibilityBusEnabled(enabled);
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
}

} // namespace

// The real executable on the test display, signed in on the development
// service in UI test mode, read from outside over AT-SPI: the sidebar and its
// rows, the detail column, and after pressing Trash the recording list with
// its title and the New Recording button, each found by its identifier.
TEST(AtspiMainWindowTest, RunningWindowShowsItsIdentifiersOnTheAccessibilityBus)
{
    // The order counts: the variables are tested first, so the shared worker is not touched where
    // the test services are not set up.
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_X11") || qEnvironmentVariableIsEmpty("VELLDESK_TEST_ATSPI")
        || qEnvironmentVariableIsEmpty("DISPLAY") || !AtspiWorker::shared().isConnected())
        GTEST_SKIP() << "no X and accessibility test services (scripts/with-test-services)";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    DevService service;
    APIClient client(service.baseUrl());
    const auto account = service.seededAccount();
    const AuthResponse tokens = awaitTask(client.account().login(account.email, account.password, std::nullopt));

    // The child starts from the system environment with its folders redirected into the temporary
    // directory; each insert below replaces an inherited value of the same name.
    QProcessEnvironment env = withPrivateFolders(QProcessEnvironment::systemEnvironment(), QDir(home.path()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELL_API_BASE_URL"), service.baseUrl().toString());
    env.insert(QStringLiteral("VELL_SKIP_ONBOARDING"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELL_ENABLE_UI_TEST_MODE"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELLDESK_ACCESS_TOKEN"), QString::fromStdString(tokens.accessToken));
    env.insert(QStringLiteral("VELLDESK_REFRESH_TOKEN"), QString::fromStdString(tokens.refreshToken.value_or("")));
    setBusEnabled(true);
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(VELLDESK_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    const qint64 pid = app.processId();
    // The guard also runs when a later ASSERT leaves the test early. Being declared last of these
    // objects, it runs first on the way out, so the child ends while the service and the temporary
    // home still exist. It gets 10 s to quit by itself before it is killed.
    auto stop = qScopeGuard([&] {
        app.terminate();
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished(5000);
        }
        setBusEnabled(false);
    });

    std::vector<AppElement> elements;
    const bool shown = FakeService::waitUntil(
        [&] {
            // The snapshot is kept outside the lambda, so the checks after the wait read the very
            // one that satisfied it, and the failure message can give its size.
            elements = elementsOf(pid);
            return find(elements, "sidebar-inbox") && find(elements, "main-detail-column");
        },
        20000);
    ASSERT_TRUE(shown) << "the main window's identifiers never reached the bus (" << elements.size() << " elements)";
    ASSERT_TRUE(find(elements, "sidebar"));
    EXPECT_EQ(find(elements, "sidebar-inbox")->name, "Inbox");
    // A place in the sidebar is a page tab, not a check box; New Folder is a button.
    EXPECT_EQ(find(elements, "sidebar-inbox")->role, "page tab");
    EXPECT_EQ(find(elements, "sidebar-new-folder")->role, "push button");
    for (const char* row : { "sidebar-brain", "sidebar-trash", "sidebar-new-folder", "sidebar-history",
             "sidebar-dictionary", "sidebar-search", "sidebar-settings", "sidebar-app-version" })
        EXPECT_TRUE(find(elements, row)) << row;

    ASSERT_TRUE(pressElement(pid, "sidebar-trash"));
    const bool listed = FakeService::waitUntil(
        [&] {
            elements = elementsOf(pid);
            // The title label alone does not prove the change of section, so its text must be
            // Trash and the list must be in the same snapshot.
            const AppElement* title = find(elements, "library-list-title");
            return title && title->name == "Trash" && find(elements, "recording-list");
        },
        10000);
    ASSERT_TRUE(listed) << "pressing Trash did not show the recording list";
    EXPECT_TRUE(find(elements, "recording-list-column"));
    EXPECT_TRUE(find(elements, "new-recording-toolbar-button"));
    EXPECT_TRUE(find(elements, "detail-empty-state"));
    EXPECT_EQ(app.state(), QProcess::Running);
}
