/*
 * Runs the accessibility actuator against a real window of another process, on an X display
 * started for each test. The fixture builds the display, the session, the workspace and the
 * actuator in that order and turns the bus on; a test then starts its window, waits for a snapshot
 * that is large enough and acts on it by element index. Without the X and accessibility services
 * the fixture's tests are skipped. The last two tests need neither: they check role names and the
 * launching of desktop entries.
 */
#include "Agent/DesktopActuationError.h"
#include "Agent/DeterministicDesktopActuator.h"
#include "Platform/AtspiDesktopActuator.h"
#include "Platform/AtspiWorker.h"
#include "Platform/LinuxDesktopWorkspace.h"
#include "Platform/X11DesktopSession.h"
#include "support/AccessibilityBus.h"
#include "support/AgentWindowClient.h"
#include "support/AwaitTask.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atspi/atspi.h>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vell;
using Kind = DesktopActuationErrorKind;

namespace {

// Tests the condition before the clock, so one that already holds returns at once, even with a
// zero timeout. Events are handled between two tests, which lets D-Bus replies and timers arrive.
// A condition that itself takes long can overrun the timeout, as the time is read only between
// calls.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs the task to its end and gives the kind of its failure, or nothing when it succeeded. A
// result is dropped, and an exception of another type passes through and fails the test.
template <class T> std::optional<Kind> failureOf(QCoro::Task<T> task)
{
    try {
        test::awaitTask(std::move(task));
    } catch (const DesktopActuationError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// org.a11y.Status.IsEnabled of the test session's accessibility bus. A plain
// method call: a QDBusInterface would introspect the object first, and Qt never
// frees the introspected interface it caches for the connection.
void setBusEnabled(bool enabled)
{
    const auto error = test::setAccessibilityBusEnabled(enabled);
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
}

using AgentWindow = test::AgentWindowClient;

class AtspiActuatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here leaves `m_display` null and the test body does not run, but TearDown still
        // does.
        if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_X11") || qEnvironmentVariableIsEmpty("VELLDESK_TEST_ATSPI")
            || !AtspiWorker::shared().isConnected())
            GTEST_SKIP() << "no X and accessibility test services (scripts/with-test-services)";
        m_display = std::make_unique<test::XvfbDisplay>();
        ASSERT_TRUE(m_display->isRunning());
        ASSERT_TRUE(m_display->startWindowManager());
        session = std::make_shared<X11DesktopSession>(m_display->name());
        workspace = std::make_shared<LinuxDesktopWorkspace>(session);
        actuator = std::make_unique<AtspiDesktopActuator>(
            AtspiWorker::shared(), workspace, std::make_shared<DeterministicDesktopActuator>(workspace));
        // Turned on before the test body starts its window, so the window's process finds the bus
        // enabled from the beginning.
        setBusEnabled(true);
    }

    void TearDown() override
    {
        // The setting belongs to the session's bus and outlives the test, so it is put back. A
        // null display means SetUp was skipped before it touched the bus.
        if (m_display)
            setBusEnabled(false);
    }

    // Starts the window and waits until it is in front and on the bus.
    void startWindow(AgentWindow& window, const QStringList& args)
    {
        ASSERT_TRUE(window.start(QStringLiteral(VELLDESK_AGENT_WINDOW_PROGRAM), m_display->name(), args));
        ASSERT_TRUE(waitUntil([&] {
            // Compares process ids, so another window in front does not end the wait.
            const auto front = test::awaitTask(workspace->frontmostApplication());
            return front && front->processId == window.processId();
        }));
    }

