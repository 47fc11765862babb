/*
 * Tests the notices on their own, over a plain widget in place of the main window. Nothing here
 * connects the models to the notices, so each test changes a model and then calls libraryChanged,
 * or update and layout, itself. Time moves only through clock.advance, which makes the 6 s limit
 * exact.
 */
#include "Library/LibraryViewModel.h"
#include "MainWindow/ImportViewModel.h"
#include "MainWindow/MainWindowBanners.h"
#include "MainWindow/MainWindowNotices.h"
#include "MainWindowFixture.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QWidget>

using namespace vell;
using namespace vell::test;
using namespace std::chrono_literals;

namespace {

class MainWindowNoticesTest : public ShellFixture {
protected:
    QWidget window;
    FakeMainWindowPresenter presenter;
    LibraryViewModel library { clock, [] { return std::map<QString, RecordingBackupManifest>(); }, [](APIClient*) {} };
    ImportViewModel import { presenter };
    std::unique_ptr<MainWindowNotices> notices;

    void SetUp() override
    {
        ShellFixture::SetUp();
        window.resize(900, 600);
        // Created here and not as a member initializer, because it needs the language that the
        // base fixture has set up. It refers to the window and both models, so TearDown removes it
        // before they go.
        notices = std::make_unique<MainWindowNotices>(window, library, import, *language, clock);
    }
    void TearDown() override { notices.reset(); }
};

} // namespace

// A library error starts its 6 s only while the window is on screen, and
// leaving the screen ends the timers without taking a notice away.
TEST_F(MainWindowNoticesTest, TheLibraryErrorsTimerRunsOnlyOnScreenAndStopEndsTheTimers)
{
    library.setError(QStringLiteral("Away"));
    // False means off screen: 10 s is well past the 6 s limit, yet the error stays because no
    // timer was started.
    notices->libraryChanged(false);
    clock.advance(10s);
    EXPECT_EQ(library.error(), QStringLiteral("Away"));

    library.setError(QStringLiteral("Here"));
    notices->libraryChanged(true);
    // A repeated change with the same error must not put off or upset the timer already running.
    notices->libraryChanged(true);
    clock.advance(6s);
    EXPECT_FALSE(library.error()) << "once, 6 s after the error came";

    notices->showRecoveryNotice(QStringLiteral("Saved"));
    notices->stop();
    EXPECT_EQ(clock.pendingCount(), 0u);
    // Far longer than a notice's timer could take, to show that stop() dropped the timer and did
    // not just delay it.
    clock.advance(20s);
    EXPECT_EQ(notices->recoveryNotice(), QStringLiteral("Saved"));
}

// The banners show what the models and the notice hold; a blank notice is
// none, and dismissing one announces it.
TEST_F(MainWindowNoticesTest, TheBannersShowTheStateAndADismissalIsAnnounced)
{
    // Counts the announcements: the blank notice adds none, showing the real one makes 1 and
    // dismissing it makes 2.
    QSignalSpy changes(notices.get(), &MainWindowNotices::changed);
    notices->showRecoveryNotice(QStringLiteral("  "));
    EXPECT_EQ(changes.count(), 0);
    library.setError(QStringLiteral("Could not load"));
    notices->showRecoveryNotice(QStringLiteral("A recording was recovered."));
    notices->update();
    notices->layout();
    // The window is not shown in this test, so isVisible() would be false for each child.
    // isHidden() tells whether the banner itself was hidden.
    EXPECT_FALSE(notices->libraryErrorBanner()->isHidden());
    EXPECT_EQ(notices->libraryErrorBanner()->message(), QStringLiteral("Could not load"));
    EXPECT_EQ(notices->recoveryBanner()->message(), QStringLiteral("A recording was recovered."));
    EXPECT_TRUE(notices->importBanner()->isHidden());
    EXPECT_FALSE(notices->bannerHost()->isHidden());

    notices->recoveryBanner()->dismissButton()->click();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(notices->recoveryNotice());
    notices->libraryErrorBanner()->dismissButton()->click();
    EXPECT_FALSE(library.error());
    notices->update();
    notices->layout();
    EXPECT_TRUE(notices->recoveryBanner()->isHidden());
    EXPECT_TRUE(notices->bannerHost()->isHidden());
}
