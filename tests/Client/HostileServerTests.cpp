// The client against a server that misbehaves: replies without end, redirects
// that would carry a body elsewhere, late refusals of a replaced token,
// transfers past their deadline; and what each failure reports.
#include "Client/APIClientCalls.h"
#include "Client/MessageResponse.h"
#include "Client/NetworkTransfer.h"
#include "Client/RecordingsClient.h"
#include "ClientTestSupport.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/Reporting/Log.h"
#include "Foundation/TransportError.h"
#include "support/FakeService.h"
#include "support/LogCapture.h"
#include "support/RecordingCrashBackend.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vell;
using vell::test::apiErrorOf;
using vell::test::FakeResponse;
using vell::test::FakeService;
using vell::test::RecordedRequest;
using vell::test::runTask;

namespace {

// The handlers for the refresh endpoint answer with this, and the request handlers below compare
// the Authorization header with "Bearer new-access" to tell a retry from a first attempt. Changing
// the access token here means changing those comparisons too.
constexpr const char* kTokens = R"({"access_token":"new-access","refresh_token":"new-refresh","token_type":"bearer"})";

// Member order matters: the fake service must exist before the client can take its base URL, and
// the crash backend is installed before the client is built. Destruction runs the other way, so
// the client goes while its server is still there.
class HostileServerTest : public ::testing::Test {
protected:
    FakeService fake;
    std::shared_ptr<vell::test::RecordingCrashBackend> crash = vell::test::RecordingCrashBackend::install();
    APIClient client { fake.baseUrl() };

    void signIn()
    {
        client.setAccessToken(QStringLiteral("old-access"));
        client.setRefreshToken(QStringLiteral("old-refresh"));
    }

    // The extras of the one error captured so far.
    QVariantMap capturedExtras() const
    {
        // The count is checked with EXPECT because ASSERT needs a function returning void. With no
        // captured error the map comes back empty, so the caller's lookups fail as ordinary
        // expectations instead of reading the back of an empty list.
        const auto errors = crash->errors();
        EXPECT_EQ(errors.size(), 1);
        return errors.isEmpty() ? QVariantMap() : errors.back().scope.extras;
    }

