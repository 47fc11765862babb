/*
 * Checks the HTTP client at the level of bytes and headers: how it builds requests, maps replies
 * to values or errors, refreshes expired tokens and records what it did. Requests are coroutine
 * tasks, run to their end by runTask, or by apiErrorOf when a failure is expected. The fixture
 * joins a fake service, a recording crash backend and one client, and the tests compare what these
 * three saw. The refresh tests need a fixed order of events, so they hold the refresh reply behind
 * a gate until the client has reached the wanted state.
 */
#include "Client/APIClientCalls.h"
#include "Client/MessageResponse.h"
#include "Client/PathSegment.h"
#include "Client/RecordingsClient.h"
#include "ClientTestSupport.h"
#include "Foundation/HTTPStatusText.h"
#include "Foundation/Json/JsonEncodeError.h"
#include "Foundation/Reporting/Log.h"
#include "Foundation/TransportError.h"
#include "support/FakeService.h"
#include "support/LogCapture.h"
#include "support/RecordingCrashBackend.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vell;
using vell::test::apiErrorOf;
using vell::test::FakeResponse;
using vell::test::FakeService;
using vell::test::RecordedRequest;
using vell::test::runTask;

namespace {

// A small request body for these tests. Its optional number can also hold NaN, which JSON cannot
// express, and that makes it useful for provoking an encoding error.
struct Note {
    std::string text;
    std::optional<double> weight;
    // The order here is the order in the encoded text: "text" is written before "weight", and the
    // tests compare bodies as exact strings.
    static auto jsonFields()
    {
        return std::tuple { json::required("text", &Note::text), json::optional("weight", &Note::weight) };
    }
};

constexpr const char* kTokens = R"({"access_token":"new-access","refresh_token":"new-refresh","token_type":"bearer"})";

class APIClientTest : public ::testing::Test {
protected:
    // Members are built in this order, so the service has its address and the crash recorder is
    // installed before the client is created.
    FakeService fake;
    std::shared_ptr<vell::test::RecordingCrashBackend> crash = vell::test::RecordingCrashBackend::install();
    APIClient client { fake.baseUrl() };

    // Returns the messages of one category in recorded order, so tests can compare a whole
    // sequence as well as count repeats.
    QList<QString> breadcrumbMessages(const QString& category) const
    {
        QList<QString> messages;
        for (const auto& crumb : crash->breadcrumbs(category))
            messages.append(crumb.message);
        return messages;
    }

    // Opens the gate once ten 401 replies have reached the client: each one
    // records "token refresh triggered" just before it joins the refresh.
    void openWhenTenRefusalsArrived(const std::shared_ptr<vell::test::FakeGate>& gate)
    {
        // The service owns the timer, so an unfinished poll ends with the fixture. Polling runs on
        // the event loop, which lets it go on while the requests are being awaited.
        auto* poll = new QTimer(&fake);
        QObject::connect(poll, &QTimer::timeout, poll, [this, gate, poll] {
            // Counts all matching crumbs recorded so far, so an earlier 401 in the same test would
            // open the gate too soon.
            if (breadcrumbMessages(QStringLiteral("auth")).count(QStringLiteral("token refresh triggered")) >= 10) {
                gate->open();
                poll->stop();
            }
        });
        poll->start(2);
    }

    // Sets the tokens on the client only and sends nothing. The "old-" values let a test tell them
    // from the "new-" ones a refresh brings.
    void signIn(const QString& access = QStringLiteral("old-access"))
    {
        client.setAccessToken(access);
        client.setRefreshToken(QStringLiteral("old-refresh"));
    }
};

// Answers 401 unless the request carries the refreshed token.
FakeResponse acceptOnlyNewToken(const RecordedRequest& request)
{
    if (request.header("Authorization") == "Bearer new-access")
        return FakeResponse::json(200, R"({"message":"ok"})");
    return FakeResponse::json(401, R"({"detail":"expired"})");
}

} // namespace

