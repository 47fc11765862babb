#include "Audio/AudioDeviceError.h"
#include "Platform/PulseContext.h"
#include "Platform/PulseLibrary.h"
#include "support/AwaitTask.h"
#include "support/MappedLibrary.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace vell;

namespace {

// ctest runs each test in a process of its own: this one starts with
// nothing of libpulse in it. Two connections asked for at once, while the
// library is still being opened, both get through.
TEST(PulseServerTest, TheClientLibraryIsMappedOnlyWhenTheServerIsFirstConnectedTo)
{
    if (pulse::libraryLoaded())
        GTEST_SKIP() << "an earlier test of this process has connected to the sound server";
    EXPECT_FALSE(test::isMapped("libpulse.so")) << "libpulse is mapped before any connection";
    EXPECT_FALSE(test::isMapped("libpulsecommon")) << "libpulsecommon is mapped before any connection";

    QCoro::Task<std::shared_ptr<PulseContext>> first = PulseContext::connect();
    QCoro::Task<std::shared_ptr<PulseContext>> second = PulseContext::connect();
    EXPECT_FALSE(first.isReady()) << "the library was opened on the main thread";
    const std::shared_ptr<PulseContext> one = test::awaitTask(std::move(first));
    const std::shared_ptr<PulseContext> other = test::awaitTask(std::move(second));
    ASSERT_TRUE(one && other);
    EXPECT_TRUE(one->isReady());
    EXPECT_TRUE(other->isReady());
    EXPECT_TRUE(pulse::libraryLoaded());
    EXPECT_TRUE(test::isMapped("libpulse.so.0"));
    EXPECT_FALSE(test::awaitTask(one->defaultInput()).name.empty());
}

class PulseLoadingDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A system without the client library: the connection fails at once with an
// error that names what is missing, and nothing else of libpulse is called.
// The threadsafe style runs the check in a new process of this program,
// started with the folder of a damaged libpulse.so.0 first on its library
// path.
TEST_F(PulseLoadingDeathTest, AMissingClientLibraryFailsTheConnectionWithAnErrorThatNamesIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile damaged(QDir(folder.path()).filePath(QStringLiteral("libpulse.so.0")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a library");
    damaged.close();
    const QByteArray before = qgetenv("LD_LIBRARY_PATH");
    qputenv("LD_LIBRARY_PATH", QFile::encodeName(folder.path()) + (before.isEmpty() ? "" : ":" + before));
    EXPECT_EXIT(
        {
            try {
                test::awaitTask(PulseContext::connect());
                std::fputs("connected without the client library\n", stderr);
            } catch (const AudioDeviceError& error) {
                std::fprintf(stderr, "%s: %s\n",
                    error.kind() == AudioDeviceError::Kind::serverUnavailable ? "unavailable" : "other",
                    qUtf8Printable(error.localizedDescription()));
            }
            std::fflush(stderr);
            ::_exit(test::isMapped("libpulsecommon") ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        "unavailable: The audio server is not available \\(libpulse.so.0, the sound server's client library, could "
        "not be loaded\\)");
    if (before.isEmpty())
        qunsetenv("LD_LIBRARY_PATH");
    else
        qputenv("LD_LIBRARY_PATH", before);
}

} // namespace
