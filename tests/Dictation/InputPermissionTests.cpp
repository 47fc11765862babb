/*
 * Checks which privacy resets InputPermission asks for, and which done keys it stores, by running
 * it against fakes that record calls and a settings file in a temporary directory. Fixture owns
 * those parts, and the InputPermission objects it makes point at them, so objects made from one
 * Fixture share the stored keys and the recorded runs. The done keys are what make a second run do
 * nothing, so a scenario that needs a first launch starts from a new Fixture.
 */
#include "Dictation/InputPermission.h"
#include "Dictation/PermissionResetter.h"
#include "Foundation/Defaults.h"
#include "PermissionFakes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vell;

namespace {

using test::FakeRelauncher;
using test::FakeResetter;

struct Fixture {
    // Declared before defaults, whose file path comes from it: members are built in this order and
    // destroyed in reverse, so the directory outlives the settings object.
    QTemporaryDir dir;
    Defaults defaults { dir.filePath(QStringLiteral("settings.ini")), {} };
    FakeResetter resetter;
    FakeRelauncher relauncher;
    bool trusted = true;

    InputPermission make(std::optional<QString> bundle = QString::fromLatin1(InputPermission::kBundleIdentifier))
    {
        InputPermission::Services services;
        services.defaults = &defaults;
        services.resetter = &resetter;
        services.relauncher = &relauncher;
        // Reads the member at each call, so a test can change trusted on an object already made;
        // the Fixture must outlive that object.
        services.isTrusted = [this] { return trusted; };
        services.bundleIdentifier = std::move(bundle);
        return InputPermission(std::move(services));
    }
};

} // namespace

TEST(InputPermissionMigrations, FirstAndSecondLaunch)
{
    {
        Fixture f;
        InputPermission permission = f.make();
        EXPECT_FALSE(permission.runLegacyPermissionMigration(true));
        EXPECT_EQ(f.resetter.runs, (std::vector<std::string> { "ListenEvent is.dumari.velldesk" }));
        EXPECT_TRUE(f.defaults.boolValue(QString::fromLatin1(InputPermission::kMigrationDoneKey)));
        permission.cleanUpFormerProductPermissions();
        // Five is the migration's one run plus four for the second bundle identifier.
        EXPECT_EQ(f.resetter.runs.size(), 5u);
        EXPECT_EQ(f.resetter.runs.back(), "AudioCapture is.dumari.murmo");
        // Second launch: nothing runs.
        f.resetter.runs.clear();
        EXPECT_FALSE(permission.runLegacyPermissionMigration(false));
        permission.cleanUpFormerProductPermissions();
        EXPECT_TRUE(f.resetter.runs.empty());
    }
    {
        Fixture f;
        f.trusted = false;
        // Without trust, Accessibility is reset as well and the result turns true.
        EXPECT_TRUE(f.make().runLegacyPermissionMigration(true));
        EXPECT_EQ(f.resetter.runs,
            (std::vector<std::string> { "ListenEvent is.dumari.velldesk", "Accessibility is.dumari.velldesk" }));
    }
    {
        // This system's resetter never starts: the migrations only mark themselves done.
        Fixture f;
        UnavailablePermissionResetter unavailable;
        InputPermission::Services services;
        services.defaults = &f.defaults;
        services.resetter = &unavailable;
        services.isTrusted = [] { return false; };
        InputPermission permission(std::move(services));
        EXPECT_FALSE(permission.runLegacyPermissionMigration(false));
        EXPECT_FALSE(permission.resetAllPermissions());
        permission.cleanUpFormerProductPermissions();
        EXPECT_TRUE(f.defaults.boolValue(QString::fromLatin1(InputPermission::kMigrationDoneKey)));
        EXPECT_TRUE(f.defaults.boolValue(QString::fromLatin1(InputPermission::kFormerProductCleanupDoneKey)));
    }
}

TEST(InputPermissionMigrations, OtherBundlesAndResets)
{
    Fixture f;
    InputPermission other = f.make(QStringLiteral("org.example.fork"));
    other.cleanUpFormerProductPermissions();
    EXPECT_TRUE(f.resetter.runs.empty());
    EXPECT_TRUE(f.defaults.boolValue(QString::fromLatin1(InputPermission::kFormerProductCleanupDoneKey)));

    f.resetter.failing = "Accessibility";
    InputPermission own = f.make();
    EXPECT_FALSE(own.resetAllPermissions());
    // One failing service makes the result false, yet four runs are still recorded.
    EXPECT_EQ(f.resetter.runs.size(), 4u);
    f.resetter.failing.clear();
    EXPECT_TRUE(own.resetAllPermissions());
    // With no bundle identifier the reset fails although the resetter now succeeds.
    EXPECT_FALSE(f.make(std::nullopt).resetAllPermissions());

    EXPECT_TRUE(own.requestAccessibility());
    f.trusted = false;
    EXPECT_FALSE(own.requestAccessibility());
    EXPECT_TRUE(own.relaunchAfterMigration());
    EXPECT_EQ(f.relauncher.relaunches, 1);
}