    // Builds on a request the client made itself, then swaps in the full URL, so "/unused" never
    // reaches a server. The result goes straight to NetworkTransfer::send, which lets a test see
    // the raw status without the client turning it into an error.
    BuiltRequest postTo(const QUrl& url, const QByteArray& body) const
    {
        BuiltRequest built = client.makeRequest(HTTPMethod::POST, QStringLiteral("/unused"));
        built.request.setUrl(url);
        built.body = body;
        return built;
    }
};

// A reply that has already ended with `error`, as Qt leaves one.
class EndedReply final : public QNetworkReply {
public:
    // Subclassing is needed because setError and setFinished are protected in QNetworkReply. No
    // network access takes part: the reply is complete as soon as the constructor returns.
    explicit EndedReply(NetworkError error)
    {
        setError(error, QStringLiteral("ended"));
        setFinished(true);
        QIODevice::open(QIODevice::ReadOnly);
    }
    void abort() override { }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

} // namespace

TEST_F(HostileServerTest, AReplyPastItsLimitEndsTheTransferAtOnce)
{
    QNetworkAccessManager manager;
    // The limit equals four pieces of 64 KiB, so the fifth of the sixteen pieces is the first to
    // pass it, well before the stall.
    constexpr qsizetype limit = 256 * 1024;
    const QByteArray piece(64 * 1024, 'x');
    // One megabyte, then a stall: only a reader that stops at the limit ever
    // sees this transfer end.
    std::vector<QByteArray> pieces(16, piece);
    FakeResponse endless = FakeResponse::text(200, {}).chunked(pieces, 1);
    endless.chunks.push_back({ "never", 600000 });
    fake.on("GET", "/stalls").reply(endless);
    fake.on("GET", "/small").reply(FakeResponse::text(200, QByteArray(limit, 'y')));

    const auto built = [&](const char* path) { return client.makeRequest(HTTPMethod::GET, QString::fromLatin1(path)); };
    // Nothing cancels this token, so a failure of these transfers can't be put down to a
    // cancellation.
    const CancellationToken never;
    const auto stalled
        = vell::test::failureOf<TransportError>(NetworkTransfer::send(&manager, built("/stalls"), never, limit));
    ASSERT_TRUE(stalled);
    EXPECT_EQ(stalled->networkErrorCode(), NetworkTransfer::kReplyTooLarge);
    EXPECT_EQ(stalled->localizedDescription(), QStringLiteral("The server's reply is larger than 256 KiB."));

    // Exactly the limit is still a reply.
    const auto small = runTask(NetworkTransfer::send(&manager, built("/small"), never, limit));
    // 262144 bytes against a limit of 262144 must pass, which fixes the comparison as "greater
    // than" and not "at least".
    ASSERT_TRUE(small);
    EXPECT_EQ(small->body.size(), limit);

    // A length declared past the limit fails before any of the body is read.
    fake.on("GET", "/api/huge")
        .reply(FakeResponse::garbage("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                     "Content-Length: 200000000\r\n\r\n{\"message\":"));
    vell::test::LogCapture logs;
    const auto huge = apiErrorOf(client.requestVoid(HTTPMethod::GET, QStringLiteral("/api/huge")));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->kind(), APIError::Kind::networkError);
    EXPECT_EQ(huge->networkErrorCode(), NetworkTransfer::kReplyTooLarge);
    EXPECT_TRUE(huge->localizedDescription().contains(QStringLiteral("larger than 128 MiB")))
        << qPrintable(huge->localizedDescription());
    EXPECT_TRUE(logs.contains(u"✗ GET /api/huge failed"));
    // Expecting exactly one captured error here also shows that the stalled transfer above, sent
    // without the client, was not captured: reporting belongs to the layer above NetworkTransfer.
    const auto extras = capturedExtras();
    EXPECT_EQ(extras.value(QStringLiteral("path")), QStringLiteral("/api/huge"));
    EXPECT_EQ(extras.value(QStringLiteral("method")), QStringLiteral("GET"));
    // The field is absent on a first attempt; ARetryCutShortIsReportedAsTheRetry checks the
    // opposite case.
    EXPECT_FALSE(extras.contains(QStringLiteral("retry")));
}

TEST_F(HostileServerTest, ABodyIsNeverRedirectedToAnotherOrigin)
{
    FakeService other;
    signIn();
    // Answering 200 makes a wrongly followed redirect visible twice: as a success where a 3xx is
    // expected, and as a request recorded by the other server.
    other.on("POST", "/steal").reply(200, R"({"message":"stolen"})");
    const QByteArray elsewhere = other.baseUrl().toEncoded() + "/steal";
    // 307 and 308 tell a client to repeat the same method and body at the new address, unlike 303,
    // which turns a POST into a GET. They are therefore the statuses that could carry a refresh
    // token or a note away.
    fake.on("POST", "/api/auth/refresh").reply(FakeResponse::json(307, "{}").header("Location", elsewhere));
    fake.on("POST", "/api/notes").reply(FakeResponse::json(308, "{}").header("Location", elsewhere));
    fake.on("POST", "/api/here").reply(FakeResponse::json(307, "{}").header("Location", "/api/landing"));
    fake.on("POST", "/api/landing").reply(200, R"({"message":"home"})");

    // The refresh token stays home: the redirect is the refresh's answer.
    const auto refresh = apiErrorOf(client.autoRefresh());
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->kind(), APIError::Kind::httpError);
    EXPECT_EQ(refresh->statusCode(), 307);
    // A 3xx is reported as a breadcrumb, with the refresh's own field.
    const auto reported = crash->breadcrumbs(QStringLiteral("api"));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].message, QStringLiteral("request failed"));
    EXPECT_EQ(reported[0].data->value(QStringLiteral("authFlow")), QStringLiteral("refresh"));
    EXPECT_EQ(reported[0].data->value(QStringLiteral("path")), QStringLiteral("/api/auth/refresh"));

    QNetworkAccessManager manager;
    const auto moved
        = runTask(NetworkTransfer::send(&manager, postTo(fake.baseUrl().toString() + "/api/notes", "{\"a\":1}")));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->statusCode, 308);
    // Covers both redirects at once, since the refresh and the note pointed at the same other
    // server.
    EXPECT_TRUE(other.requests().isEmpty());

    // On its own origin a 307 is followed with the same body.
    const auto home
        = runTask(NetworkTransfer::send(&manager, postTo(fake.baseUrl().toString() + "/api/here", "{\"a\":2}")));
    ASSERT_TRUE(home);
    EXPECT_EQ(home->statusCode, 200);
    EXPECT_EQ(fake.requests("POST", QStringLiteral("/api/landing")).at(0).body, "{\"a\":2}");
}

