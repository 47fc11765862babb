// What every operation shares with the others on its road, tested once per
// road: the typed request, the request that ignores its reply, the request
// for bytes, the multipart upload, the event stream, and the export.
#include "Client/APIClientCalls.h"
#include "Client/AccountClient.h"
#include "Client/AgentClient.h"
#include "Client/AssistantClient.h"
#include "Client/BrainClient.h"
#include "Client/InboxClient.h"
#include "Client/RecordingsClient.h"
#include "ClientTestSupport.h"
#include "Foundation/Json/JsonDecodeError.h"
#include "Foundation/Json/JsonEncodeError.h"
#include "support/FakeService.h"
#include "support/RecordingCrashBackend.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace vell;
using vell::test::apiErrorOf;
using vell::test::FakeResponse;
using vell::test::FakeService;
using vell::test::fixtureFile;
using vell::test::runTask;

namespace {

// The reply to a refresh. Its access token is the one the 401 test's handler accepts on the retry.
constexpr const char* kTokens = R"({"access_token":"new-access","refresh_token":"new-refresh","token_type":"bearer"})";

// Starts one operation and waits for it, with nothing to return.
using Start = std::function<QCoro::Task<void>(APIClient&, const QString& id)>;

// Wraps an operation of any result type as a Start. The outer lambda is no coroutine: it calls the
// operation and hands the task to an inner one, which keeps it as a parameter in its own frame.
// That inner lambda has no captures, so it may be a temporary that is gone before the coroutine
// ends.
template <class F> Start road(F start)
{
    return [start](APIClient& client, const QString& id) -> QCoro::Task<void> {
        return [](auto task) -> QCoro::Task<void> { co_await std::move(task); }(start(client, id));
    };
}

// A row of the road table. The tests compare name with "export" and "stream" to choose what they
// expect, so renaming a row changes which branch it takes.
struct Road {
    const char* name;
    QByteArray method;
    QString pathFor; // the route, with "ID" where the id goes
    Start start;
};

// One operation per road, each taking the id it puts into its path.
std::vector<Road> roads()
{
    return {
        { "typed", "GET", QStringLiteral("/api/recordings/ID"),
            road([](APIClient& c, const QString& id) { return c.recordings().getRecording(id); }) },
        { "void", "DELETE", QStringLiteral("/api/folders/ID"),
            road([](APIClient& c, const QString& id) { return c.recordings().deleteFolder(id); }) },
        { "data", "GET", QStringLiteral("/api/items/ID/summary/audio/file"),
            road([](APIClient& c, const QString& id) { return c.inbox().downloadItemSummaryAudio(id); }) },
        { "upload", "POST", QStringLiteral("/api/recordings/ID/upload"), road([](APIClient& c, const QString& id) {
             // fixtureFile writes the file anew on each call, in a folder that lasts as long as
             // the program, so the upload can read it at any time during the task.
             return c.recordings().uploadRecordingAudio(id, fixtureFile(QStringLiteral("take.wav"), "RIFF"), 3);
         }) },
        { "stream", "POST", QStringLiteral("/api/companion/chats/ID/messages"),
            road([](APIClient& c, const QString& id) {
                // The time differs from run to run, so the tests that loop over the roads match
                // this request by method and route and not by its body.
                return c.assistant().sendCompanionMessage(id, QStringLiteral("hi"), std::nullopt, std::nullopt, {},
                    QDateTime::currentDateTimeUtc(), QTimeZone::utc());
            }) },
        { "export", "GET", QStringLiteral("/api/recordings/ID/export"), road([](APIClient& c, const QString& id) {
             return c.recordings().exportRecording(id, QStringLiteral("txt"), std::nullopt);
         }) },
    };
}

// Turns "/api/recordings/ID/export" into "/api/recordings/x1/export". The tests must start the
// road with the same id, x1, or the request misses the scripted route. The path is copied first
// because replace changes the string in place.
QString routeOf(const Road& road)
{
    QString path = road.pathFor;
    return path.replace(QStringLiteral("ID"), QStringLiteral("x1"));
}

// Members are built in this order: the client needs the fake's address, and the crash recorder is
// in place before the client exists. The client starts with an access token but no refresh token.
class EndpointRoadTest : public ::testing::Test {
protected:
    FakeService fake;
    std::shared_ptr<vell::test::RecordingCrashBackend> crash = vell::test::RecordingCrashBackend::install();
    APIClient client { fake.baseUrl(), QStringLiteral("old-access") };

