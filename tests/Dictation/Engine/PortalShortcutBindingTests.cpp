// The portal's shortcut when the portal will not bind it: on a private bus
// with nothing to activate, the binding is tried again with growing waits,
// reported once when every try failed, and tried again when a portal
// appears (here one that refuses it as well).
#include "Foundation/Async/VirtualClock.h"
#include "Platform/PortalRequest.h"
#include "Platform/PortalShortcutKeyMonitor.h"
#include "support/FakeService.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;
using namespace std::chrono_literals;

namespace {

// A portal whose GlobalShortcuts refuses every session.
class RefusingPortal final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != PortalShortcutKeyMonitor::kInterface)
            return false;
        if (message.member() == QLatin1String("CreateSession"))
            ++sessionsAsked;
        return connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("not here")));
    }
    QString introspect(const QString&) const override { return {}; }
    int sessionsAsked = 0;
};

} // namespace

TEST(PortalShortcutBinding, ARefusedBindingIsTriedAgainReportedOnceAndTriedWhenAPortalAppears)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection client = bus.connection(QStringLiteral("shortcut-client"));
    ASSERT_TRUE(client.isConnected());
    VirtualClock clock;
    PortalShortcutKeyMonitor monitor(client, PortalShortcutKeyMonitor::kDefaultTrigger, clock);
    int failures = 0;
    QObject::connect(&monitor, &PortalShortcutKeyMonitor::bindingFailed, [&] { ++failures; });
    monitor.claimSpaceWhileHeld({ { keycodes::rightCommand } });
    ASSERT_TRUE(monitor.start([](const KeyEvent&) {}));

    // Each refusal waits twice as long as the last before the next try.
    const auto tryFails = [&](Clock::Duration wait) {
        ASSERT_TRUE(FakeService::waitUntil([&] { return clock.pendingCount() == 1; }, 5000));
        EXPECT_EQ(*clock.nextDeadline() - clock.now(), wait);
        clock.advance(wait);
    };
    tryFails(1s);
    tryFails(2s);
    tryFails(4s);
    EXPECT_TRUE(FakeService::waitUntil([&] { return failures == 1; }, 5000)) << "the last refusal was not reported";
    EXPECT_EQ(clock.pendingCount(), 0u) << "tried on after the report";
    EXPECT_FALSE(monitor.isBound());

    // A portal appears: tried again as from the start, and not reported twice.
    RefusingPortal portal;
    QDBusConnection desktop = bus.connection(QStringLiteral("shortcut-portal"));
    ASSERT_TRUE(desktop.registerVirtualObject(PortalRequest::kPath, &portal));
    ASSERT_TRUE(desktop.registerService(PortalRequest::kService));
    ASSERT_TRUE(FakeService::waitUntil([&] { return portal.sessionsAsked == 1; }, 5000))
        << "the appearing portal was not asked";
    tryFails(1s);
    tryFails(2s);
    tryFails(4s);
    EXPECT_TRUE(FakeService::waitUntil([&] { return portal.sessionsAsked == 4; }, 5000));
    FakeService::waitUntil([] { return false; }, 200);
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(monitor.isBound());

    monitor.stop();
    desktop.unregisterObject(PortalRequest::kPath);
}
