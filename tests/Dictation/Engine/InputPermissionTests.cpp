/*
 * Checks how InputPermission resets permissions, answers for trust and relaunches, using fakes
 * that record what they are asked. A Fixture owns the fakes and passes their addresses through
 * Services, so it has to outlive every InputPermission it makes.
 */
#include "Dictation/Engine/InputPermission.h"
#include "Dictation/Engine/PermissionResetter.h"
#include "Dictation/PermissionFakes.h"

#include <gtest/gtest.h>

using namespace vell;

namespace {

using test::FakeRelauncher;
using test::FakeResetter;

struct Fixture {
    FakeResetter resetter;
    FakeRelauncher relauncher;
    bool trusted = true;

    // Passing std::nullopt builds an application without a bundle identifier.
    InputPermission make(std::optional<QString> bundle = QString::fromLatin1(InputPermission::kBundleIdentifier))
    {
        InputPermission::Services services;
        services.resetter = &resetter;
        services.relauncher = &relauncher;
        // Reads the fixture's flag at the time of the call, so a test can change `trusted` after
        // the object was made.
        services.isTrusted = [this] { return trusted; };
        services.bundleIdentifier = std::move(bundle);
        return InputPermission(std::move(services));
    }
};

} // namespace

// "Reset permissions" resets every service of this application, in order,
// and answers whether all of them were reset.
TEST(InputPermission, ResetsEveryServiceAndAnswersWhetherAllWereReset)
{
    Fixture f;
    f.resetter.failing = "Accessibility";
    InputPermission own = f.make();
    EXPECT_FALSE(own.resetAllPermissions());
    EXPECT_EQ(f.resetter.runs,
        (std::vector<std::string> { "ListenEvent is.dumari.velldesk", "Accessibility is.dumari.velldesk",
            "Microphone is.dumari.velldesk", "AudioCapture is.dumari.velldesk" }))
        << "one failure does not stop the others";
    f.resetter.failing.clear();
    EXPECT_TRUE(own.resetAllPermissions());
    // The successful run added its own entries; emptied here, the list speaks for the next object
    // alone.
    f.resetter.runs.clear();
    EXPECT_FALSE(f.make(std::nullopt).resetAllPermissions());
    EXPECT_TRUE(f.resetter.runs.empty()) << "no identifier, nothing to reset";

    // This system's resetter never starts.
    UnavailablePermissionResetter unavailable;
    InputPermission::Services services;
    services.resetter = &unavailable;
    EXPECT_FALSE(InputPermission(std::move(services)).resetAllPermissions());
}

TEST(InputPermission, AccessibilityFollowsTheSessionAndTheRelaunchItsRelauncher)
{
    Fixture f;
    InputPermission own = f.make();
    EXPECT_TRUE(own.requestAccessibility());
    // The same object must answer differently now, so the trust may not be remembered from the
    // first request.
    f.trusted = false;
    EXPECT_FALSE(own.requestAccessibility());
    EXPECT_TRUE(own.relaunchApp());
    EXPECT_EQ(f.relauncher.relaunches, 1);
}
