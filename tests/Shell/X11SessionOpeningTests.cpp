#include "App/X11SessionOpening.h"
#include "Platform/X11Connection.h"
#include "Platform/X11DesktopSession.h"

#include <QtGlobal>
#include <gtest/gtest.h>
// Last: its macros (None, Bool) would reach the test framework's headers.
#include <X11/Xlib.h>

namespace vell {
namespace {

int swallowEveryError(Display*, XErrorEvent*)
{
    return 0;
}

// The shell takes, once, the paste's session that a worker connected while
// the toolkit started; the toolkit's own connection replaced our handler of
// protocol errors meanwhile, and taking the session puts it back.
TEST(X11SessionOpeningTest, TheSessionConnectedBesideTheToolkitsStartIsTakenOnceWithOurErrorHandler)
{
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_X11"))
        GTEST_SKIP() << "no X test services (scripts/with-test-services)";
    EXPECT_FALSE(X11SessionOpening::take()) << "nothing is opening";
    X11Connection::installErrorHandler();
    const XErrorHandler ours = XSetErrorHandler(swallowEveryError);
    ASSERT_NE(ours, nullptr);
    std::unique_ptr<X11DesktopSession> session;
    {
        X11SessionOpening opening;
        session = X11SessionOpening::take();
        EXPECT_FALSE(X11SessionOpening::take()) << "taken twice";
    }
    ASSERT_TRUE(session);
    // The test services' display has XInput2 and XTest.
    EXPECT_TRUE(session->isInputTrusted());
    EXPECT_EQ(XSetErrorHandler(ours), ours);
}

} // namespace
} // namespace vell