    // Tests that count refreshes call this first, so that a count of zero does not come merely
    // from having no refresh token.
    void signIn() { client.setRefreshToken(QStringLiteral("old-refresh")); }
};

} // namespace

// Percent-encoding cannot defuse "..", since dots are unreserved characters and the segment would
// still mean the parent: /api/recordings/.. resolves to /api/. The id therefore has to be refused,
// on each road.
TEST_F(EndpointRoadTest, AnIdOfDotDotIsRefusedBeforeAnythingIsSent)
{
    for (const Road& each : roads()) {
        SCOPED_TRACE(each.name);
        const auto error = apiErrorOf(each.start(client, QStringLiteral("..")));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), APIError::Kind::invalidURL);
    }
    // Gives a request that was queued in spite of the error a chance to go out before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(EndpointRoadTest, IdsAreOneEncodedSegmentAndAnEmptyIdStaysEmpty)
{
    // The fake is scripted with the decoded path, while the checks at the end look at the target
    // exactly as it was sent.
    fake.on("GET", "/api/recordings/a/b?c")
        .reply(200, R"({"id":"r1","type":"note","created_at":"2025-01-31T09:30:00Z"})");
    EXPECT_EQ(runTask(client.recordings().getRecording(QStringLiteral("a/b?c"))).id, "r1");
    // An empty id leaves the trailing slash in place, so the request goes to /api/folders/ and not
    // to /api/folders.
    fake.on("DELETE", "/api/folders/").reply(FakeResponse::text(204, ""));
    runTask(client.recordings().deleteFolder(QString()));
    ASSERT_EQ(fake.requests().size(), 2);
    // Left bare, the slash would add a path segment and the question mark would start a query, so
    // the request would name another resource.
    EXPECT_EQ(fake.requests()[0].target, "/api/recordings/a%2Fb%3Fc");
    EXPECT_EQ(fake.requests()[1].target, "/api/folders/");
}

TEST_F(EndpointRoadTest, AServerFailureCarriesTheServersDetailOnEveryRoad)
{
    for (const Road& each : roads()) {
        SCOPED_TRACE(each.name);
        // A 409 keeps the refresh path, which belongs to 401, out of this test.
        fake.on(each.method, routeOf(each)).reply(409, R"({"detail":"Name taken"})");
        const auto error = apiErrorOf(each.start(client, QStringLiteral("x1")));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), APIError::Kind::httpError);
        EXPECT_EQ(error->statusCode(), 409);
        // The export keeps its own text and never reads the body.
        EXPECT_EQ(error->message(),
            std::string_view(each.name) == "export" ? QStringLiteral("Export failed") : QStringLiteral("Name taken"));
    }
}

TEST_F(EndpointRoadTest, AReplyThatDoesNotDecodeNamesTheFailingKey)
{
    // The first element decodes and the second has an unknown type, so the path must carry the
    // zero-based index: [1].type.
    fake.on("GET", "/api/recordings")
        .reply(200,
            R"([{"id":"r1","type":"meeting","created_at":"2025-01-31T09:30:00Z"},)"
            R"({"id":"r2","type":"podcast","created_at":"2025-01-31T09:30:00Z"}])");
    // The reply lacks "source", a key at the top level, so the path is the bare name.
    fake.on("POST", "/api/items/upload").reply(200, R"({"id":"i1","kind":"note"})");
    // The only result lacks "parent_id", which gives a path through both an object and an array:
    // results[0].parent_id.
    fake.on("GET", "/api/search/all").reply(200, R"({"results":[{"source_kind":"item"}],"total":1})");

    // Returns a marker text when the error is of another sort, so a mismatch shows up as a
    // readable string in the comparison.
    auto pathOf = [](const std::optional<APIError>& error) -> std::string {
        if (!error || error->kind() != APIError::Kind::decodingError)
            return "no decoding error";
        try {
            // The cause is stored as an exception pointer, and rethrowing it is the way to get its
            // type and path back.
            std::rethrow_exception(error->underlying());
        } catch (const json::DecodeError& decode) {
            return decode.path();
        } catch (...) {
            return "another error";
        }
    };
    EXPECT_EQ(
        pathOf(apiErrorOf(client.recordings().listRecordings(0, 100, std::nullopt, std::nullopt, false))), "[1].type");
    EXPECT_EQ(pathOf(apiErrorOf(client.recordings().searchAll(QStringLiteral("q"), 20))), "results[0].parent_id");

    const QString note = fixtureFile(QStringLiteral("note.txt"), "hello");
    EXPECT_EQ(pathOf(apiErrorOf(client.inbox().uploadItem(note))), "source");
}

