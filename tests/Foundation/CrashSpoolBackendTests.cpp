/*
 * Checks the backend that appends crash reports to a local file as one JSON object per line.
 * Captures write a line; a user id and breadcrumbs given beforehand are kept in memory and written
 * as part of it. Scrubbing happens in CrashReporting, so the test of redaction goes through that
 * layer, while the tests of limits and failures call the backend directly after start().
 */
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/Reporting/CrashSpoolBackend.h"
#include "support/RecordingCrashBackend.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

using vell::CrashLevel;
using vell::CrashReporting;
using vell::CrashSpoolBackend;

namespace {

// Parses one JSON document per line. A file that can't be opened gives an empty list, which the
// callers' size checks catch; a broken line throws and fails the test.
std::vector<nlohmann::json> readLines(const QString& path)
{
    QFile file(path);
    std::vector<nlohmann::json> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        lines.push_back(nlohmann::json::parse(line.toStdString()));
    }
    return lines;
}

mode_t modeOf(const QString& path)
{
    // Zeroed first, so a failed stat yields mode 0 and can't pass for 0700 or 0600.
    struct stat st { };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(CrashSpoolBackend, DefaultPathIsInTheDataFolder)
{
    EXPECT_EQ(CrashSpoolBackend::defaultFilePath(),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/VellDesk/crash-reports.jsonl"));
}

TEST(CrashSpoolBackend, AppendsScrubbedEventsToAPrivateFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Not created here: the backend has to make the folder itself, or its mode couldn't be
    // checked.
    const QString folder = dir.filePath(QStringLiteral("VellDesk"));
    const QString path = folder + QStringLiteral("/crash-reports.jsonl");
    auto backend = std::make_shared<CrashSpoolBackend>(path);
    CrashReporting::replaceForTesting(backend);
    const QString dsn = QStringLiteral("https://publickey@reports.example/9");
    CrashReporting::start(dsn);
    ASSERT_TRUE(CrashReporting::isEnabled());

    CrashReporting::setUser(QStringLiteral("user-7"));
    CrashReporting::addBreadcrumb(QStringLiteral("api"), QStringLiteral("→ GET /api/me"), CrashLevel::info,
        QVariantMap { { "token", "s3cr3t" } });
    CrashReporting::captureMessage(QStringLiteral("stalled for bob@test.org"), CrashLevel::warning,
        QVariantMap { { "provider", "deepgram" }, { "audio", QByteArray(16, 'a') } });
    CrashReporting::captureError(std::runtime_error("boom"));

    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    const auto lines = readLines(path);
    // Two captures, two lines: the user and the breadcrumb wrote nothing by themselves.
    ASSERT_EQ(lines.size(), 2u);
    const auto& message = lines[0];
    EXPECT_EQ(message["kind"], "message");
    EXPECT_EQ(message["level"], "warning");
    EXPECT_EQ(message["environment"], "production");
    EXPECT_EQ(message["user"]["id"], "user-7");
    EXPECT_EQ(message["message"], "stalled for [redacted-email:c51ebe256895]");
    EXPECT_EQ(message["tags"]["provider"], "deepgram");
    // Binary data is reduced to its length, here the 16 bytes passed in.
    EXPECT_EQ(message["extra"]["audio"], "<bytes:16>");
    ASSERT_EQ(message["breadcrumbs"].size(), 1u);
    EXPECT_EQ(message["breadcrumbs"][0]["message"], "→ GET /api/me");
    EXPECT_EQ(message["breadcrumbs"][0]["data"]["token"], "[redacted-secret]");
    const auto& error = lines[1];
    EXPECT_EQ(error["kind"], "error");
    EXPECT_EQ(error["level"], "error");
    EXPECT_EQ(error["exception"]["type"], "std::runtime_error");
    EXPECT_EQ(error["exception"]["description"], "boom");

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    EXPECT_FALSE(contents.contains("s3cr3t"));
    EXPECT_FALSE(contents.contains("publickey")) << "the data-source name is never written";

    // Takes the spool backend out of CrashReporting before dir removes the folder it writes to.
    vell::test::RecordingCrashBackend::install(false);
}

TEST(CrashSpoolBackend, KeepsTheNewestBreadcrumbsAndRotatesLargeFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("spool.jsonl"));
    CrashSpoolBackend backend(path);
    vell::CrashReportingOptions options;
    options.environment = QStringLiteral("production");
    backend.start(options);
    // Numbered 0 to 149, so a cap of 100 leaves 50 to 149 and the oldest one kept ends in x50.
    for (int i = 0; i < 150; ++i) {
        vell::CrashBreadcrumb breadcrumb;
        breadcrumb.category = QStringLiteral("c");
        breadcrumb.message = QString(300, QLatin1Char('x')) + QString::number(i);
        backend.addBreadcrumb(breadcrumb);
    }
    backend.captureMessage(QStringLiteral("one"), {});
    auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0]["breadcrumbs"].size(), CrashSpoolBackend::kMaxBreadcrumbs);
    EXPECT_TRUE(QString::fromStdString(lines[0]["breadcrumbs"][0]["message"]).endsWith(QStringLiteral("x50")));

    // Each line is about 35 kB: the file passes 4 MiB after some 120 of them.
    for (int i = 0; i < 130; ++i)
        backend.captureMessage(QStringLiteral("more"), {});
    // Captures don't empty the breadcrumb list, so each line repeats all the kept ones. 130 lines
    // of some 35 kB make about 4.5 MB, enough for one rotation into ".1" with both files under the
    // limit.
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".1")));
    EXPECT_LE(QFile(path).size(), CrashSpoolBackend::kRotateBytes);
    EXPECT_LE(QFile(path + QStringLiteral(".1")).size(), CrashSpoolBackend::kRotateBytes);
}

TEST(CrashSpoolBackend, UnwritableFolderLosesTheEventQuietly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file where the path needs a folder makes creating it fail for root too, which
    // permission bits wouldn't.
    QFile blocker(dir.filePath(QStringLiteral("taken")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The folder's place is taken by a file: nothing can be written, nothing throws.
    CrashSpoolBackend backend(dir.filePath(QStringLiteral("taken/spool.jsonl")));
    backend.start({});
    EXPECT_NO_THROW(backend.captureMessage(QStringLiteral("x"), {}));
    // A lost event doesn't switch the backend off, so later captures are still attempted.
    EXPECT_TRUE(backend.isEnabled());
}