    // A window reaches the bus seconds after it is in front on a loaded
    // machine: the bound is generous, a ready window ends the wait at once.
    DesktopUISnapshot snapshotWhenReady(std::size_t atLeast)
    {
        DesktopUISnapshot snapshot;
        // The result of the wait is not looked at: after 20 s the last snapshot that could be read
        // is returned, perhaps smaller than asked or empty. Callers check its size or contents.
        waitUntil(
            [&] {
                try {
                    snapshot = test::awaitTask(actuator->snapshot());
                } catch (const DesktopActuationError&) {
                    // A failed read means "not yet" here. The window may be in front before it can
                    // be found on the bus, so the next round tries again.
                    return false;
                }
                return snapshot.elements.size() >= atLeast;
            },
            20000);
        return snapshot;
    }

    // Members are destroyed in reverse order, so the actuator, the workspace and the session let
    // go of the display before its server stops.
    std::unique_ptr<test::XvfbDisplay> m_display;
    std::shared_ptr<X11DesktopSession> session;
    std::shared_ptr<LinuxDesktopWorkspace> workspace;
    std::unique_ptr<AtspiDesktopActuator> actuator;
};

// Compares the whole title and returns a copy of the first match in snapshot order, or nothing.
std::optional<DesktopUIElement> elementTitled(const DesktopUISnapshot& snapshot, const std::string& title)
{
    for (const DesktopUIElement& element : snapshot.elements) {
        if (element.title == title)
            return element;
    }
    return std::nullopt;
}

} // namespace

TEST_F(AtspiActuatorTest, ReadsPressesAndTypesButNeverShowsAPassword)
{
    AgentWindow window;
    startWindow(window,
        { QStringLiteral("--buttons"), QStringLiteral("3"), QStringLiteral("--field"), QStringLiteral("old text"),
            QStringLiteral("--password"), QStringLiteral("hunter2") });
    // Six elements: the window, three buttons, the text field and the password field. Waiting for
    // fewer could give a snapshot in which the later ones are still absent.
    const DesktopUISnapshot snapshot = snapshotWhenReady(6);
    EXPECT_EQ(snapshot.app, std::optional<std::string>("VellDeskAgentWindowProgram"));
    ASSERT_FALSE(snapshot.elements.empty());
    // The window, the root's first child.
    EXPECT_EQ(snapshot.elements[0].title, "Agent window");
    // An element's index must equal its position, since click() takes that index. The application
    // itself is the root of the walk and is not listed, and the password may not appear in any
    // title.
    for (std::size_t i = 0; i < snapshot.elements.size(); ++i) {
        EXPECT_EQ(snapshot.elements[i].index, static_cast<std::int64_t>(i));
        EXPECT_EQ(snapshot.elements[i].title.find("hunter2"), std::string::npos);
        EXPECT_NE(snapshot.elements[i].role, "AXApplication");
    }
    // A text field's title is its content, which is why it is found by "old text".
    const auto field = elementTitled(snapshot, "old text");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->role, "AXTextField");
    const auto button = elementTitled(snapshot, "Button 1");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->role, "AXButton");
    EXPECT_TRUE(button->actionable);
    EXPECT_FALSE(field->actionable);
    // Breadth first: the buttons sit below the window, after it.
    EXPECT_LT(snapshot.elements[0].index, button->index);

    EXPECT_EQ(test::awaitTask(actuator->frontmostBundleId()), std::optional<std::string>("VellDeskAgentWindowProgram"));
    // The index refers to the snapshot read above. The window reports the number of the button
    // pressed, which shows that the right element was reached; 999 lies beyond the snapshot and is
    // refused.
    test::awaitTask(actuator->click(button->index));
    EXPECT_EQ(window.waitFor("clicked "), std::optional<QByteArray>("1"));
    EXPECT_EQ(failureOf(actuator->click(999)), Kind::elementNotInSnapshot);

    // No index is given: the text goes to the focused field. The report holds "new text" alone, so
    // the old content was replaced and not added to. It travels as base64.
    test::awaitTask(actuator->typeText(QStringLiteral("new text")));
    EXPECT_EQ(window.waitFor("text "), std::optional<QByteArray>(QByteArray("new text").toBase64()));
}

