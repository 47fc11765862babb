#pragma once

#include "Client/APIClient.h"
#include "Dictation/Stores/DictationFileWriter.h"
#include "Dictation/Stores/DictationFiles.h"
#include "Foundation/PrivateFiles.h"
#include "support/FakeDictationService.h"
#include "support/FakeService.h"
#include "support/LogCapture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace vell::test {

// 2026-03-01T12:00:00.250Z: 794059200.25 seconds after 2001-01-01.
inline constexpr std::int64_t kFixedUnixMicros = 1772366400250000;

inline Timestamp fixedTime(std::int64_t offsetSeconds = 0)
{
    return Timestamp(std::chrono::microseconds(kFixedUnixMicros + offsetSeconds * 1000000));
}

// The stores on real files in the test's data folder, against the fake
// service's dictation routes.
class DictationStoreTest : public ::testing::Test {
protected:
    DictationStoreTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        PrivateFiles::removeTree(folder);
    }

    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }

    QByteArray fileBytes(const QString& name)
    {
        writer.flush();
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray("<absent>");
        return file.readAll();
    }

    void writeFile(const QString& name, const QByteArray& bytes)
    {
        ASSERT_TRUE(DictationFileWriter::writeNow(path(name), bytes).isEmpty());
    }

    // Identifies the file written last: each save replaces the file.
    ino_t inode(const QString& name)
    {
        writer.flush();
        struct stat info { };
        return ::stat(QFile::encodeName(path(name)).constData(), &info) == 0 ? info.st_ino : 0;
    }

    QStringList filesInFolder() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    // Waits until the fake has answered `count` requests in all and their
    // replies have been handled.
    void settle(int count)
    {
        ASSERT_TRUE(fake.waitForRequests(count));
        FakeService::waitUntil([] { return false; }, 150);
    }

    QString folder = dictationfiles::defaultFolder();
    DictationFileWriter writer;
    FakeService fake;
    FakeDictationService service { fake };
    APIClient client { fake.baseUrl(), QStringLiteral("token") };
};

} // namespace vell::test
