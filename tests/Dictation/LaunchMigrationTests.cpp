/*
 * Runs the launch migrations as a whole: environment() supplies the UI test switch, Probe the
 * permission state, and the fakes record resets and relaunches. A true result goes with a queued
 * relaunch, which happens only if the event loop turns while the context object is alive, so the
 * tests look at the relaunch count around processEvents(). Repeated calls on one Defaults act as
 * successive launches, because the done keys stored there decide whether a migration runs again.
 */
#include "Dictation/InputPermission.h"
#include "Dictation/LaunchPermissionMigrations.h"
#include "Dictation/PermissionResetter.h"
#include "Foundation/Defaults.h"
#include "PermissionFakes.h"
#include "Shell/PermissionProbe.h"
#include "Shell/ProcessEnvironment.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vell;

namespace {

using Resetter = test::FakeResetter;
using Relauncher = test::FakeRelauncher;

// Answers the two status queries from plain fields, so a test sets the permission state before the
// launch call; the requests do nothing, and the microphone request finishes at once with false.
class Probe final : public PermissionProbe {
public:
    MicrophoneStatus microphone = MicrophoneStatus::authorized;
    bool trusted = true;
    MicrophoneStatus microphoneStatus() override { return microphone; }
    bool isAccessibilityTrusted() override { return trusted; }
    QCoro::Task<bool> requestMicrophoneAccess() override { co_return false; }
    void requestAccessibility() override { }
    void revealApplication() override { }
    void openSettings(const QString&) override { }
};

ProcessEnvironment environment(const QString& uiTestMode = {})
{
    QProcessEnvironment variables;
    // A null string leaves the variable out altogether, while an empty but non-null one would
    // still be inserted.
    if (!uiTestMode.isNull())
        variables.insert(QStringLiteral("VELL_ENABLE_UI_TEST_MODE"), uiTestMode);
    return { variables, {} };
}

} // namespace

// First launch: both migrations run (the relaunch waits for the event loop);
// second launch: nothing runs. UI test mode skips everything.
TEST(LaunchPermissionMigrations, FirstAndSecondLaunchAndUiTestMode)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.ini")), {});
    Resetter resetter;
    Relauncher relauncher;
    Probe probe;
    probe.trusted = false;
    QObject context;

    EXPECT_FALSE(runLaunchPermissionMigrations(
        environment(QStringLiteral("1")), defaults, probe, relauncher, &context, &resetter));
    EXPECT_TRUE(resetter.runs.empty());
    // Skipping must not store the key either, or the next call on the same Defaults would find the
    // migration done and reset nothing.
    EXPECT_FALSE(defaults.boolValue(QString::fromLatin1(InputPermission::kMigrationDoneKey)));

    // Any other value of the switch runs them.
    EXPECT_TRUE(runLaunchPermissionMigrations(
        environment(QStringLiteral("true")), defaults, probe, relauncher, &context, &resetter));
    // The order is checked too: two resets for the current bundle come before the four for the
    // former one.
    EXPECT_EQ(resetter.runs,
        (std::vector<std::string> { "ListenEvent is.dumari.velldesk", "Accessibility is.dumari.velldesk",
            "ListenEvent is.dumari.murmo", "Accessibility is.dumari.murmo", "Microphone is.dumari.murmo",
            "AudioCapture is.dumari.murmo" }));
    EXPECT_TRUE(defaults.boolValue(QString::fromLatin1(InputPermission::kMigrationDoneKey)));
    EXPECT_TRUE(defaults.boolValue(QString::fromLatin1(InputPermission::kFormerProductCleanupDoneKey)));
    EXPECT_EQ(relauncher.relaunches, 0) << "relaunched before the event loop ran";
    QCoreApplication::processEvents();
    EXPECT_EQ(relauncher.relaunches, 1);

    resetter.runs.clear();
    EXPECT_FALSE(runLaunchPermissionMigrations(environment(), defaults, probe, relauncher, &context, &resetter));
    QCoreApplication::processEvents();
    EXPECT_TRUE(resetter.runs.empty());
    EXPECT_EQ(relauncher.relaunches, 1);
}

// This system's resetter: the migrations mark themselves done, no relaunch.
TEST(LaunchPermissionMigrations, WithoutPrivacyEntriesTheyOnlyMarkThemselvesDone)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.ini")), {});
    Relauncher relauncher;
    Probe probe;
    probe.trusted = false;
    probe.microphone = PermissionProbe::MicrophoneStatus::notDetermined;
    // Leaves out the resetter so that the function's default is used.
    EXPECT_FALSE(runLaunchPermissionMigrations(environment(), defaults, probe, relauncher, nullptr));
    QCoreApplication::processEvents();
    EXPECT_EQ(relauncher.relaunches, 0);
    EXPECT_TRUE(defaults.boolValue(QString::fromLatin1(InputPermission::kMigrationDoneKey)));
    EXPECT_TRUE(defaults.boolValue(QString::fromLatin1(InputPermission::kFormerProductCleanupDoneKey)));
}

// A relaunch still waiting when the shell goes away does not happen.
TEST(LaunchPermissionMigrations, APendingRelaunchEndsWithItsContext)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.ini")), {});
    Resetter resetter;
    Relauncher relauncher;
    Probe probe;
    // Trust stays granted here, so a denied microphone is enough for a relaunch to be queued.
    probe.microphone = PermissionProbe::MicrophoneStatus::denied;
    {
        QObject context;
        EXPECT_TRUE(runLaunchPermissionMigrations(environment(), defaults, probe, relauncher, &context, &resetter));
    }
    // The loop turns only after context is destroyed; inside the block the same call would deliver
    // the relaunch and the count would be 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(relauncher.relaunches, 0);
}