TEST_F(AtspiActuatorTest, ASnapshotNumbersAtMostTwoHundredElements)
{
    AgentWindow window;
    startWindow(window, { QStringLiteral("--buttons"), QStringLiteral("300") });
    // The cap, not the time budget, ends this walk, however slow the machine
    // (some 600 bus round trips; near 3 s under a sanitizer and load).
    actuator = std::make_unique<AtspiDesktopActuator>(AtspiWorker::shared(), workspace,
        std::make_shared<DeterministicDesktopActuator>(workspace), 200, std::chrono::minutes(1));
    // 300 buttons and the window are more than 200 elements, so the walk has to stop at the limit.
    // Numbers begin at 0, which makes the last one 199.
    const DesktopUISnapshot snapshot = snapshotWhenReady(200);
    ASSERT_EQ(snapshot.elements.size(), 200u);
    EXPECT_EQ(snapshot.elements.front().index, 0);
    EXPECT_EQ(snapshot.elements.back().index, 199);
}

TEST_F(AtspiActuatorTest, WithoutAnEnabledBusNothingIsReadPressedOrTyped)
{
    AgentWindow window;
    startWindow(window, { QStringLiteral("--buttons"), QStringLiteral("1") });
    const DesktopUISnapshot snapshot = snapshotWhenReady(2);
    // The bus goes off only after a snapshot was read. Index 0 was therefore known, and the click
    // below must fail for want of trust and not because the element is missing.
    setBusEnabled(false);
    EXPECT_EQ(failureOf(actuator->snapshot()), Kind::accessibilityNotTrusted);
    EXPECT_EQ(failureOf(actuator->click(0)), Kind::accessibilityNotTrusted);
    EXPECT_EQ(failureOf(actuator->typeText(QStringLiteral("x"))), Kind::accessibilityNotTrusted);
    // Naming the front application needs no trust.
    EXPECT_TRUE(test::awaitTask(actuator->frontmostBundleId()).has_value());
}

TEST_F(AtspiActuatorTest, AStoppedTargetFailsWithinTheTimeoutWhileTheLoopRuns)
{
    AgentWindow window;
    startWindow(window, { QStringLiteral("--buttons"), QStringLiteral("2") });
    // Read once before it stops: a target stopped before it reached the
    // accessibility bus is not found at all, which is another failure.
    ASSERT_GE(snapshotWhenReady(3).elements.size(), 3U) << "the window never showed its buttons on the bus";
    // A stopped process keeps its place on the bus but answers nothing, so only the call timeout
    // can end the snapshot.
    ASSERT_EQ(::kill(static_cast<pid_t>(window.processId()), SIGSTOP), 0);
    int ticks = 0;
    QTimer ticker;
    // The timer fires in this thread's event loop, the one that awaits the task. If the bus call
    // blocked this thread, the count would stand still.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(failureOf(actuator->snapshot()), Kind::axActionFailed);
    const qint64 elapsed = timer.elapsed();
    // Leaves room for more than one call to time out, yet fails if every element of the walk
    // waited for its own timeout.
    EXPECT_LT(elapsed, 3 * AtspiWorker::kCallTimeout.count());
    // Asks for half of the ticks that would fit: after 1000 ms, 1000 / 20 / 2 = 25 of 50.
    EXPECT_GE(ticks, static_cast<int>(elapsed / 20 / 2)); // the main loop went on meanwhile
    // The checks above are EXPECTs, so this line is reached even if they fail. A stopped process
    // does not act on SIGTERM until it continues, hence the resume before `window` goes.
    EXPECT_EQ(::kill(static_cast<pid_t>(window.processId()), SIGCONT), 0);
}

namespace {

// Says our own process is in front, as after our window came forward.
class OwnProcessInFront final : public DesktopWorkspace {
public:
    QCoro::Task<std::optional<FrontApplication>> frontmostApplication() override
    {
        // The application id is a foreign one and only the process id is ours, so the actuator has
        // to recognise us by the process id.
        co_return FrontApplication { std::string("org.example.Other"), static_cast<std::int64_t>(::getpid()), {} };
    }
    QCoro::Task<bool> openUrl(QUrl) override { co_return false; }
    QCoro::Task<void> launchApplication(QString) override { co_return; }
};

} // namespace

