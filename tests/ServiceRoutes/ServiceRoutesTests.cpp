// Every operation of the application's client, called through the real client
// against the development service, so that every screen and every sync can be
// tried through scripts/run. The operations are found in the client's own
// sources: one that reaches the network and has no call here fails the test.
#include "ServiceRouteCalls.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>

using namespace vell;
using vell::test::DevService;

namespace {

using namespace vell::test::service_routes;

std::vector<Call> calls()
{
    std::vector<Call> all;
    for (auto part : { accountCalls(), libraryCalls(), brainAndChatCalls(), desktopAndAgentCalls() })
        std::move(part.begin(), part.end(), std::back_inserter(all));
    return all;
}

// The client's operations that reach the network: each definition of a
// member of APIClient or of one of its families (RecordingsClient, ...) in
// the client's sources (at the start of a line) that names an HTTP method.
std::set<std::string> networkOperations()
{
    std::set<std::string> names;
    const QString root = QStringLiteral(VELLDESK_SOURCE_DIR "/VellDeskKit/Client");
    const QRegularExpression definition(QStringLiteral(R"(^[^\s;][^\n;]*?\b(?:APIClient|[A-Z]\w*Client)::(\w+)\()"),
        QRegularExpression::MultilineOption);
    QDirIterator files(root, { QStringLiteral("*.cpp") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        std::vector<QRegularExpressionMatch> found;
        for (auto it = definition.globalMatch(source); it.hasNext();)
            found.push_back(it.next());
        for (std::size_t i = 0; i < found.size(); ++i) {
            const qsizetype end = i + 1 < found.size() ? found[i + 1].capturedStart() : source.size();
            const QStringView body = QStringView(source).mid(found[i].capturedEnd(), end - found[i].capturedEnd());
            if (body.contains(QLatin1String("HTTPMethod::")))
                names.insert(found[i].captured(1).toStdString());
        }
    }
    return names;
}

} // namespace

TEST(ServiceRoutes, TheClientsOperationsAreFoundInItsSources)
{
    const auto names = networkOperations();
    // A few that must be there, so that a scan that finds nothing cannot pass.
    for (const char* known : { "listRecordings", "createAgent", "streamDictationCleanup", "uploadItem", "login" })
        EXPECT_TRUE(names.count(known)) << known;
    EXPECT_GT(names.size(), 100U);
}

TEST(ServiceRoutes, TheDevelopmentServiceAnswersEveryOperationOfTheClient)
{
    const std::vector<Call> all = calls();
    std::set<std::string> called;
    for (const Call& call : all)
        called.insert(call.operation);
    for (const std::string& name : networkOperations())
        EXPECT_TRUE(called.count(name)) << "the client's " << name << " has no call here";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DevService service;
    APIClient client(service.baseUrl());
    Ids ids;
    ids.entry = *Uuid::parse("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    ids.word = *Uuid::parse("0b5c1a2e-3d4f-4a6b-9c8d-7e6f5a4b3c2d");
    ids.audioFile = dir.filePath(QStringLiteral("voice.wav"));
    QFile audio(ids.audioFile);
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write(QByteArray("RIFF") + QByteArray(4096, '\1'));
    audio.close();

    for (const Call& call : all) {
        SCOPED_TRACE(call.operation);
        try {
            call.call(client, ids, service);
        } catch (const std::exception& error) {
            ADD_FAILURE() << call.operation << " failed: " << error.what();
        }
    }
}
