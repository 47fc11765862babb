#include "Backup/PendingRecordingNotifier.h"
#include "Backup/PendingRecordingSyncCoordinator.h"
#include "Backup/RecordingBackupStore.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Defaults.h"
#include "Shell/SyncedRecordingBackups.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vell;

// The backups the sign-out warning counts are those the service does not have
// yet: a backup being processed there is not counted, one whose manifest
// cannot be read is (its audio is only here); sign-out removes them all.
TEST(SyncedRecordingBackups, CountsWhatTheServiceDoesNotHaveAndRemovesEverything)
{
    RecordingBackupStore::removeAll();
    QTemporaryDir dir;
    VirtualClock clock;
    Defaults defaults(dir.filePath(QStringLiteral("settings.ini")), {});
    PendingRecordingNotifier notifier;
    PendingRecordingSyncCoordinator coordinator(clock, defaults, notifier);
    SyncedRecordingBackups backups(coordinator);
    EXPECT_EQ(backups.pendingCount(), 0);

    for (const char* id : { "ready", "processing", "unreadable" }) {
        RecordingBackupStore::prepareBackupDirectory(QString::fromLatin1(id));
        RecordingBackupStore::save(
            QString::fromLatin1(id), QStringLiteral("Call"), RecordingType::meeting, std::nullopt, 12.0, {});
    }
    RecordingBackupStore::markServerProcessing(QStringLiteral("processing"), std::nullopt);
    QFile manifest(RecordingBackupStore::backup(QStringLiteral("unreadable")).manifestURL);
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    manifest.write("{ not json");
    manifest.close();
    EXPECT_EQ(backups.pendingCount(), 2);

    backups.removeAll();
    EXPECT_EQ(backups.pendingCount(), 0);
    EXPECT_FALSE(QDir(RecordingBackupStore::baseDirectory()).exists());
}
