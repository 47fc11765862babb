/*
 * Runs the main window's transitions with a duration scale of 1 and checks both the widgets in
 * motion and the place where they come to rest. A test changes the window through the recording
 * state, the selected section or the permission notices, looks at what moves, then calls finish()
 * to jump to the end state. The scale is set outside the fixture object, so it is raised after the
 * base set-up and put back to 0 before the base tear-down.
 */
#include "App/MainWindowPageBuilders.h"
#include "Core/PermissionNotices.h"
#include "MainWindow/MainView.h"
#include "MainWindow/MainWindowMotion.h"
#include "MainWindowFixture.h"

#include <QGraphicsOpacityEffect>
#include <QPushButton>

namespace vell::test {

// The transitions run for real here; each check is of where one ends.
class MotionTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        mainwindowmotion::setDurationScale(1);
    }
    void TearDown() override
    {
        mainwindowmotion::setDurationScale(0);
        MainWindowFixture::TearDown();
    }
    void finish()
    {
        // Ending the animations may only schedule their widgets for deletion. Qt destroys a
        // deleteLater() object when its DeferredDelete event is delivered, so those events are
        // sent here by hand; otherwise an old layer could still be found by the checks that
        // follow.
        mainwindowmotion::finishAll(root.get());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
    QList<QWidget*> fadingLayers() const
    {
        return root->findChildren<QWidget*>(QStringLiteral("main-window-fading-layer"));
    }
};

TEST_F(MotionTest, ALayerChangeCrossFadesAndASectionChangeDoesNot)
{
    MainView& view = mainView();
    QWidget* inbox = view.detailContent();
    ASSERT_TRUE(inbox);
    view.setSelectedSection(SidebarSection::of(SidebarSection::Kind::brain));
    EXPECT_TRUE(fadingLayers().isEmpty()) << "pages of one layer change at once";

    run(state->startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt));
    ASSERT_EQ(view.detailContentKind(), QStringLiteral("live"));
    const QList<QWidget*> fading = fadingLayers();
    ASSERT_EQ(fading.size(), 1);
    EXPECT_TRUE(mainwindowmotion::isMoving(fading.first()));
    EXPECT_TRUE(qobject_cast<QGraphicsOpacityEffect*>(fading.first()->graphicsEffect()));
    QWidget* column = fading.first()->parentWidget();
    EXPECT_EQ(column->objectName(), QStringLiteral("main-detail-column"));
    // A child's geometry is in its parent's coordinates, so filling the column means being equal
    // to rect(), which starts at 0,0, and not to the column's own geometry().
    EXPECT_EQ(fading.first()->geometry(), column->rect()) << "the old layer fades where it was";

    finish();
    EXPECT_TRUE(fadingLayers().isEmpty());
    EXPECT_TRUE(view.detailContent()->isVisible());
    EXPECT_EQ(view.detailContent()->graphicsEffect(), nullptr);
}

// Stopped: the live view, saving, gives way to the transition view, saying
// the same, at once; the transition view then fades into the content.
TEST_F(MotionTest, TheStoppedLiveViewGivesWayToTheTransitionWithoutTwoCopiesOfItsStatus)
{
    MainView& view = mainView();
    run(state->startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt));
    ASSERT_EQ(view.detailContentKind(), QStringLiteral("live"));
    // Starting the recording leaves a fading layer of its own. It has to be gone before the stop,
    // or the count below would include it.
    finish();
    std::optional<qsizetype> fadingAtTransition;
    // The count is taken inside the signal because the transition view later fades out itself; a
    // count after settle() could see that second fade. Only the first showing is kept, and the
    // empty optional tells "never shown" from "shown with 0 layers".
    QObject::connect(&view, &MainView::detailContentChanged, &view, [&] {
        if (view.detailContentKind() == QStringLiteral("transition") && !fadingAtTransition)
            fadingAtTransition = fadingLayers().size();
    });
    run(state->stopRecording());
    settle();
    ASSERT_TRUE(fadingAtTransition) << "the transition view never showed";
    EXPECT_EQ(*fadingAtTransition, 0) << "the live view's \"Saving transcript...\" fades over the transition's";
}

TEST_F(MotionTest, PermissionBannersSlideInAndOutThroughTheBottomEdge)
{
    pages.setPermissionBanner(permissionBannerBuilder(*language, permissions));
    permissions.mic = PermissionProbe::MicrophoneStatus::denied;
    permissions.trusted = false;
    mainView();
    state->permissionNotices().refreshMissingPermissions(true);
    auto* microphone = root->permissionBanner();
    ASSERT_TRUE(microphone);
    EXPECT_TRUE(mainwindowmotion::isMoving(microphone));
    // The resting top edge is 24 pixels plus the banner's height above the bottom: in a root 800
    // high, a banner of 60 rests at y = 716. On its way in it may be there or lower, never higher.
    EXPECT_GE(microphone->y(), root->height() - 24 - microphone->height());
    finish();
    EXPECT_FALSE(mainwindowmotion::isMoving(microphone));
    EXPECT_EQ(microphone->graphicsEffect(), nullptr);
    // QRect::bottom() is top + height - 1, so 1 is added to get the real edge.
    EXPECT_EQ(microphone->geometry().bottom() + 1, root->height() - 24);
    EXPECT_EQ(microphone->x(), (root->width() - microphone->width()) / 2);

    // Dismissed: one leaves while the next comes in, and only the next stays.
    QPointer<QWidget> leaving = microphone;
    microphone->findChild<QPushButton*>(QStringLiteral("permission-banner-microphone-dismiss"))->click();
    auto* accessibility = root->permissionBanner();
    ASSERT_TRUE(accessibility);
    EXPECT_NE(accessibility, microphone);
    ASSERT_TRUE(leaving);
    EXPECT_TRUE(mainwindowmotion::isMoving(leaving));
    EXPECT_FALSE(leaving->isEnabled()) << "a leaving banner takes no clicks";
    finish();
    // The QPointer turns null when finish() delivers the deferred deletion. The raw `microphone`
    // pointer is not cleared and must not be used from here on.
    EXPECT_FALSE(leaving) << "the leaving banner is gone once it is out";
    EXPECT_EQ(accessibility->geometry().bottom() + 1, root->height() - 24);

    // A resize while one comes in puts it where it belongs at once.
    permissions.trusted = true;
    permissions.mic = PermissionProbe::MicrophoneStatus::authorized;
    state->permissionNotices().refreshMissingPermissions(true);
    finish();
    EXPECT_EQ(root->permissionBanner(), nullptr);
    permissions.mic = PermissionProbe::MicrophoneStatus::denied;
    state->permissionNotices().refreshMissingPermissions(true);
    ASSERT_TRUE(root->permissionBanner());
    // There is no finish() between the refresh and this resize, so the banner is still sliding in
    // when the new size arrives.
    root->resize(1400, 900);
    settle();
    EXPECT_FALSE(mainwindowmotion::isMoving(root->permissionBanner()));
    EXPECT_EQ(root->permissionBanner()->geometry().bottom() + 1, root->height() - 24);
}

} // namespace vell::test
