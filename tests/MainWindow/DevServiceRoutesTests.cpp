/*
 * Runs the real client against a development service through a signed-in shell, covering folders,
 * bulk operations and an audio upload. The fixture points the shell at the service, builds it and
 * signs in with the seeded account. The test then uses that shell's API client, and its steps
 * build on each other: recordings are moved into a folder, one is deleted, then the folder goes.
 */
#include "Client/RecordingsClient.h"
#include "Core/AppSettings.h"
#include "Shell/ClientShellBackend.h"
#include "Shell/ShellFixture.h"
#include "support/DevService.h"

#include <QFile>

namespace vell::test {

// What the main window asks of the development service, on the real client.
class DevServiceRoutesTest : public ShellFixture {
protected:
    DevService service;
    void SetUp() override
    {
        ShellFixture::SetUp();
        // The address, the stored setting and the backend factory are put in place before make(),
        // and signing in needs the state that exists after it.
        variables[QStringLiteral("VELL_API_BASE_URL")] = service.baseUrl().toString();
        defaults->setValue(AppSettings::storedName(AppSettings::Key::onboardingV5PreAuthCompleted), true);
        backendFactory = [](APIClient& client) { return std::make_unique<ClientShellBackend>(client); };
        make();
        settle();
        const auto account = service.seededAccount();
        run(state->signIn(account.email, account.password));
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the body can
        // count on being signed in.
        ASSERT_TRUE(state->isAuthenticated());
    }
};

TEST_F(DevServiceRoutesTest, FoldersBulkOperationsAndImport)
{
    APIClient& client = state->apiClient();
    const Folder folder = run(client.recordings().createFolder(QStringLiteral("Calls")));
    EXPECT_EQ(
        run(client.recordings().updateFolder(QString::fromStdString(folder.id), QStringLiteral("Team"))).name, "Team");
    const auto recordings = run(client.recordings().listRecordings(0, 100, std::nullopt, std::nullopt, false));
    // The next line reads the first two entries, so a shorter list must stop the test here.
    ASSERT_GE(recordings.size(), 2U);
    const QStringList ids { QString::fromStdString(recordings[0].id), QString::fromStdString(recordings[1].id) };
    const auto moved = run(client.recordings().performBulkRecordingOperation(
        ids, BulkRecordingAction::move, QString::fromStdString(folder.id)));
    EXPECT_EQ(moved.processed, 2);
    EXPECT_EQ(
        run(client.recordings().listRecordings(0, 100, std::nullopt, QString::fromStdString(folder.id), false)).size(),
        2U);
    // One id exists and one does not. The known one must still reach the trash, which the listing
    // with a true last argument then shows as a single entry.
    run(client.recordings().performBulkRecordingOperation(
        { ids[0], QStringLiteral("missing") }, BulkRecordingAction::delete_, std::nullopt));
    EXPECT_EQ(run(client.recordings().listRecordings(0, 100, std::nullopt, std::nullopt, true)).size(), 1U);
    run(client.recordings().deleteFolder(QString::fromStdString(folder.id)));
    EXPECT_TRUE(run(client.recordings().listFolders()).empty());
    // The second id is asked for because the first was just deleted.
    EXPECT_FALSE(run(client.recordings().getRecording(ids[1])).folderId) << "deleting a folder keeps its recordings";

    const QString path = dir.filePath(QStringLiteral("talk.m4a"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, '\2'));
    // Closing writes out the buffered bytes, so the upload finds all 4096 of them under the path.
    file.close();
    const Recording created = run(client.recordings().createRecording(
        QStringLiteral("talk"), RecordingType::note, QStringLiteral("en"), std::nullopt));
    const RecordingDetail uploaded
        = run(client.recordings().uploadRecordingAudio(QString::fromStdString(created.id), path));
    EXPECT_EQ(uploaded.status, RecordingStatus::ready);
}

} // namespace vell::test
