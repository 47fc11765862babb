/*
 * Checks the notices about missing permissions on virtual time, against a fake probe whose answers
 * the tests change by hand. A test sets the probe, calls refreshMissingPermissions or
 * openPermissionSettings, and advances the clock two seconds so that the running poll reads the
 * probe again. It then looks at the visible banner, at whether polling goes on, and at the actions
 * the probe recorded.
 */
#include "Core/PermissionNotices.h"
#include "Foundation/Async/VirtualClock.h"
#include "Shell/ShellFakes.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

class PermissionNoticesTest : public ::testing::Test {
protected:
    VirtualClock clock;
    FakePermissionProbe permissions;
    // Built from the probe's address and the clock, so it is declared after both and destroyed
    // before them.
    PermissionNotices notices { &permissions, clock };
};

} // namespace

TEST_F(PermissionNoticesTest, PermissionBannersInPriorityOrderAndThePollStops)
{
    permissions.mic = PermissionProbe::MicrophoneStatus::denied;
    permissions.trusted = false;
    notices.refreshMissingPermissions(true);
    EXPECT_EQ(notices.visiblePermissionBanner(), MissingPermission::microphone);
    EXPECT_TRUE(notices.isPermissionPolling());

    // No second refresh is made here: the poll alone must notice the new status and move on to the
    // next missing permission.
    permissions.mic = PermissionProbe::MicrophoneStatus::authorized;
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(notices.visiblePermissionBanner(), MissingPermission::accessibility);

    // Trust is still false, so it is the dismissal that empties the banner. The next tick then has
    // nothing left to wait for, and a pending count of 0 shows that no timer stays behind on the
    // clock.
    notices.dismissPermissionBanner(MissingPermission::accessibility);
    clock.advance(std::chrono::seconds(2));
    EXPECT_FALSE(notices.visiblePermissionBanner());
    EXPECT_FALSE(notices.isPermissionPolling());
    EXPECT_EQ(clock.pendingCount(), 0u);

    notices.refreshMissingPermissions(true);
    EXPECT_EQ(notices.visiblePermissionBanner(), MissingPermission::accessibility) << "shown again when active again";
}

// After a restart the sound server may not have answered yet: no notice
// while the status is unknown, and the answer is picked up when it comes.
TEST_F(PermissionNoticesTest, NoMicrophoneNoticeWhileItsStatusIsStillBeingAsked)
{
    permissions.mic = PermissionProbe::MicrophoneStatus::notDetermined;
    notices.refreshMissingPermissions(true);
    EXPECT_FALSE(notices.visiblePermissionBanner());
    EXPECT_TRUE(notices.missingPermissions().empty());
    EXPECT_TRUE(notices.isPermissionPolling());

    permissions.mic = PermissionProbe::MicrophoneStatus::authorized;
    clock.advance(std::chrono::seconds(2));
    EXPECT_FALSE(notices.visiblePermissionBanner());
    EXPECT_FALSE(notices.isPermissionPolling());

    // The other answer: a refusal found by the poll brings the banner up without another refresh.
    permissions.mic = PermissionProbe::MicrophoneStatus::notDetermined;
    notices.refreshMissingPermissions(true);
    permissions.mic = PermissionProbe::MicrophoneStatus::denied;
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(notices.visiblePermissionBanner(), MissingPermission::microphone);
}

TEST_F(PermissionNoticesTest, MicrophoneBannerPromptsFirstThenOpensSettings)
{
    permissions.mic = PermissionProbe::MicrophoneStatus::notDetermined;
    notices.openPermissionSettings(MissingPermission::microphone);
    // Runs work queued on the event loop, so that the list of actions is complete before it is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(permissions.actions,
        (QStringList { QStringLiteral("request-mic"), QStringLiteral("reveal"),
            QStringLiteral("open ") + PermissionNotices::settingsAddress(MissingPermission::microphone) }));
    EXPECT_TRUE(notices.isPermissionPolling());

    permissions.actions.clear();
    // A status that is already settled is not prompted for again, so the first action is the
    // reveal. value(0) gives an empty string on an empty list, which fails the check instead of
    // reading out of range.
    permissions.mic = PermissionProbe::MicrophoneStatus::restricted;
    notices.openPermissionSettings(MissingPermission::microphone);
    EXPECT_EQ(permissions.actions.value(0), QStringLiteral("reveal"));
}

TEST_F(PermissionNoticesTest, WithoutAProbeNothingIsMissingAndNothingPolls)
{
    PermissionNotices bare(nullptr, clock);
    QSignalSpy changes(&bare, &PermissionNotices::changed);
    bare.refreshMissingPermissions(true);
    bare.openPermissionSettings(MissingPermission::microphone);
    EXPECT_TRUE(bare.missingPermissions().empty());
    EXPECT_FALSE(bare.visiblePermissionBanner());
    EXPECT_FALSE(bare.isPermissionPolling());
    EXPECT_EQ(changes.count(), 0);
}
