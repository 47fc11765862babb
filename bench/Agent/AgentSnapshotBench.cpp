// One desktop-agent snapshot of a 300-element window (the agent window
// program with 297 buttons, two fields and the window itself, in front on a
// private Xvfb with openbox) beside a bare libatspi walk of the same tree in
// the same run, over the test services' accessibility bus.
//
// The snapshot is the whole call as the agent makes it: the trust check, the
// front window, finding its application on the bus, and the breadth-first
// walk that numbers at most 200 elements with their role, title and whether
// they can be pressed. The bare walk starts from the application, found once
// beforehand, and visits the same elements in the same order reading only
// their role, name and children, uncached as the snapshot reads them. Both
// take wall time: the work is spread over two processes.
#include "Agent/DeterministicDesktopActuator.h"
#include "Platform/AtspiCalls.h"
#include "Platform/AtspiDesktopActuator.h"
#include "Platform/AtspiWorker.h"
#include "Platform/LinuxDesktopWorkspace.h"
#include "Platform/X11DesktopSession.h"
#include "support/AgentWindowClient.h"
#include "support/AwaitTask.h"
#include "support/BenchFigure.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <atspi/atspi.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <deque>
#include <gio/gio.h>
#include <memory>

namespace {

using namespace vell;
using Clock = std::chrono::steady_clock;
using atspicalls::failed;

constexpr int kRounds = 10;
constexpr int kButtons = 297; // with the window and its two fields: 300 elements
constexpr int kNumbered = 200; // what one snapshot numbers at most

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// org.a11y.Status.IsEnabled of the test session's accessibility bus.
bool enableAccessibilityBus()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (failed(error) || !bus)
        return false;
    GVariant* reply
        = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
            g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    g_object_unref(bus);
    if (reply)
        g_variant_unref(reply);
    return !failed(error);
}

// The application of `pid` on the bus, uncached; a reference the caller unrefs.
AtspiAccessible* applicationOf(qint64 pid)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, &error);
    failed(error);
    AtspiAccessible* found = nullptr;
    for (gint i = 0; i < count && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (failed(error) || !app)
            continue;
        if (qint64(atspi_accessible_get_process_id(app, &error)) == pid && !failed(error)) {
            atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
            found = app;
        } else {
            g_object_unref(app);
        }
    }
    g_object_unref(desktop);
    return found;
}

// Role, name and children of each element, breadth first, until `limit`
// elements below the application were read, or the whole tree; how many.
int bareWalk(AtspiAccessible* app, int limit)
{
    atspi_accessible_clear_cache(app);
    std::deque<AtspiAccessible*> queue { static_cast<AtspiAccessible*>(g_object_ref(app)) };
    GError* error = nullptr;
    int read = 0;
    while (!queue.empty() && read < limit) {
        AtspiAccessible* element = queue.front();
        queue.pop_front();
        const AtspiRole role = atspi_accessible_get_role(element, &error);
        failed(error);
        g_free(atspi_accessible_get_name(element, &error));
        failed(error);
        if (role != ATSPI_ROLE_APPLICATION)
            ++read;
        const gint count = atspi_accessible_get_child_count(element, &error);
        for (gint i = 0; !failed(error) && i < count; ++i) {
            if (AtspiAccessible* child = atspi_accessible_get_child_at_index(element, i, &error); child)
                queue.push_back(child);
            failed(error);
        }
        g_object_unref(element);
    }
    for (AtspiAccessible* left : queue)
        g_object_unref(left);
    return read;
}

void SnapshotOf300ElementWindow(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("is.dumari.velldesk.*.info=false"));
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_X11") || !AtspiWorker::shared().isConnected()) {
        vell::bench::skipRepetition(state, "no X display or accessibility bus (run under scripts/with-test-services)");
        return;
    }
    test::XvfbDisplay display;
    if (!display.isRunning() || !display.startWindowManager() || !enableAccessibilityBus()) {
        vell::bench::skipRepetition(state, "no private Xvfb with openbox, or the accessibility bus cannot be enabled");
        return;
    }
    test::AgentWindowClient window;
    if (!window.start(QStringLiteral(VELLDESK_AGENT_WINDOW_PROGRAM), display.name(),
            { QStringLiteral("--buttons"), QString::number(kButtons) })) {
        vell::bench::skipRepetition(state, "the agent window program did not come up");
        return;
    }
    auto session = std::make_shared<X11DesktopSession>(display.name());
    auto workspace = std::make_shared<LinuxDesktopWorkspace>(session);
    AtspiDesktopActuator actuator(
        AtspiWorker::shared(), workspace, std::make_shared<DeterministicDesktopActuator>(workspace));
    const qint64 pid = window.processId();

    // The window is in front and its whole tree on the bus before anything is timed.
    AtspiAccessible* app = nullptr;
    int treeSize = 0;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 15000) {
        const auto front = test::awaitTask(workspace->frontmostApplication());
        if (front && front->processId == pid) {
            if (!app)
                app = test::awaitTask(atspicalls::onWorker<AtspiAccessible*>(
                    AtspiWorker::shared(), [pid] { return applicationOf(pid); }));
            if (app)
                treeSize = test::awaitTask(
                    atspicalls::onWorker<int>(AtspiWorker::shared(), [app] { return bareWalk(app, 1 << 20); }));
            if (treeSize >= kButtons + 3)
                break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    auto release = [app] {
        if (app)
            AtspiWorker::shared().post([app] { g_object_unref(app); });
    };
    if (treeSize < kButtons + 3) {
        vell::bench::skipRepetition(state, "the window's tree did not reach the accessibility bus in front");
        release();
        return;
    }

    std::vector<double> ours, reference, ratios;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const auto bare
                = test::awaitTask(atspicalls::onWorker<std::pair<int, double>>(AtspiWorker::shared(), [app] {
                      const auto start = Clock::now();
                      const int read = bareWalk(app, kNumbered);
                      return std::pair { read, millisecondsSince(start) };
                  }));
            const auto start = Clock::now();
            DesktopUISnapshot snapshot;
            try {
                snapshot = test::awaitTask(actuator.snapshot());
            } catch (const std::exception& error) {
                state.SkipWithError((std::string("the snapshot failed: ") + error.what()).c_str());
                release();
                return;
            }
            const double snapshotMs = millisecondsSince(start);
            if (bare.first != kNumbered || int(snapshot.elements.size()) != kNumbered) {
                state.SkipWithError("the walk or the snapshot did not read 200 elements");
                release();
                return;
            }
            reference.push_back(bare.second);
            ours.push_back(snapshotMs);
            ratios.push_back(snapshotMs / bare.second);
        }
    }
    release();
    bench::reportFigure(state, bench::median(ours), bench::median(reference), "ms",
        "bare libatspi walk (role, name, children) of the same elements", bench::Better::lower,
        bench::spreadOf(ratios));
    bench::setGoal(state, 1.3);
    state.counters["elements_in_window"] = treeSize;
}
BENCHMARK(SnapshotOf300ElementWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