TEST_F(APIClientTest, BuildsHeadersTimeoutsAndQueriesOnEveryMethod)
{
    for (HTTPMethod method :
        { HTTPMethod::GET, HTTPMethod::POST, HTTPMethod::PUT, HTTPMethod::PATCH, HTTPMethod::DELETE }) {
        const BuiltRequest built = client.makeRequest(method, QStringLiteral("/api/folders"));
        EXPECT_EQ(built.method, rawValue(method));
        EXPECT_EQ(built.request.rawHeader("Content-Type"), "application/json") << built.method.constData();
        EXPECT_FALSE(built.request.hasRawHeader("Authorization"));
        // The default limit is 60 seconds, which Qt takes in milliseconds.
        EXPECT_EQ(built.request.transferTimeout(), 60000);
        EXPECT_TRUE(built.body.isEmpty());
    }
    // An empty token still counts as a token and gives a header with nothing after "Bearer "; only
    // a client with no token at all leaves the header out.
    client.setAccessToken(QString());
    EXPECT_EQ(client.makeRequest(HTTPMethod::GET, QStringLiteral("/x")).request.rawHeader("Authorization"), "Bearer ");
    client.setAccessToken(QStringLiteral("abc"));
    APIRequest slowSpec(HTTPMethod::POST, QStringLiteral("/x"));
    // Timeouts are given in seconds, so 120.0 becomes 120000 on the Qt request.
    slowSpec.body(Note { "hi", 2.0 }).timeout(120.0);
    const BuiltRequest slow = client.makeRequest(slowSpec);
    EXPECT_EQ(slow.request.rawHeader("Authorization"), "Bearer abc");
    EXPECT_EQ(slow.request.transferTimeout(), 120000);
    EXPECT_EQ(slow.body, R"({"text":"hi","weight":2.0})");

    APIRequest querySpec(HTTPMethod::GET, QStringLiteral("/api/search"));
    // A literal plus must become %2B because many servers read a bare "+" in a query as a space,
    // and the ampersand must become %26 or it would start a new parameter. A parameter without a
    // value keeps only its name, with no "=".
    querySpec.query({ { "q", QStringLiteral("a+b c&d") }, { "flag", std::nullopt }, { "n", QStringLiteral("1") } });
    const BuiltRequest queried = client.makeRequest(querySpec);
    EXPECT_EQ(queried.request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority),
        "/api/search?q=a%2Bb%20c%26d&flag&n=1");
}

TEST_F(APIClientTest, KeepsTheBasePathAndEncodesPathText)
{
    // The base path ends in a slash and the request path begins with one; the target below shows
    // they are joined with a single slash.
    APIClient prefixed(fake.baseUrl(QStringLiteral("/v1/")));
    // The route is registered with the plain space, while the recorded target shows the encoded
    // form that was really sent.
    fake.on("GET", "/v1/api/items/a b").reply(200, R"({"message":"ok"})");
    const auto reply = runTask(prefixed.request<MessageResponse>(HTTPMethod::GET, QStringLiteral("/api/items/a b")));
    EXPECT_EQ(reply.message, "ok");
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests()[0].target, "/v1/api/items/a%20b");

    // A path can never add a query or a fragment; ids are one segment each.
    const QUrl url = client.makeRequest(HTTPMethod::GET, QStringLiteral("/api/x?y#z")).request.url();
    EXPECT_FALSE(url.hasQuery());
    EXPECT_FALSE(url.hasFragment());
    EXPECT_EQ(pathSegment(QStringLiteral("a/b?c")), QStringLiteral("a%2Fb%3Fc"));
    // With its slash encoded, "../admin" stays one segment, so it cannot climb out of /api/items.
    const QUrl segmented = client.makeRequest(HTTPMethod::GET, "/api/items/" + pathSegment("../admin")).request.url();
    EXPECT_EQ(segmented.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), "/api/items/..%2Fadmin");
    // Percent-encoding leaves dots alone, and URL resolution treats these two segments as "here"
    // and "one level up", so they have to be refused outright.
    for (const char* refused : { ".", ".." }) {
        try {
            pathSegment(QString::fromLatin1(refused));
            ADD_FAILURE() << refused << " was accepted";
        } catch (const APIError& error) {
            EXPECT_EQ(error.kind(), APIError::Kind::invalidURL);
        }
    }
}

