#include "Foundation/Defaults.h"
#include "Foundation/SessionStore.h"
#include "Foundation/StorageFailures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
        m_failures.clear();
        StorageFailures::shared().reset();
    }
    void TearDown() override { StorageFailures::shared().reset(); }

    QString blocked(const QString& name) const
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    QTemporaryDir m_dir;
    QSignalSpy m_failures { &StorageFailures::shared(), &StorageFailures::saveFailed };
};

TEST_F(StorageFailuresTest, ASessionThatCannotBeSavedIsAnnouncedOncePerFolder)
{
    const QString data = blocked(QStringLiteral("data"));
    SessionStore store(data, QStringLiteral("VellDesk"), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(store.save(QStringLiteral("a"), std::nullopt), SessionStore::StorageError);
    ASSERT_TRUE(m_failures.wait(2000));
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

} // namespace