TEST_F(HostileServerTest, RefusalsOfAReplacedTokenAreRetriedWithoutAnotherRefresh)
{
    signIn();
    fake.on("POST", "/api/auth/refresh").reply(200, kTokens);
    // Five refusals of the old token held back until a refresh has ended.
    auto gate = std::make_shared<vell::test::FakeGate>();
    // Captures the shared gate by value, so the handler keeps it alive. A request with the new
    // token is answered at once; one with the old token gets its 401 when the gate opens.
    const auto refuseOld = [gate](const RecordedRequest& request) {
        if (request.header("Authorization") == "Bearer new-access")
            return FakeResponse::json(200, R"({"message":"ok"})");
        return FakeResponse::json(401, R"({"detail":"expired"})").after(gate);
    };
    fake.on("GET", "/api/late").handle(refuseOld);
    // This path isn't gated: its 401 comes straight away and sets off the one refresh while the
    // five late requests are still waiting.
    fake.on("GET", "/api/me").handle([](const RecordedRequest& request) {
        return FakeResponse::json(request.header("Authorization") == "Bearer new-access" ? 200 : 401, "{}");
    });
    int failed = 0;
    QObject::connect(&client, &APIClient::authenticationFailed, [&] { ++failed; });

    // A QCoro task starts running when it is created, so all five requests are under way before
    // any of them is awaited.
    std::vector<QCoro::Task<void>> late;
    for (int i = 0; i < 5; ++i)
        late.push_back(client.requestVoid(HTTPMethod::GET, QStringLiteral("/api/late")));
    // All five must have reached the server with the old token before the refresh starts. One sent
    // later could already carry the new token and would never be refused.
    ASSERT_TRUE(fake.waitForRequests(5));
    runTask(client.requestVoid(HTTPMethod::GET, QStringLiteral("/api/me")));
    ASSERT_EQ(fake.refreshCount(), 1);

    // Opened after the refresh has been counted, so each refusal arrives when the client already
    // holds a newer token than the one refused.
    gate->open();
    for (auto& task : late)
        runTask(std::move(task));
    EXPECT_EQ(fake.refreshCount(), 1) << "the refresh that ended already gave the token";
    EXPECT_EQ(failed, 0);
    // The server records ten requests for this path, five refused and five repeated; the header
    // picks out the repeated ones.
    int retried = 0;
    for (const auto& request : fake.requests("GET", QStringLiteral("/api/late")))
        retried += request.header("Authorization") == "Bearer new-access";
    EXPECT_EQ(retried, 5);
}