TEST_F(EndpointRoadTest, A401IsRefreshedOnceAndRetriedOnEveryRoadButTheExport)
{
    signIn();
    fake.on("POST", "/api/auth/refresh").reply(200, kTokens);
    int failed = 0;
    QObject::connect(&client, &APIClient::authenticationFailed, &client, [&failed] { ++failed; });
    for (const Road& each : roads()) {
        SCOPED_TRACE(each.name);
        const bool isExport = std::string_view(each.name) == "export";
        // The fake's count grows over the whole loop, so each road is measured against its own
        // start.
        const int refreshesBefore = fake.refreshCount();
        // The road before may have left the client with new-access, and then this one would
        // succeed at once without ever meeting a 401.
        client.setAccessToken(QStringLiteral("old-access"));
        // The stream road needs an event to read. The others share one recording as JSON: the
        // typed and upload roads decode it, and the void and data roads take any body.
        auto ok = each.method == "POST" && std::string_view(each.name) == "stream"
            ? FakeResponse::eventStream({ "event: token\ndata: {\"text\":\"x\"}\n\n" })
            : FakeResponse::json(200, R"({"id":"r1","type":"note","created_at":"2025-01-31T09:30:00Z"})");
        // Answers by token, not by turn: old-access gets a 401 and new-access gets the good reply.
        // A retry that still sent the old token would therefore fail.
        fake.on(each.method, routeOf(each)).handle([ok](const vell::test::RecordedRequest& request) {
            return request.header("Authorization") == "Bearer new-access" ? ok : FakeResponse::json(401, "{}");
        });
        failed = 0;
        if (isExport) {
            const auto error = apiErrorOf(each.start(client, QStringLiteral("x1")));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->statusCode(), 401);
            // The export hands its 401 straight to the caller, although a refresh token is set and
            // the refresh route would answer.
            EXPECT_EQ(fake.refreshCount(), refreshesBefore);
        } else {
            EXPECT_NO_THROW(runTask(each.start(client, QStringLiteral("x1"))));
            EXPECT_EQ(fake.refreshCount(), refreshesBefore + 1);
            // The refused request and its one retry.
            EXPECT_EQ(fake.requests(each.method, routeOf(each)).size(), 2);
        }
        // Holds for the export as well: its 401 must not announce that the sign-in is lost.
        EXPECT_EQ(failed, 0);
    }
}

// A 401 from these routes speaks of the credentials just sent, not of an expired access token, so
// a refresh could not help and must not be tried.
TEST_F(EndpointRoadTest, SignInOperationsAreNeverRefreshed)
{
    signIn();
    int failed = 0;
    QObject::connect(&client, &APIClient::authenticationFailed, &client, [&failed] { ++failed; });
    // Scripted to succeed, so that a refresh tried by mistake would be counted and not hidden
    // behind a missing route.
    fake.on("POST", "/api/auth/refresh").reply(200, kTokens);
    for (const char* path : { "/api/auth/login", "/api/auth/register", "/api/auth/verify-magic" })
        fake.on("POST", QString::fromLatin1(path)).reply(401, R"({"detail":"bad credentials"})");

    const auto login
        = apiErrorOf(client.account().login(QStringLiteral("a@b.example"), QStringLiteral("pw"), std::nullopt));
    const auto registered = apiErrorOf(client.account().register_(
        QStringLiteral("a@b.example"), QStringLiteral("pw"), std::nullopt, std::nullopt, true));
    const auto verified = apiErrorOf(client.account().verifyMagicLink(QStringLiteral("t")));
    for (const auto& error : { login, registered, verified }) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), APIError::Kind::unauthorized);
    }
    EXPECT_EQ(fake.refreshCount(), 0);
    // One request for each operation, so none was retried.
    EXPECT_EQ(fake.requests().size(), 3);
    EXPECT_EQ(failed, 0);
}

// The bodies are HTML, nothing at all, and JSON of an unexpected shape; a call that tried to
// decode its reply would fail on at least one of them.
TEST_F(EndpointRoadTest, OperationsThatIgnoreTheReplySucceedOnAnyBody)
{
    fake.on("DELETE", "/api/agents/a1").reply(FakeResponse::text(200, "<html>ok</html>", "text/html"));
    fake.on("POST", "/api/mcp-connections/m1/sync").reply(FakeResponse::text(202, ""));
    fake.on("DELETE", "/api/telegram/link").reply(FakeResponse::json(200, R"({"unexpected":[1,2]})"));
    EXPECT_NO_THROW(runTask(client.agent().deleteAgent(QStringLiteral("a1"))));
    EXPECT_NO_THROW(runTask(client.account().syncMcpConnection(QStringLiteral("m1"))));
    EXPECT_NO_THROW(runTask(client.account().deleteTelegramLink()));
}

