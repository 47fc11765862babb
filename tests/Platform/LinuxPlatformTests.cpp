/*
 * Checks the order in which process-wide instances may be installed and used: an install must come
 * before the first use, and a later install ends the process with a message. Each case runs its
 * statements in a child process and matches what that child writes to stderr or how it exits. The
 * last test takes the regular path, where LinuxPlatform installs everything before any instance is
 * used.
 */
#include "Audio/AudioEngineHost.h"
#include "Foundation/NetworkMonitor.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/SessionStore.h"
#include "Platform/LinuxPlatform.h"
#include "support/InMemorySecretStore.h"
#include "support/RecordingCrashBackend.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace vell;

// The process-wide instances are touched only inside death-test children:
// this process keeps them as they are.
class LinuxPlatformDeathTest : public ::testing::Test {
protected:
    // This style runs the test binary again for each child instead of only forking, so a child
    // starts with no instance installed and no threads inherited.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LinuxPlatformDeathTest, InstallingAfterFirstUseIsRefused)
{
    // The same backend object is passed both times, so even reinstalling the identical one must be
    // refused.
    EXPECT_DEATH(
        {
            auto platform = LinuxPlatform::create();
            AudioEngineHost::installSharedBackend(platform.audio);
            AudioEngineHost::shared();
            AudioEngineHost::installSharedBackend(platform.audio);
        },
        "the audio backend of AudioEngineHost::shared\\(\\) was installed after its first use");
    EXPECT_DEATH(
        {
            SessionStore::setSharedSecretStore(std::make_shared<test::InMemorySecretStore>());
            SessionStore::shared();
            SessionStore::setSharedSecretStore(std::make_shared<test::InMemorySecretStore>());
        },
        "the secret store of SessionStore::shared\\(\\) was installed after its first use");
    // No separate use stands between the two installs: the expected message requires that
    // install(true) already leaves the backend used.
    EXPECT_DEATH(
        {
            test::RecordingCrashBackend::install(true);
            CrashReporting::install(std::make_shared<test::RecordingCrashBackend>());
        },
        "the crash-reporting backend was installed after its first use");
}

TEST_F(LinuxPlatformDeathTest, UsingAnInstanceBeforeItsInstallIsRefused)
{
    // A dictation never starts on a stand-in: without the composition root
    // there is no engine at all.
    EXPECT_DEATH(AudioEngineHost::shared(), "the audio backend of AudioEngineHost::shared\\(\\) was used before");
    EXPECT_DEATH(NetworkMonitor::shared(), "the path source of NetworkMonitor::shared\\(\\) was used before");
    EXPECT_DEATH(SessionStore::shared(), "the secret store of SessionStore::shared\\(\\) was used before");
    EXPECT_DEATH(CrashReporting::start(QStringLiteral("https://key@reports.example/1")),
        "the crash-reporting backend was used before");
}

TEST_F(LinuxPlatformDeathTest, TheCompositionRootInstallsEveryProcessWideInstance)
{
    // EXPECT_DEATH would reject exit code 0, hence EXPECT_EXIT. The members are checked before
    // installProcessWide(), which must leave networkPath empty. A refused use would end the child
    // before _Exit, which skips static destructors, can report 0.
    EXPECT_EXIT(
        {
            auto platform = LinuxPlatform::create();
            const bool complete = platform.audio && platform.secrets && platform.crashReporting && platform.clock
                && platform.networkPath;
            platform.installProcessWide();
            const bool handedOn = !platform.networkPath;
            AudioEngineHost::shared();
            SessionStore::shared().load();
            NetworkMonitor::shared();
            CrashReporting::start(QStringLiteral("https://key@reports.example/1"));
            std::_Exit(complete && handedOn && CrashReporting::backend() == platform.crashReporting ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