TEST_F(APIClientTest, RefusesBadURLsAndBodiesBeforeSending)
{
    vell::test::LogCapture logs;
    // The client can be built with an unusable base URL; the error comes only when a request is
    // made.
    APIClient broken(QUrl(QStringLiteral("not a url")));
    const auto error = apiErrorOf(broken.requestVoid(HTTPMethod::GET, QStringLiteral("/api/x")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::invalidURL);

    // The encoder's own error, unchanged.
    APIRequest unencodable(HTTPMethod::POST, QStringLiteral("/api/x"));
    unencodable.body(Note { "x", std::numeric_limits<double>::quiet_NaN() });
    EXPECT_THROW(runTask(client.requestVoid(std::move(unencodable))), json::EncodeError);
    // Gives a request sent by mistake the chance to go out before the checks for silence below.
    // Neither the log nor the breadcrumbs may mention a request that was never sent.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_TRUE(logs.entries(Log::api()).empty());
    EXPECT_TRUE(crash->breadcrumbs().isEmpty());
}

TEST_F(APIClientTest, LogsAndRecordsEverySend)
{
    vell::test::LogCapture logs;
    fake.on("GET", "/api/ok").reply(FakeResponse::text(204, ""));
    runTask(client.requestVoid(HTTPMethod::GET, QStringLiteral("/api/ok")));
    const auto lines = logs.entries(Log::api());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, QStringLiteral("→ GET /api/ok"));
    EXPECT_EQ(lines[1].message, QStringLiteral("← GET /api/ok (204)"));
    const auto crumbs = crash->breadcrumbs(QStringLiteral("api"));
    // The two log lines share a single breadcrumb. It holds the status code, so it can only be
    // recorded once the reply is known.
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_EQ(crumbs[0].message, QStringLiteral("GET /api/ok"));
    EXPECT_EQ(crumbs[0].data->value(QStringLiteral("statusCode")).toInt(), 204);
}

TEST_F(APIClientTest, MapsRepliesToResultsAndErrors)
{
    fake.on("GET", "/api/empty").reply(FakeResponse::text(200, ""));
    // A status below 400 that is still not a success, to show that the client does not treat it as
    // one.
    fake.on("GET", "/api/not-modified").reply(FakeResponse::text(304, ""));
    fake.on("GET", "/api/list").reply(200, R"({"message":"not a list"})");
    fake.on("GET", "/api/detail").reply(500, R"({"detail":"Folder is locked"})");
    vell::test::LogCapture logs;

    auto decoding = apiErrorOf(client.request<MessageResponse>(HTTPMethod::GET, QStringLiteral("/api/empty")));
    ASSERT_TRUE(decoding);
    EXPECT_EQ(decoding->kind(), APIError::Kind::decodingError);
    // The same empty reply that fails to decode above is fine for callers that expect no value or
    // only raw data.
    runTask(client.requestVoid(HTTPMethod::GET, QStringLiteral("/api/empty")));
    EXPECT_TRUE(runTask(client.requestData(HTTPMethod::GET, QStringLiteral("/api/empty"))).isEmpty());

    // An object where a list is expected: valid JSON of the wrong shape is a decoding error too.
    auto list = apiErrorOf(client.request<std::vector<MessageResponse>>(HTTPMethod::GET, QStringLiteral("/api/list")));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->kind(), APIError::Kind::decodingError);
    // A reply that does not decode is logged as its request only: nothing
    // beyond the request's own two lines, nor reported.
    for (const auto& line : logs.entries(Log::api()))
        EXPECT_TRUE(line.message.startsWith(u"→ ") || line.message.startsWith(u"← ")) << line.message.toStdString();
    // The reply's text must stay out of the log, since a body can hold the user's own content.
    EXPECT_FALSE(logs.contains(u"not a list"));
    EXPECT_TRUE(crash->errors().empty());

    auto notModified = apiErrorOf(client.requestVoid(HTTPMethod::GET, QStringLiteral("/api/not-modified")));
    ASSERT_TRUE(notModified);
    EXPECT_EQ(notModified->kind(), APIError::Kind::httpError);
    EXPECT_EQ(notModified->statusCode(), 304);

    auto detail = apiErrorOf(client.requestVoid(HTTPMethod::GET, QStringLiteral("/api/detail")));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->statusCode(), 500);
    EXPECT_EQ(detail->message(), QStringLiteral("Folder is locked"));
    // The two counts are added so that the test accepts a report made either as an error or as a
    // message.
    EXPECT_GT(crash->errors().size() + crash->messages().size(), 0) << "a 500 is reported";
}

