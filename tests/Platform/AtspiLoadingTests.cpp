#include "Platform/AtspiAccessibilityReader.h"
#include "Platform/AtspiLibraries.h"
#include "Platform/AtspiWorker.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vell;

namespace {

bool mapped(const char* library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// ctest runs each test in a process of its own. Making the reader, as the
// application does at start, opens nothing; its first question does.
TEST(AtspiLoading, TheLibraryIsOpenedByTheFirstQuestionNotByMakingTheReader)
{
    if (mapped("libatspi.so") || atspilibraries::atspiLoaded())
        GTEST_SKIP() << "libatspi is already in this process";
    AtspiWorker& worker = AtspiWorker::shared();
    AtspiAccessibilityReader reader(worker);
    EXPECT_FALSE(worker.hasStarted());
    EXPECT_FALSE(atspilibraries::atspiLoaded());
    EXPECT_FALSE(mapped("libatspi.so"));

    // Connected or not (that depends on the accessibility bus), the worker
    // has now started and opened the library.
    (void)worker.isConnected();
    EXPECT_TRUE(worker.hasStarted());
    EXPECT_TRUE(atspilibraries::atspiLoaded());
    EXPECT_TRUE(mapped("libatspi.so"));
}

} // namespace