TEST_F(AtspiActuatorTest, OurOwnProcessIsNeverReadOrTypedInto)
{
    auto own = std::make_shared<OwnProcessInFront>();
    // Both actuators share the workspace that names our process. The bus is on, so the two
    // failures below come from the process check and not from missing trust.
    AtspiDesktopActuator guarded(AtspiWorker::shared(), own, std::make_shared<DeterministicDesktopActuator>(own));
    EXPECT_EQ(failureOf(guarded.snapshot()), Kind::noFrontmostApp);
    EXPECT_EQ(failureOf(guarded.typeText(QStringLiteral("x"))), Kind::noFocusedElement);
}

TEST(AtspiRoleNames, MapToOneVocabulary)
{
    EXPECT_EQ(AtspiDesktopActuator::roleName(ATSPI_ROLE_PUSH_BUTTON), QStringLiteral("AXButton"));
    EXPECT_EQ(AtspiDesktopActuator::roleName(ATSPI_ROLE_PASSWORD_TEXT), QStringLiteral("AXTextField"));
    EXPECT_EQ(AtspiDesktopActuator::roleName(ATSPI_ROLE_APPLICATION), QStringLiteral("AXApplication"));
    // An invalid role gives an empty name and not a text such as "invalid".
    EXPECT_EQ(AtspiDesktopActuator::roleName(ATSPI_ROLE_INVALID), QString());
    // Without an equivalent: the AT-SPI name.
    EXPECT_EQ(AtspiDesktopActuator::roleName(ATSPI_ROLE_CALENDAR), QStringLiteral("calendar"));
}

TEST(LinuxOpenApp, LaunchesEntriesOfTheSystemFoldersOnly)
{
    QTemporaryDir root;
    const QString applications = root.filePath(QStringLiteral("share/applications"));
    ASSERT_TRUE(QDir().mkpath(applications));
    const QString marker = root.filePath(QStringLiteral("launched"));
    const QString elsewhereMarker = root.filePath(QStringLiteral("elsewhere-launched"));
    auto writeEntry = [](const QString& path, const QString& markerPath) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Launching the entry creates the marker file, so the file's existence proves the launch.
        file.write(
            QStringLiteral("[Desktop Entry]\nType=Application\nName=Marker\nExec=touch %1\n").arg(markerPath).toUtf8());
    };
    writeEntry(applications + QStringLiteral("/vell-marker.desktop"), marker);
    writeEntry(root.filePath(QStringLiteral("vell-elsewhere.desktop")), elsewhereMarker);

    const QByteArray saved = qgetenv("XDG_DATA_DIRS");
    // The variable is changed only while the workspace and the actuator are built. openApp() runs
    // after it is restored and still has to find the entry, so the folders must be taken at
    // construction.
    qputenv("XDG_DATA_DIRS", root.filePath(QStringLiteral("share")).toLocal8Bit());
    // A null session is enough: launching an entry needs no X display.
    auto workspace = std::make_shared<LinuxDesktopWorkspace>(nullptr);
    DeterministicDesktopActuator actuator(workspace);
    qputenv("XDG_DATA_DIRS", saved);

    test::awaitTask(actuator.openApp(QStringLiteral("vell-marker")));
    // The launched command is a process of its own and may create the file after the task has
    // ended.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    // The entry exists and is well formed; it is refused because it lies outside the applications
    // folder, even when named by its full path.
    EXPECT_EQ(failureOf(actuator.openApp(root.filePath(QStringLiteral("vell-elsewhere.desktop")))), Kind::appNotFound);
    EXPECT_EQ(failureOf(actuator.openApp(QStringLiteral("../vell-elsewhere"))), Kind::appNotFound);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_FALSE(QFile::exists(elsewhereMarker));
}