// JSON has no way to write infinity or NaN, so encoding throws before there is a request. The
// caller gets json::EncodeError itself, not an APIError.
TEST_F(EndpointRoadTest, AnUnencodableBodySendsNothing)
{
    BrainSpacePageCreateRequest page;
    page.title = "Plan";
    BrainClaimInput claim;
    claim.kind = "fact";
    claim.text = "x";
    claim.confidence = std::numeric_limits<double>::infinity();
    page.claims.push_back(claim);
    EXPECT_THROW(runTask(client.brain().createBrainSpacePage(QStringLiteral("s1"), page)), json::EncodeError);

    // The NaN sits inside an element of a list, as the infinity above sits inside a claim, so the
    // encoder has to refuse bad numbers in nested values too.
    std::vector<LiveTranscriptSegment> segments { { "Hi", std::nullopt, true, 0, 10,
        std::numeric_limits<double>::quiet_NaN() } };
    EXPECT_THROW(runTask(client.recordings().saveTranscript(QStringLiteral("r1"), segments, 1)), json::EncodeError);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.requests().isEmpty());
    // Nothing was sent, so no failed request may be noted either.
    EXPECT_TRUE(crash->breadcrumbs().isEmpty());
}

TEST_F(EndpointRoadTest, TheExportFailsOnEveryStatusButOkAndReportsEachFailureOnce)
{
    signIn();
    int failed = 0;
    QObject::connect(&client, &APIClient::authenticationFailed, &client, [&failed] { ++failed; });
    fake.on("POST", "/api/auth/refresh").reply(200, kTokens);
    // For the decoding case status is 0 and serves only as the trace label; it is compared only
    // for httpError.
    struct Case {
        FakeResponse reply;
        APIError::Kind kind;
        int status;
    };
    // 201 and 204 count as success elsewhere but are failures here. In the last row the byte C3
    // opens a two-byte UTF-8 sequence whose second byte is missing, so a 200 still fails, this
    // time in decoding. The explicit length 4 covers "caf" and that byte.
    const Case cases[] = {
        { FakeResponse::text(401, "expired"), APIError::Kind::httpError, 401 },
        { FakeResponse::text(204, ""), APIError::Kind::httpError, 204 },
        { FakeResponse::text(201, "made"), APIError::Kind::httpError, 201 },
        { FakeResponse::text(200, QByteArray("caf\xc3", 4)), APIError::Kind::decodingError, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A fresh recorder for each case, so the counts of one below are not raised by the cases
        // before it.
        crash = vell::test::RecordingCrashBackend::install();
        fake.on("GET", "/api/recordings/r1/export").reply(c.reply);
        const auto error = apiErrorOf(
            client.recordings().exportRecording(QStringLiteral("r1"), QStringLiteral("srt"), std::nullopt));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        // The two kinds are reported in different ways: a bad status leaves a breadcrumb, while
        // text that does not decode is captured as an error. Both must name the format.
        if (c.kind == APIError::Kind::httpError) {
            EXPECT_EQ(error->statusCode(), c.status);
            EXPECT_EQ(error->message(), QStringLiteral("Export failed"));
            // Reported as a failed request: one breadcrumb naming the format,
            // and none of the send step's own.
            const auto crumbs = crash->breadcrumbs(QStringLiteral("api"));
            ASSERT_EQ(crumbs.size(), 1);
            EXPECT_EQ(crumbs[0].message, QStringLiteral("request failed"));
            EXPECT_EQ(crumbs[0].data->value(QStringLiteral("format")).toString(), QStringLiteral("srt"));
        } else {
            EXPECT_EQ(error->underlyingDescription(), QStringLiteral("Invalid UTF-8 data"));
            const auto errors = crash->errors();
            ASSERT_EQ(errors.size(), 1);
            EXPECT_EQ(errors[0].scope.extras.value(QStringLiteral("format")).toString(), QStringLiteral("srt"));
        }
    }
    // The fake lives through the whole loop, so this covers the 401 case, the one that would have
    // led to a refresh on another road.
    EXPECT_EQ(fake.refreshCount(), 0);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(crash->breadcrumbs(QStringLiteral("auth")).isEmpty());
}
