#include "Platform/AtspiAccessibilityReader.h"
#include "Platform/AtspiLibraries.h"
#include "Platform/AtspiWorker.h"
#include "support/MappedLibrary.h"

#include <gtest/gtest.h>

using namespace vell;

namespace {

// ctest runs each test in a process of its own. Making the reader, as the
// application does at start, opens nothing; its first question does.
TEST(AtspiLoading, TheLibraryIsOpenedByTheFirstQuestionNotByMakingTheReader)
{
    if (test::isMapped("libatspi.so") || atspilibraries::atspiLoaded())
        GTEST_SKIP() << "libatspi is already in this process";
    AtspiWorker& worker = AtspiWorker::shared();
    AtspiAccessibilityReader reader(worker);
    EXPECT_FALSE(worker.hasStarted());
    EXPECT_FALSE(atspilibraries::atspiLoaded());
    EXPECT_FALSE(test::isMapped("libatspi.so"));

    // Connected or not (that depends on the accessibility bus), the worker
    // has now started and opened the library.
    (void)worker.isConnected();
    EXPECT_TRUE(worker.hasStarted());
    EXPECT_TRUE(atspilibraries::atspiLoaded());
    EXPECT_TRUE(test::isMapped("libatspi.so"));
}

} // namespace