// The table walks down the fallbacks for an error text. A non-empty string in "detail" wins; an
// empty or numeric one falls back to the whole body, trimmed. Bodies that begin as an HTML page or
// are not valid UTF-8 give the status's reason phrase, as do blank ones, except 413 with its size
// message. The match on HTML is case-sensitive, so a lower-case doctype counts as plain text, and
// an unknown status such as 599 ends in "Server Error".
TEST(ServerErrorMessage, TakesDetailThenTextThenSizeThenReasonPhrase)
{
    struct Case {
        QByteArray body;
        int status;
        QString expected;
    };
    const Case cases[] = {
        { R"({"detail":"Name taken"})", 409, QStringLiteral("Name taken") },
        { R"({"detail":""})", 400, QStringLiteral(R"({"detail":""})") },
        { "  {\"detail\": 5}\n", 400, QStringLiteral("{\"detail\": 5}") },
        { "\n  plain failure \r\n", 502, QStringLiteral("plain failure") },
        { "<!DOCTYPE html><html>oops</html>", 500, QStringLiteral("Internal Server Error") },
        { "<html><body>oops</body></html>", 404, QStringLiteral("Not Found") },
        { "<!doctype html>", 500, QStringLiteral("<!doctype html>") },
        { "", 413, QStringLiteral("File too large. Maximum size is 200MB.") },
        { "   \n", 503, QStringLiteral("Service Unavailable") },
        { QByteArray("\xff\xfe", 2), 500, QStringLiteral("Internal Server Error") },
        { "", 599, QStringLiteral("Server Error") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(APIClient::serverErrorMessage(c.body, c.status), c.expected) << c.body.constData();
}

TEST_F(APIClientTest, TenConcurrent401sShareOneRefreshAndRetryOnce)
{
    signIn();
    int announced = 0;
    QObject::connect(
        &client, &APIClient::tokensRefreshed, [&](const QString& access, const std::optional<QString>& refresh) {
            ++announced;
            EXPECT_EQ(access, QStringLiteral("new-access"));
            EXPECT_EQ(refresh, QStringLiteral("new-refresh"));
        });
    int failed = 0;
    QObject::connect(&client, &APIClient::authenticationFailed, [&] { ++failed; });
    auto gate = std::make_shared<vell::test::FakeGate>();
    // The reply waits for the gate; if it came earlier, late refusals might find the refresh
    // already over and start another one.
    fake.on("POST", "/api/auth/refresh").reply(FakeResponse::json(200, kTokens).after(gate));
    fake.on("POST", "/api/notes").handle(acceptOnlyNewToken);
    // The refresh answers only once the client has seen all ten refusals.
    openWhenTenRefusalsArrived(gate);

    // Takes its values as parameters and captures nothing: parameters are copied into the
    // coroutine's frame, while captures would live only as long as the lambda object.
    auto fire = [](APIClient* c, int i) -> QCoro::Task<MessageResponse> {
        APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/notes"));
        spec.body(Note { std::to_string(i), std::nullopt }).timeout(90.0);
        co_return co_await c->request<MessageResponse>(std::move(spec));
    };
    auto all = [&]() -> QCoro::Task<int> {
        // QCoro tasks start running when they are created, so all ten requests are under way
        // before the first one is awaited below.
        std::vector<QCoro::Task<MessageResponse>> tasks;
        for (int i = 0; i < 10; ++i)
            tasks.push_back(fire(&client, i));
        int ok = 0;
        for (auto& task : tasks)
            ok += (co_await std::move(task)).message == "ok";
        co_return ok;
    };
    EXPECT_EQ(runTask(all()), 10);
    EXPECT_EQ(fake.refreshCount(), 1);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(client.currentAccessToken(), QStringLiteral("new-access"));
    EXPECT_EQ(client.currentRefreshToken(), QStringLiteral("new-refresh"));
    const auto refresh = fake.requests("POST", QStringLiteral("/api/auth/refresh"))[0];
    EXPECT_EQ(refresh.body, R"({"refresh_token":"old-refresh"})");
    // The refresh proves itself by the refresh token in its body, so the access token that was
    // just refused is not sent along.
    EXPECT_FALSE(refresh.hasHeader("Authorization"));
    // Each retry repeats its own body and carries only a new token.
    const auto notes = fake.requests("POST", QStringLiteral("/api/notes"));
    // Ten first attempts and ten retries.
    ASSERT_EQ(notes.size(), 20);
    QSet<QByteArray> firstBodies;
    QSet<QByteArray> retryBodies;
    // Sorts the twenty bodies by the token they came with. Ten different bodies on each side, and
    // the same ten, mean that each request was repeated exactly once with its own content.
    for (const auto& note : notes)
        (note.header("Authorization") == "Bearer new-access" ? retryBodies : firstBodies).insert(note.body);
    EXPECT_EQ(firstBodies.size(), 10);
    EXPECT_EQ(firstBodies, retryBodies);
    // Each waiting request records its own crumb, so there are ten although only one refresh was
    // sent.
    EXPECT_EQ(breadcrumbMessages(QStringLiteral("auth")).count(QStringLiteral("token refreshed")), 10);
}

TEST_F(APIClientTest, AFailedRefreshFailsEveryWaiterAndTellsEachOne)
{
    signIn();
    int failed = 0;
    QObject::connect(&client, &APIClient::authenticationFailed, [&] { ++failed; });
    auto gate = std::make_shared<vell::test::FakeGate>();
    // The refresh itself is answered with 401, which must end the attempt and not set off a
    // refresh of its own.
    fake.on("POST", "/api/auth/refresh").reply(FakeResponse::json(401, R"({"detail":"revoked"})").after(gate));
    fake.on("GET", "/api/me").reply(401, "{}");
    openWhenTenRefusalsArrived(gate);
    vell::test::LogCapture logs;
    auto all = [&]() -> QCoro::Task<int> {
        std::vector<QCoro::Task<void>> tasks;
        for (int i = 0; i < 10; ++i)
            tasks.push_back(client.requestVoid(HTTPMethod::GET, QStringLiteral("/api/me")));
        int unauthorized = 0;
        for (auto& task : tasks) {
            // Caught inside the loop so that one failed request does not keep the other nine from
            // being awaited and counted.
            try {
                co_await std::move(task);
            } catch (const APIError& error) {
                unauthorized += error.kind() == APIError::Kind::unauthorized;
            }
        }
        co_return unauthorized;
    };
    EXPECT_EQ(runTask(all()), 10);
    EXPECT_EQ(fake.refreshCount(), 1);
    // The signal is sent once per failed request, not once per refresh, so a listener has to cope
    // with repeats.
    EXPECT_EQ(failed, 10);
    // Tokens are never cleared by the client itself.
    EXPECT_EQ(client.currentAccessToken(), QStringLiteral("old-access"));
    EXPECT_EQ(client.currentRefreshToken(), QStringLiteral("old-refresh"));
    EXPECT_EQ(breadcrumbMessages(QStringLiteral("auth")).count(QStringLiteral("auth failed")), 10);
    // The refresh and the failed reaction write no line of their own: each
    // request logs its "→" and "←" and nothing else.
    const auto lines = logs.entries(Log::api());
    // Ten requests with two lines each make 20, which leaves no room for a line from the refresh.
    EXPECT_EQ(lines.size(), 20u);
    for (const auto& line : lines)
        EXPECT_TRUE(line.message == u"→ GET /api/me" || line.message == u"← GET /api/me (401)")
            << line.message.toStdString();
}

TEST_F(APIClientTest, ExemptPathsAndMissingRefreshTokenNeverRefresh)
{
    signIn();
    int failed = 0;
    QObject::connect(&client, &APIClient::authenticationFailed, [&] { ++failed; });
    // At login a 401 means a wrong password, not an expired token. No refresh is tried even though
    // a refresh token is at hand, and authenticationFailed stays silent.
    fake.on("POST", "/api/auth/login").reply(401, R"({"detail":"bad password"})");
    auto login = apiErrorOf(client.requestVoid(HTTPMethod::POST, QStringLiteral("/api/auth/login")));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->kind(), APIError::Kind::unauthorized);
    EXPECT_EQ(fake.refreshCount(), 0);
    EXPECT_EQ(failed, 0);
    // The "triggered" crumb is written before the path is found to be exempt, so it does not prove
    // that a refresh was sent.
    EXPECT_EQ(breadcrumbMessages(QStringLiteral("auth")),
        (QList<QString> { QStringLiteral("token refresh triggered"), QStringLiteral("auth failed") }));

    // Now the path would allow a refresh but there is no token for it. The request fails without
    // contacting the refresh route, and this time the signal is sent.
    client.setRefreshToken(std::nullopt);
    fake.on("GET", "/api/me").reply(401, "{}");
    auto me = apiErrorOf(client.requestVoid(HTTPMethod::GET, QStringLiteral("/api/me")));
    ASSERT_TRUE(me);
    EXPECT_EQ(me->kind(), APIError::Kind::unauthorized);
    EXPECT_EQ(fake.refreshCount(), 0);
    EXPECT_EQ(failed, 1);
}

TEST_F(APIClientTest, ASecond401EndsInUnauthorizedAfterTwoAttempts)
{
    signIn();
    int failed = 0;
    QObject::connect(&client, &APIClient::authenticationFailed, [&] { ++failed; });
    // The refresh works but the path goes on refusing, so only a limit on retries can end this.
    // Expected are the first attempt, one refresh and one retry.
    fake.on("POST", "/api/auth/refresh").reply(200, kTokens);
    fake.on("GET", "/api/me").reply(401, "{}");
    auto error = apiErrorOf(client.requestVoid(HTTPMethod::GET, QStringLiteral("/api/me")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::unauthorized);
    EXPECT_EQ(fake.requests("GET", QStringLiteral("/api/me")).size(), 2);
    EXPECT_EQ(fake.refreshCount(), 1);
    EXPECT_EQ(failed, 1);
    // This has a crumb of its own, which tells a refused new token from a refresh that failed.
    EXPECT_TRUE(breadcrumbMessages(QStringLiteral("auth")).contains(QStringLiteral("auth failed after refresh")));
}

TEST_F(APIClientTest, ARefreshWithoutRefreshTokenKeepsTheOldOneAndStillRetries)
{
    client.setRefreshToken(QStringLiteral("old-refresh")); // no access token: the first attempt has no header
    int announced = 0;
    QObject::connect(&client, &APIClient::tokensRefreshed, [&] { ++announced; });
    // The reply leaves out refresh_token, so the client has to keep the one it holds or it could
    // not refresh again.
    fake.on("POST", "/api/auth/refresh").reply(200, R"({"access_token":"new-access","token_type":"bearer"})");
    fake.on("GET", "/api/me").handle(acceptOnlyNewToken);
    EXPECT_EQ(runTask(client.request<MessageResponse>(HTTPMethod::GET, QStringLiteral("/api/me"))).message, "ok");
    // The signal is not sent for this reply, although the new access token is already in use on
    // the retry.
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(client.currentRefreshToken(), QStringLiteral("old-refresh"));
    const auto attempts = fake.requests("GET", QStringLiteral("/api/me"));
    ASSERT_EQ(attempts.size(), 2);
    EXPECT_FALSE(attempts[0].hasHeader("Authorization"));
    EXPECT_EQ(attempts[1].header("Authorization"), "Bearer new-access");
}

TEST_F(APIClientTest, ARefreshThatEndsAfterSignOutOrNewTokensChangesNothing)
{
    // Both passes start from the old tokens and differ only in what replaces them while the
    // refresh is held back.
    for (const bool signInAgain : { false, true }) {
        SCOPED_TRACE(signInAgain ? "new sign-in" : "sign-out");
        signIn();
        int announced = 0;
        QObject::connect(&client, &APIClient::tokensRefreshed, [&] { ++announced; });
        auto gate = std::make_shared<vell::test::FakeGate>();
        fake.on("POST", "/api/auth/refresh").handle([gate](const RecordedRequest&) {
            return FakeResponse::json(200, kTokens).after(gate);
        });
        auto task = client.autoRefresh();
        ASSERT_TRUE(fake.waitUntil([&] { return fake.refreshCount() > 0; }));
        // The tokens change before the gate opens, so the refresh reply arrives for a session that
        // no longer exists.
        client.setAccessToken(signInAgain ? std::optional<QString>(QStringLiteral("fresh")) : std::nullopt);
        client.setRefreshToken(signInAgain ? std::optional<QString>(QStringLiteral("fresh-refresh")) : std::nullopt);
        gate->open();
        if (signInAgain) {
            // After a new sign-in the caller receives that session's token, not the "new-access"
            // from the late reply. After a sign-out there is none to give, so it gets
            // unauthorized.
            EXPECT_EQ(runTask(std::move(task)), QStringLiteral("fresh"));
        } else {
            auto error = apiErrorOf(std::move(task));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), APIError::Kind::unauthorized);
        }
        EXPECT_EQ(announced, 0);
        EXPECT_EQ(
            client.currentAccessToken(), signInAgain ? std::optional<QString>(QStringLiteral("fresh")) : std::nullopt);
    }
}