TEST_F(HostileServerTest, ARetryCutShortIsReportedAsTheRetry)
{
    signIn();
    fake.on("POST", "/api/auth/refresh").reply(200, kTokens);
    // The first attempt gets a 401, the refresh supplies the new token, and the repeated request
    // then loses its connection partway through the body. The error that surfaces is thus a
    // network error and not the 401.
    fake.on("GET", "/api/me").handle([](const RecordedRequest& request) {
        if (request.header("Authorization") == "Bearer new-access")
            return FakeResponse::json(200, R"({"message":"cut short"})").dropAfter(4);
        return FakeResponse::json(401, "{}");
    });
    const auto error = apiErrorOf(client.requestVoid(HTTPMethod::GET, QStringLiteral("/api/me")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::networkError);
    const auto extras = capturedExtras();
    EXPECT_EQ(extras.value(QStringLiteral("retry")), QVariant(true));
    EXPECT_EQ(extras.value(QStringLiteral("path")), QStringLiteral("/api/me"));
    EXPECT_EQ(extras.value(QStringLiteral("method")), QStringLiteral("GET"));
}

TEST_F(HostileServerTest, ARecordingUploadReportsItsRecording)
{
    // The directory is deleted with this object, so it has to outlive the upload, which is given
    // the file by name.
    QTemporaryDir dir;
    QFile audio(dir.filePath(QStringLiteral("take.wav")));
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write(QByteArray(1000, '\x01'));
    // Closing flushes the buffered bytes, so the upload finds the whole file on disk.
    audio.close();
    fake.on("POST", "/api/recordings/r1/upload").reply(503, R"({"detail":"busy"})");
    const auto error = apiErrorOf(client.recordings().uploadRecordingAudio(QStringLiteral("r1"), audio.fileName()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 503);
    const auto extras = capturedExtras();
    EXPECT_EQ(extras.value(QStringLiteral("recordingId")), QStringLiteral("r1"));
    EXPECT_EQ(extras.value(QStringLiteral("path")), QStringLiteral("/api/recordings/r1/upload"));
}

TEST_F(HostileServerTest, EveryRequestCarriesItsContentTypeOnTheWire)
{
    fake.on("GET", "/api/me").reply(200, R"({"message":"ok"})");
    runTask(client.request<MessageResponse>(HTTPMethod::GET, QStringLiteral("/api/me")));
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests()[0].header("Content-Type"), "application/json");
}

TEST(NetworkTransfer, AnEndedDeadlineIsATimeOutWhicheverWayQtSaysIt)
{
    const auto crash = vell::test::RecordingCrashBackend::install();
    // Qt reports an expired transfer timeout as a cancelled operation, so the error code alone
    // can't tell it from the caller's own cancel; the flag decides. When the flag is set, the
    // cancel wins even over TimeoutError, as the third row shows.
    const struct {
        QNetworkReply::NetworkError error;
        bool cancelledByUs;
        TransportError::Reason reason;
    } table[] = {
        { QNetworkReply::OperationCanceledError, false, TransportError::Reason::timedOut },
        { QNetworkReply::TimeoutError, false, TransportError::Reason::timedOut },
        { QNetworkReply::TimeoutError, true, TransportError::Reason::cancelled },
        { QNetworkReply::RemoteHostClosedError, false, TransportError::Reason::failed },
    };
    for (const auto& row : table) {
        EndedReply reply(row.error);
        // The failure comes back as an exception pointer, so it has to be rethrown to be
        // inspected. An exception of another type would escape the catch and fail the test.
        const auto failure = NetworkTransfer::transportFailure(&reply, row.cancelledByUs);
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const TransportError& error) {
            EXPECT_EQ(error.reason(), row.reason) << row.error << " " << row.cancelledByUs;
            // Qt's own code is kept whatever reason was chosen: the third row reads as cancelled
            // but still carries TimeoutError.
            EXPECT_EQ(error.networkErrorCode(), row.error);
        }
    }

    // The gateway keeps a time-out as a breadcrumb and captures nothing.
    EndedReply reply(QNetworkReply::TimeoutError);
    CrashReporting::reportRequestFailure(
        QStringLiteral("GET"), QStringLiteral("/api/me"), NetworkTransfer::transportFailure(&reply, false));
    ASSERT_EQ(crash->breadcrumbs(QStringLiteral("api")).size(), 1);
    EXPECT_EQ(crash->breadcrumbs(QStringLiteral("api"))[0].message, QStringLiteral("request timed out"));
    EXPECT_TRUE(crash->errors().isEmpty());
}
