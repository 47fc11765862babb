/*
 * Runs the actuator against real desktop entries in temporary folders and against a workspace that
 * records requests instead of starting anything. One test resolves names and paths to entries, the
 * other drives the asynchronous calls to their end with awaitTask. The workspace is held by shared
 * pointer, so a test can change its answers between calls and then read what reached it. Failures
 * arrive as thrown errors, which are compared by kind, by message or as whole values.
 */
#include "Agent/DesktopActuationError.h"
#include "Agent/DeterministicDesktopActuator.h"
#include "support/AwaitTask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vell;

namespace {

// The coroutines finish without suspending, so their effects are in the lists by the time
// awaitTask returns. openUrl records the URL before it answers, so a refused opening is recorded
// too.
class RecordingWorkspace final : public DesktopWorkspace {
public:
    std::optional<FrontApplication> front;
    bool opens = true;
    QStringList launched;
    std::vector<QUrl> opened;

    QCoro::Task<std::optional<FrontApplication>> frontmostApplication() override { co_return front; }
    QCoro::Task<bool> openUrl(QUrl url) override
    {
        opened.push_back(url);
        co_return opens;
    }
    QCoro::Task<void> launchApplication(QString path) override
    {
        launched.push_back(path);
        co_return;
    }
};

// The parent folder is created first because QFile::open does not create folders. ASSERT_TRUE
// returns from this helper only: the calling test is marked failed but runs on.
void writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=X\nExec=true\n");
}

// Errors of other types pass through to the test. When nothing is thrown, ADD_FAILURE has already
// failed the test and the value returned merely satisfies the signature.
DesktopActuationErrorKind kindOf(QCoro::Task<void> task)
{
    try {
        test::awaitTask(std::move(task));
    } catch (const DesktopActuationError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "did not fail";
    return DesktopActuationErrorKind::axActionFailed;
}

} // namespace

TEST(DeterministicDesktopActuator, FindsEntriesInTheSearchedFoldersOnly)
{
    QTemporaryDir root;
    const QString first = root.filePath(QStringLiteral("first/applications"));
    const QString second = root.filePath(QStringLiteral("second/applications"));
    const QString user = root.filePath(QStringLiteral("home/applications"));
    writeFile(first + QStringLiteral("/both.desktop"));
    writeFile(second + QStringLiteral("/both.desktop"));
    writeFile(second + QStringLiteral("/later.desktop"));
    writeFile(user + QStringLiteral("/mine.desktop"));
    writeFile(root.filePath(QStringLiteral("elsewhere/evil.desktop")));
    // Two links in opposite directions: the first sits in a searched folder but leads out, the
    // second sits outside but leads in. The table rejects the first and expects the second to
    // yield its target, so the resolved location decides.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("elsewhere/evil.desktop")), first + "/linked-out.desktop"));
    ASSERT_TRUE(QFile::link(first + "/both.desktop", root.filePath(QStringLiteral("elsewhere/to-first.desktop"))));

    auto workspace = std::make_shared<RecordingWorkspace>();
    // Folder order matters: both.desktop exists in the two of them, and the one in the first must
    // win.
    const DeterministicDesktopActuator actuator(workspace, { first, second });
    struct Case {
        QString name;
        std::optional<QString> path;
    };
    // Dot segments collapse before the test: two steps up from second/applications is the root, so
    // that path ends at first/applications/both.desktop and is found. The later.desktop row
    // collapses to a path in the first folder, which has no such file, and the second folder is
    // not tried instead.
    const Case cases[] = {
        { QStringLiteral("both"), first + "/both.desktop" },
        { QStringLiteral("both.desktop"), first + "/both.desktop" },
        { QStringLiteral("later"), second + "/later.desktop" },
        { QStringLiteral("mine"), std::nullopt }, // the user's own folder is not searched
        { QStringLiteral("missing"), std::nullopt },
        { QStringLiteral(""), std::nullopt },
        // Paths are taken only when they land directly inside a searched folder.
        { first + "/both.desktop", first + "/both.desktop" },
        { root.filePath(QStringLiteral("elsewhere/to-first.desktop")), first + "/both.desktop" },
        { first + "/../applications/later.desktop", std::nullopt }, // no such entry
        { second + "/../../first/applications/both.desktop", first + "/both.desktop" },
        { root.filePath(QStringLiteral("elsewhere/evil.desktop")), std::nullopt },
        { first + "/linked-out.desktop", std::nullopt },
        { QStringLiteral("../elsewhere/evil"), std::nullopt },
        { QStringLiteral("/usr/bin/true"), std::nullopt },
        { QStringLiteral("sub/both"), std::nullopt },
        { QStringLiteral(".."), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(actuator.applicationPath(c.name), c.path);
    }
}

TEST(DeterministicDesktopActuator, OpensThroughTheWorkspaceAndHasNoAccessibility)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("applications"));
    writeFile(folder + QStringLiteral("/editor.desktop"));
    auto workspace = std::make_shared<RecordingWorkspace>();
    workspace->front = FrontApplication { std::string("org.example.Editor"), 42, QStringLiteral("Editor") };
    DeterministicDesktopActuator actuator(workspace, { folder });

    EXPECT_EQ(test::awaitTask(actuator.frontmostBundleId()), std::optional<std::string>("org.example.Editor"));
    test::awaitTask(actuator.openApp(QStringLiteral("editor")));
    EXPECT_EQ(workspace->launched, QStringList { folder + QStringLiteral("/editor.desktop") });
    EXPECT_EQ(kindOf(actuator.openApp(root.filePath(QStringLiteral("nothing.desktop")))),
        DesktopActuationErrorKind::appNotFound);
    // Still one launch: the failed lookup ended before the workspace was asked.
    EXPECT_EQ(workspace->launched.size(), 1);

    test::awaitTask(actuator.open(QUrl(QStringLiteral("https://example.com"))));
    workspace->opens = false;
    EXPECT_EQ(
        kindOf(actuator.open(QUrl(QStringLiteral("https://example.com")))), DesktopActuationErrorKind::openFailed);

    try {
        test::awaitTask(actuator.typeText(QStringLiteral("x")));
        ADD_FAILURE();
    } catch (const DesktopActuationError& error) {
        // Both errors have the same kind and differ in their text, so the pair shows that equality
        // covers the message too.
        EXPECT_EQ(
            error, DesktopActuationError::tierUnavailable(QStringLiteral("type requires the accessibility actuator")));
        EXPECT_NE(
            error, DesktopActuationError::tierUnavailable(QStringLiteral("click requires the accessibility actuator")));
    }
    try {
        test::awaitTask(actuator.click(0));
        ADD_FAILURE();
    } catch (const DesktopActuationError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("click requires the accessibility actuator"));
    }
    try {
        test::awaitTask(actuator.snapshot());
        ADD_FAILURE();
    } catch (const DesktopActuationError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("snapshot requires the accessibility actuator"));
    }
}
