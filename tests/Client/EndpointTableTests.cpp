// Every operation of the service's REST interface, one row each, against the
// fake service: what reached it (method, request target byte for byte,
// headers, exact body) and one field of the scripted reply decoded.
#include "Client/RecordingsClient.h"
#include "EndpointRows.h"

#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace vell;
using vell::test::FakeResponse;
using vell::test::FakeService;
using vell::test::RecordedRequest;
using vell::test::runTask;

namespace {

using namespace vell::test::endpoint_rows;

std::vector<Row> allRows()
{
    std::vector<Row> rows;
    // The elements of an initializer list are const, so part is taken by value and the rows are
    // moved out of that copy.
    for (auto part :
        { recordingRows(), sessionTranscriptAndDictationRows(), chatRows(), accountAndSettingsRows(), libraryRows(),
            searchAndItemRows(), brainRows(), dictationDesktopAndAccountLinkRows(), agentAndRestRows() })
        std::move(part.begin(), part.end(), std::back_inserter(rows));
    return rows;
}

// Takes everything after "boundary=" (9 characters) to the end of the header, so the boundary must
// be its last parameter. Gives an empty array when there is none.
QByteArray multipartBoundary(const RecordedRequest& request)
{
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    return at < 0 ? QByteArray() : type.mid(at + 9);
}

// Compares with EXPECT throughout, so one run shows all the differences of a row. The caller must
// have made sure that a request arrived.
void checkRequest(const Row& row, const RecordedRequest& sent)
{
    EXPECT_EQ(sent.method, row.method);
    EXPECT_EQ(sent.target.toStdString(), row.target.toStdString());
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
    switch (row.content) {
    case Content::json:
        EXPECT_EQ(sent.header("Content-Type"), "application/json");
        // Another Accept header, or none, is fine here; it fails only if a plain JSON call asks
        // for an event stream.
        EXPECT_FALSE(sent.hasHeader("Accept") && sent.header("Accept").contains("event-stream"));
        break;
    case Content::eventStream:
        EXPECT_EQ(sent.header("Content-Type"), "application/json");
        EXPECT_EQ(sent.header("Accept"), "text/event-stream");
        EXPECT_EQ(sent.header("Cache-Control"), "no-cache");
        break;
    case Content::multipart:
        EXPECT_TRUE(sent.header("Content-Type").startsWith("multipart/form-data; boundary=Boundary-"))
            << sent.header("Content-Type").constData();
        break;
    case Content::none:
        EXPECT_FALSE(sent.hasHeader("Content-Type")) << sent.header("Content-Type").constData();
        break;
    }
    // A row without a body demands that nothing was sent.
    if (!row.body) {
        EXPECT_TRUE(sent.body.isEmpty()) << sent.body.constData();
        return;
    }
    // The boundary differs between requests, so the row holds {B} in its place and a copy is
    // filled in from the header sent.
    QByteArray expected = *row.body;
    if (row.content == Content::multipart)
        expected.replace("{B}", multipartBoundary(sent));
    EXPECT_EQ(sent.body.toStdString(), expected.toStdString());
}

} // namespace

TEST(EndpointTable, EveryOperationSendsItsRequestAndDecodesItsReply)
{
    const std::vector<Row> rows = allRows();
    // A set, because several rows may carry the same name and must count once.
    QSet<QString> names;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.target.toStdString());
        names.insert(QString::fromLatin1(row.name));
        // A new service and client for each row keep the request count below to this row's own.
        FakeService fake;
        const QString routePath = QUrl::fromPercentEncoding(row.target.left(row.target.indexOf('?')));
        // The route is the decoded path without its query; checkRequest compares the encoded
        // target. Without a '?', indexOf gives -1 and left would not return the whole path, so the
        // full target is decoded.
        fake.on(row.method, row.target.contains('?') ? routePath : QUrl::fromPercentEncoding(row.target))
            .reply(row.reply);
        APIClient client(fake.baseUrl(), QStringLiteral("tok"));
        QString result;
        try {
            result = runTask(row.call(client));
        } catch (const std::exception& error) {
            ADD_FAILURE() << "failed: " << error.what();
            continue;
        }
        EXPECT_EQ(result, row.expected);
        ASSERT_EQ(fake.requests().size(), 1);
        checkRequest(row, fake.requests()[0]);
    }
    // One row at least for each of the interface's operations.
    EXPECT_EQ(names.size(), 143);
}

TEST(EndpointTable, AQueryTextArrivesExactlyAsGiven)
{
    FakeService fake;
    // Unescaped, '&' would split the value, '#' would end the query and "%20" would turn into a
    // space.
    const QString query = QStringLiteral("C++ & ü/?#=%20 \"x\"");
    fake.on("GET", "/api/search/all").reply(200, R"({"results":[],"total":0})");
    APIClient client(fake.baseUrl());
    runTask(client.recordings().searchAll(query, 20));
    ASSERT_EQ(fake.requests().size(), 1);
    const QUrlQuery received(QString::fromLatin1(fake.requests()[0].rawQuery()));
    EXPECT_EQ(received.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), query);
    // QUrlQuery leaves '+' alone, while form decoders read it as a space, so a raw one has to be
    // ruled out separately.
    EXPECT_FALSE(fake.requests()[0].rawQuery().contains('+'));
}