TEST_F(APIClientTest, TransportFailuresAreReportedAndLogged)
{
    vell::test::LogCapture logs;
    // The connection is dropped partway through a 200 reply, so a good status alone must not count
    // as success.
    fake.on("GET", "/api/drop").reply(FakeResponse::json(200, R"({"message":"cut short"})").dropAfter(4));
    auto dropped = apiErrorOf(client.requestVoid(HTTPMethod::GET, QStringLiteral("/api/drop")));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->kind(), APIError::Kind::networkError);
    EXPECT_TRUE(logs.contains(u"✗ GET /api/drop failed"));
    EXPECT_GT(crash->errors().size() + crash->messages().size(), 0) << "a lost connection is reported";

    // Cleared so that the check below can only match lines from the second request.
    logs.clear();
    // The status code here is not a number, so the reply cannot be read as HTTP.
    fake.on("GET", "/api/garbage").reply(FakeResponse::garbage("HTTP/1.1 abc Broken\r\n\r\n"));
    auto garbage = apiErrorOf(client.requestVoid(HTTPMethod::GET, QStringLiteral("/api/garbage")));
    ASSERT_TRUE(garbage);
    EXPECT_EQ(garbage->kind(), APIError::Kind::networkError);
    // Qt reads a peer that answers without HTTP and closes as a closed
    // connection; either way the caller gets a network error and a log line.
    EXPECT_TRUE(logs.contains(u"✗ GET /api/garbage invalid response") || logs.contains(u"✗ GET /api/garbage failed"))
        << qPrintable(logs.text());
}

