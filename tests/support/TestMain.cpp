#include "Foundation/ProcessMemory.h"
#include "Foundation/ProcessSignals.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Platform/AtspiWorker.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

bool isListingOnly(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    }
    return false;
}

// A test may hand the crash gateway a backend and a clock of its own that die
// with it; the next test in the same process starts from none.
class CrashGatewayReset final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { vell::CrashReporting::replaceForTesting(nullptr); }
};

} // namespace

// Every test executable shares this main. ctest lists the tests at build time
// without a display, so listing returns before any application exists.
int main(int argc, char** argv)
{
    vell::ProcessSignals::ignoreFileSizeLimitSignal();
    // As the application does.
    vell::ProcessMemory::giveLargeBlocksBack();
    ::testing::InitGoogleMock(&argc, argv);
    if (isListingOnly(argc, argv))
        return RUN_ALL_TESTS();

    // Private data, config and runtime folders: no test touches the user's files.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    for (const char* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
        const QString path = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, path.toLocal8Bit());
    }
    // Temporary files too: tests run side by side and count their own
    // staging files in the temporary folder.
    const QString tmp = home.filePath(QStringLiteral("tmp"));
    QDir().mkpath(tmp);
    qputenv("TMPDIR", tmp.toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    ::testing::UnitTest::GetInstance()->listeners().Append(new CrashGatewayReset);

    // As the application does: GLib's default main context is the accessibility worker's.
    vell::QtOwnEventLoop ownEventLoop([](bool aware) { QGuiApplication::setDesktopSettingsAware(aware); });
    QApplication app(argc, argv);
    ownEventLoop.restore();
    QApplication::setOrganizationName(QStringLiteral("VellDesk"));
    QApplication::setApplicationName(QStringLiteral("VellDesk"));
    const int result = RUN_ALL_TESTS();
    // What the last test released with deleteLater() is freed before exit,
    // so a leak check reports only what was really lost.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return result;
}
