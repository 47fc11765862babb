/*
 * Checks what happens when the session or the settings cannot be written: the caller gets an error
 * or carries on in memory, and the shared StorageFailures object announces the folder once. A
 * QSignalSpy on that process-wide object records the announcements. They arrive after the failing
 * write, so a test provokes the failure, waits, drains the event loop and then counts. Failures
 * come from a file standing where a folder should be, or from a folder mode without write
 * permission.
 */
#include "Foundation/Defaults.h"
#include "Foundation/PrivateFiles.h"
#include "Foundation/SessionStore.h"
#include "Foundation/StorageFailures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <ios>
#include <sys/stat.h>

using namespace vell;

namespace {

// The folders of the test, whose places are taken by files: every write
// into them fails, whoever runs the test.
class StorageFailuresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // What earlier tests' failing writes announced is not this test's.
        QCoreApplication::processEvents();
        // Has to follow processEvents(): the spy listens from the fixture's construction, so late
        // announcements of earlier tests land in it and are dropped here.
        m_failures.clear();
        StorageFailures::shared().reset();
    }
    void TearDown() override { StorageFailures::shared().reset(); }

    // Puts an empty file at the name and returns its path. A folder below it, such as
    // data/VellDesk, cannot then be created, because a regular file has no children, not even for
    // root.
    QString blocked(const QString& name) const
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    // Deleted with its contents when the fixture goes. A non-empty folder left at 0500 could not
    // be emptied, which is why the last test ends by restoring 0700.
    QTemporaryDir m_dir;
    QSignalSpy m_failures { &StorageFailures::shared(), &StorageFailures::saveFailed };
};

TEST_F(StorageFailuresTest, ASessionThatCannotBeSavedIsAnnouncedOncePerFolder)
{
    const QString data = blocked(QStringLiteral("data"));
    SessionStore store(data, QStringLiteral("VellDesk"), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(store.save(QStringLiteral("a"), std::nullopt), SessionStore::StorageError);
    // wait() returns true only for a signal emitted while it runs, so this also requires that
    // save() does not emit from within the failing call.
    ASSERT_TRUE(m_failures.wait(2000));
    // Lets a second announcement arrive before the count: three failed saves must leave one.
    QCoreApplication::processEvents();
    ASSERT_EQ(m_failures.size(), 1);
    EXPECT_EQ(m_failures[0][0].value<StorageFailures::Data>(), StorageFailures::Data::signIn);
    EXPECT_EQ(m_failures[0][1].toString(), data + QStringLiteral("/VellDesk"));
}

TEST_F(StorageFailuresTest, SettingsThatCannotBeWrittenAreAnnouncedOnce)
{
    const QString folder = blocked(QStringLiteral("config")) + QStringLiteral("/VellDesk");
    Defaults defaults(folder + QStringLiteral("/VellDesk.conf"), {});
    defaults.setValue(QStringLiteral("hotkeyEnabled"), false);
    defaults.setValue(QStringLiteral("hotkeyEnabled"), true);
    // Read back for this run all the same.
    EXPECT_EQ(defaults.boolValue(QStringLiteral("hotkeyEnabled")), true);
    ASSERT_TRUE(m_failures.wait(2000));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_failures.size(), 1);
    EXPECT_EQ(m_failures[0][0].value<StorageFailures::Data>(), StorageFailures::Data::settings);
    EXPECT_EQ(m_failures[0][1].toString(), folder);
}

// What the owner left looser than 0700 is closed up; what the owner made
// stricter (chmod 500) stays so and is reported as a folder that cannot be
// written, whoever runs the test (root writes anywhere, and is refused too).
TEST_F(StorageFailuresTest, AFolderItsOwnerMadeStricterStaysSoAndIsReportedUnwritable)
{
    // Keeps the setuid, setgid and sticky bits beside the permissions, so the 02750 case shows
    // that setgid is cleared too.
    const auto modeOf = [](const QString& path) {
        struct stat info { };
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 07777;
    };
    struct Case {
        mode_t before;
        mode_t after;
        int result;
    };
    // In each row the mode after is the mode before & 0700: 0555 becomes 0500, 0300 stays. The
    // result is 0 when all three owner bits are left, otherwise EACCES.
    for (const Case c :
        { Case { 0755, 0700, 0 }, Case { 0777, 0700, 0 }, Case { 02750, 0700, 0 }, Case { 0700, 0700, 0 },
            Case { 0500, 0500, EACCES }, Case { 0555, 0500, EACCES }, Case { 0300, 0300, EACCES } }) {
        const QString folder = m_dir.filePath(QStringLiteral("m%1").arg(c.before, 0, 8));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The mode mkpath gives depends on the umask; chmod sets it exactly.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.before), 0);
        EXPECT_EQ(PrivateFiles::makeFolder(folder), c.result) << std::oct << c.before;
        EXPECT_EQ(modeOf(folder), c.after) << std::oct << c.before;
    }

    // The data folder: the session is not saved and the old one stays.
    const QString data = m_dir.filePath(QStringLiteral("data"));
    SessionStore store(data, QStringLiteral("VellDesk"), nullptr);
    store.save(QStringLiteral("old"), std::nullopt);
    const QString dataFolder = data + QStringLiteral("/VellDesk");
    ASSERT_EQ(::chmod(QFile::encodeName(dataFolder).constData(), 0500), 0);
    EXPECT_THROW(store.save(QStringLiteral("new"), std::nullopt), SessionStore::StorageError);
    EXPECT_EQ(modeOf(dataFolder), 0500U);
    EXPECT_EQ(store.load()->accessToken, QStringLiteral("old"));

    // The settings folder: read, changed for this run, never written.
    const QString config = m_dir.filePath(QStringLiteral("config/VellDesk"));
    const QString settingsFile = config + QStringLiteral("/VellDesk.conf");
    {
        Defaults defaults(settingsFile, {});
        defaults.setValue(QStringLiteral("accent"), QStringLiteral("blue"));
    }
    QFile written(settingsFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray before = written.readAll();
    written.close();
    ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0500), 0);
    {
        // A new object, so "blue" has to come from the disk; "amber" then lives in this object
        // alone.
        Defaults defaults(settingsFile, {});
        EXPECT_EQ(defaults.stringValue(QStringLiteral("accent")), QStringLiteral("blue"));
        defaults.setValue(QStringLiteral("accent"), QStringLiteral("amber"));
        EXPECT_EQ(defaults.stringValue(QStringLiteral("accent")), QStringLiteral("amber"));
    }
    EXPECT_EQ(modeOf(config), 0500U);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), before);

    // wait() ignores signals that came before it was called, so it is skipped when both are
    // already recorded.
    ASSERT_TRUE(m_failures.count() >= 2 || m_failures.wait(2000));
    QCoreApplication::processEvents();
    // Two, although makeFolder() returned EACCES three times above: those direct calls announce
    // nothing.
    ASSERT_EQ(m_failures.size(), 2);
    EXPECT_EQ(m_failures[0][0].value<StorageFailures::Data>(), StorageFailures::Data::signIn);
    EXPECT_EQ(m_failures[0][1].toString(), dataFolder);
    EXPECT_EQ(m_failures[1][0].value<StorageFailures::Data>(), StorageFailures::Data::settings);
    EXPECT_EQ(m_failures[1][1].toString(), config);
    ::chmod(QFile::encodeName(dataFolder).constData(), 0700);
    ::chmod(QFile::encodeName(config).constData(), 0700);
}

} // namespace