TEST_F(APIClientTest, CancellingAbortsTheTransfer)
{
    fake.on("GET", "/api/slow").reply(FakeResponse::json(200, "{}").delay(5000));
    CancellationSource cancel;
    APIRequest slow(HTTPMethod::GET, QStringLiteral("/api/slow"));
    slow.cancellation(cancel.token());
    auto task = client.requestVoid(std::move(slow));
    // Waits until the service has the request, so that the cancel meets a running transfer and not
    // one that has yet to start.
    ASSERT_TRUE(fake.waitForRequests(1));
    cancel.cancel();
    auto error = apiErrorOf(std::move(task));
    ASSERT_TRUE(error);
    // Cancelling shares its kind with real network failures; isCancellation is what tells them
    // apart.
    EXPECT_EQ(error->kind(), APIError::Kind::networkError);
    EXPECT_TRUE(error->isCancellation());
}

TEST_F(APIClientTest, ASignedInRequestIsNeverRedirectedToAnotherOrigin)
{
    // A second service listens at its own address, which makes it another origin for the redirect.
    FakeService other;
    signIn();
    other.on("GET", "/landing").reply(200, R"({"message":"elsewhere"})");
    fake.on("GET", "/api/moved")
        .reply(FakeResponse::json(307, "{}").header("Location", other.baseUrl().toEncoded() + "/landing"));
    fake.on("GET", "/api/local").reply(FakeResponse::json(302, "{}").header("Location", "/api/landing"));
    fake.on("GET", "/api/landing").reply(200, R"({"message":"home"})");

    // Signed in, a redirect to another origin is refused: the 307 stands.
    const auto refused = apiErrorOf(client.request<MessageResponse>(HTTPMethod::GET, QStringLiteral("/api/moved")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->statusCode(), 307);
    // Nothing may reach the other service, since following the redirect could hand it the access
    // token.
    EXPECT_TRUE(other.requests().isEmpty());
    // Without a token it is followed.
    APIClient signedOut(fake.baseUrl());
    EXPECT_EQ(runTask(signedOut.request<MessageResponse>(HTTPMethod::GET, QStringLiteral("/api/moved"))).message,
        "elsewhere");
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_FALSE(other.requests()[0].hasHeader("Authorization"));

    // A relative Location stays on the same origin, so it is followed even when signed in, and the
    // token goes with it.
    EXPECT_EQ(runTask(client.request<MessageResponse>(HTTPMethod::GET, QStringLiteral("/api/local"))).message, "home");
    EXPECT_EQ(fake.requests("GET", QStringLiteral("/api/landing"))[0].header("Authorization"), "Bearer old-access");
}

// The wrapper hides the value's type, so its output must match a direct encoding byte for byte;
// request bodies are compared as exact text.
TEST(AnyEncodable, EncodesExactlyLikeTheWrappedValue)
{
    const Note note { "x", 1.5 };
    EXPECT_EQ(AnyEncodable(note).encode(), json::encode(note));
    EXPECT_EQ(AnyEncodable(MessageResponse { "hi" }).encode(), R"({"message":"hi"})");
}

TEST_F(APIClientTest, TheRecordingSocketAndBackupOperationsSendTheirRequests)
{
    signIn();
    // The fake service matches the decoded path, so an id with a slash is registered as "a/b"
    // although it travels as "a%2Fb".
    fake.on("GET", "/api/recordings/a/b")
        .reply(200, R"({"id":"a/b","type":"meeting","created_at":"2025-01-31T09:30:00Z"})");
    fake.on("POST", "/api/transcription/session")
        .reply(200,
            R"({"provider":"deepgram","token":"tok","expires_in_seconds":60,"sample_rate":16000,)"
            R"("audio_format":"linear16","language":"ru","channels":2,"model":"nova-3"})");
    fake.on("POST", "/api/recordings/r1/transcript")
        .reply(200, R"({"id":"r1","type":"meeting","created_at":"2025-01-31T09:30:00Z"})");

    EXPECT_EQ(runTask(client.recordings().getRecording(QStringLiteral("a/b"))).id, "a/b");
    const auto config = runTask(client.recordings().createTranscriptionSession(
        QStringLiteral("ru"), 2, RealtimeTranscriptionPurpose::dictation));
    EXPECT_EQ(config.channels, 2);
    // The segments differ on purpose: one has no speaker, the other has a speaker, non-ASCII text
    // and a confidence of 0.
    std::vector<LiveTranscriptSegment> segments {
        { "Hello", std::nullopt, true, 0, 1200, 0.9 },
        { "Привет", std::string("1"), false, 1200, 2500, 0 },
    };
    EXPECT_EQ(runTask(client.recordings().saveTranscript(QStringLiteral("r1"), segments, 3)).id, "r1");

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].target, "/api/recordings/a%2Fb");
    EXPECT_TRUE(requests[0].body.isEmpty());
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer old-access");
    EXPECT_EQ(requests[1].body, R"({"language":"ru","channels":2,"purpose":"dictation"})");
    // The missing speaker is left out and not written as null, and the true/false value of a
    // segment is not sent. A confidence of 0 is written as 0.0, and the Cyrillic text goes out
    // unescaped.
    EXPECT_EQ(requests[2].body,
        R"({"segments":[{"text":"Hello","start_ms":0,"end_ms":1200,"confidence":0.9},)"
        R"({"text":"Привет","speaker":"1","start_ms":1200,"end_ms":2500,"confidence":0.0}],"duration_seconds":3})");

    const auto refused = apiErrorOf(client.recordings().getRecording(QStringLiteral("..")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), APIError::Kind::invalidURL);
    // Still three requests: the id ".." is refused while the path is being built, before anything
    // is sent.
    EXPECT_EQ(fake.requests().size(), 3);
}
