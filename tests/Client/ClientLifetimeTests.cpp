// Requests on the network when their client, or the network session it
// sends on, goes away: each ends as a cancellation, without a report or a
// retry, instead of waiting for ever on a reply that no longer exists.
#include "Client/AccountClient.h"
#include "Client/DictationClient.h"
#include "Client/InboxClient.h"
#include "Client/RecordingsClient.h"
#include "ClientTestSupport.h"
#include "Foundation/TransportError.h"
#include "support/FakeService.h"
#include "support/RecordingCrashBackend.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace vell;
using vell::test::apiErrorOf;
using vell::test::FakeGate;
using vell::test::FakeResponse;
using vell::test::FakeService;
using vell::test::runTask;

namespace {

// Long enough for a request that ends, far short of one that waits for ever.
constexpr int kBoundMs = 3000;

// Gives operations with different result types the one return type that InFlightCase::start needs.
// Only the value is dropped: an exception from the inner task passes through the co_await, so
// apiErrorOf still sees it. The task is taken by value, which keeps it alive in this coroutine's
// frame while it is suspended.
template <class T> QCoro::Task<void> ignoringResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// A request that ended because its client or session went: a cancellation
// carrying a transport error, never a capture for the crash reporter.
void expectClosedClientsEnd(const std::optional<APIError>& error, const vell::test::RecordingCrashBackend& crash)
{
    // An ASSERT in a helper leaves only the helper, so the calling test goes on to its own later
    // checks. It is needed here because the next lines dereference the error.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::networkError);
    ASSERT_NE(error->transportError(), nullptr);
    EXPECT_TRUE(error->isCancellation()) << error->localizedDescription().toStdString();
    EXPECT_TRUE(crash.errors().isEmpty()) << "a closed client's request is not a failure to report";
}

// The temp folder is shared and may hold files from earlier runs, so a caller takes this list
// before and after a request and compares the two instead of expecting it to be empty.
QStringList stagingFiles()
{
    return QDir::temp().entryList({ QStringLiteral("vell-*.multipart") }, QDir::Files);
}

// One way for a request to be stuck. Both members are plain function pointers, so the lambdas in
// the table can capture nothing and get the fake, the gate, the client and the file as arguments.
struct InFlightCase {
    const char* name;
    // Scripts the reply that keeps the request on the network.
    void (*stall)(FakeService&, const std::shared_ptr<FakeGate>&);
    // QCoro tasks start running when they are called, so the request is under way before anyone
    // awaits the returned task. The reply must therefore be scripted by stall first.
    QCoro::Task<void> (*start)(APIClient&, const QString& file);
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InFlightCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const InFlightCase& c, std::ostream* out)
{
    *out << c.name;
}

// The rows that take the gate never get their reply, since no test here opens it.
const InFlightCase kInFlight[] = {
    { "a whole reply whose head never comes",
        [](FakeService& fake, const std::shared_ptr<FakeGate>& gate) {
            fake.on("GET", "/api/auth/me").reply(FakeResponse::json(200, "{}").after(gate));
        },
        [](APIClient& client, const QString&) { return ignoringResult(client.account().getCurrentUser()); } },
    { "a whole reply whose body stops half way",
        [](FakeService& fake, const std::shared_ptr<FakeGate>&) {
            FakeResponse half = FakeResponse::json(200, {});
            // The client gets the head and the six bytes {"id": and then waits, because the second
            // chunk is held back far beyond kBoundMs. This stops the request while it reads the
            // body, not while it waits for the head.
            half.chunks = { { R"({"id":)", 0 }, { R"("u1"})", 600000 } };
            fake.on("GET", "/api/auth/me").reply(half);
        },
        [](APIClient& client, const QString&) { return ignoringResult(client.account().getCurrentUser()); } },
    { "an upload whose answer never comes",
        [](FakeService& fake, const std::shared_ptr<FakeGate>& gate) {
            fake.on("POST", "/api/items/upload").reply(FakeResponse::json(201, "{}").after(gate));
        },
        [](APIClient& client, const QString& file) { return ignoringResult(client.inbox().uploadItem(file)); } },
    { "an event stream whose head never comes",
        [](FakeService& fake, const std::shared_ptr<FakeGate>& gate) {
            // With the head held back the operation's own task stays pending and no stream is
            // handed out yet. A stream that is already open is covered by the last test of this
            // file.
            fake.on("POST", "/api/dictation/cleanup/stream").reply(FakeResponse::eventStream({}).after(gate));
        },
        [](APIClient& client, const QString&) {
            return ignoringResult(client.dictation().streamDictationCleanup(QStringLiteral("x"), {}));
        } },
    { "a transcription session being minted",
        [](FakeService& fake, const std::shared_ptr<FakeGate>& gate) {
            fake.on("POST", "/api/transcription/session").reply(FakeResponse::json(200, "{}").after(gate));
        },
        [](APIClient& client, const QString&) {
            return ignoringResult(client.recordings().createTranscriptionSession(
                QStringLiteral("en"), 1, RealtimeTranscriptionPurpose::dictation));
        } },
};

} // namespace

class RequestInFlightTest : public ::testing::TestWithParam<InFlightCase> {
protected:
    FakeService fake;
    std::shared_ptr<vell::test::RecordingCrashBackend> crash = vell::test::RecordingCrashBackend::install();
    std::shared_ptr<FakeGate> gate = std::make_shared<FakeGate>();
    QTemporaryDir dir;

    // Each call truncates and rewrites the same file, so a test may call it twice. The QFile
    // closes on return, which flushes the text before an upload reads it.
    QString uploadFile()
    {
        const QString path = dir.filePath(QStringLiteral("notes.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("some notes");
        return path;
    }

    // Waits until the request reached the fake and what it answers at once
    // had time to arrive.
    void waitUntilOnTheNetwork()
    {
        ASSERT_TRUE(fake.waitForRequests(1));
        // The predicate never holds, so this is a plain pause. It lets the row with half a body
        // get past its head before the test goes on.
        FakeService::waitUntil([] { return false; }, 100);
    }
};

TEST_P(RequestInFlightTest, EndsAsACancellationWhenItsClientIsDestroyed)
{
    // Taken before the request starts, so that a body staged by this request shows up as a
    // difference at the end.
    const QStringList staged = stagingFiles();
    auto client = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("tok"));
    GetParam().stall(fake, gate);
    auto task = GetParam().start(*client, uploadFile());
    waitUntilOnTheNetwork();
    // The test still owns the task, so the suspended coroutine outlives the client it was called
    // on.
    client.reset();
    expectClosedClientsEnd(apiErrorOf(std::move(task), kBoundMs), *crash);
    EXPECT_EQ(stagingFiles(), staged) << "the staged upload body is removed";
}

TEST_P(RequestInFlightTest, EndsAsACancellationWhenItsSessionIsDestroyed)
{
    // The owner's session, which may go before the client does.
    auto* session = new QNetworkAccessManager;
    APIClient client(fake.baseUrl(), QStringLiteral("tok"), session);
    GetParam().stall(fake, gate);
    auto task = GetParam().start(client, uploadFile());
    waitUntilOnTheNetwork();
    // Replies are children of their QNetworkAccessManager and are deleted with it, so the waiting
    // request cannot count on a finished signal.
    delete session;
    expectClosedClientsEnd(apiErrorOf(std::move(task), kBoundMs), *crash);
    // The client must notice the deletion and give null here, not the old pointer.
    EXPECT_EQ(client.session(), nullptr);
    // Later requests end the same way at once, and none reaches the service.
    expectClosedClientsEnd(apiErrorOf(GetParam().start(client, uploadFile()), kBoundMs), *crash);
    // Still the one stalled request from above.
    EXPECT_EQ(fake.requests().size(), 1);
}

// Runs both tests for each row; the index at the end of a test's name, 0 to 4, is the row's place
// in kInFlight.
INSTANTIATE_TEST_SUITE_P(Roads, RequestInFlightTest, ::testing::ValuesIn(kInFlight));

TEST(RequestCancellation, AMintOfATranscriptionSessionStopsWithItsToken)
{
    FakeService fake;
    auto crash = vell::test::RecordingCrashBackend::install();
    auto gate = std::make_shared<FakeGate>();
    fake.on("POST", "/api/transcription/session").reply(FakeResponse::json(200, "{}").after(gate));
    APIClient client(fake.baseUrl(), QStringLiteral("tok"));
    CancellationSource cancel;
    auto task = client.recordings().createTranscriptionSession(
        QStringLiteral("en"), 1, RealtimeTranscriptionPurpose::dictation, cancel.token());
    // Cancelling only after the request has arrived tests a mint in flight, not one refused before
    // it is sent.
    ASSERT_TRUE(fake.waitForRequests(1));
    cancel.cancel();
    const auto error = apiErrorOf(std::move(task), kBoundMs);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isCancellation());
}

TEST(RequestInFlight, AnOpenStreamEndsWithoutAnErrorWhenItsClientIsDestroyed)
{
    FakeService fake;
    FakeResponse stream = FakeResponse::eventStream({});
    // The first event arrives at once and opens the stream; the second is held back past the
    // bound, so the stream is idle but open when the client goes.
    stream.chunks = { { "event: token\ndata: {\"text\":\"a\"}\n\n", 0 }, { "event: token\ndata: {}\n\n", 600000 } };
    fake.on("POST", "/api/dictation/cleanup/stream").reply(stream);
    auto client = std::make_unique<APIClient>(fake.baseUrl());
    auto events = runTask(client->dictation().streamDictationCleanup(QStringLiteral("x"), {}));
    // Takes a pointer so that the test keeps the stream between its two reads. The lambda captures
    // nothing, so the coroutine does not depend on the closure.
    auto next =
        [](AsyncStream<DictationCleanupStreamEvent>* from) -> QCoro::Task<std::optional<DictationCleanupStreamEvent>> {
        co_return co_await from->next();
    };
    const auto first = runTask(next(&events), kBoundMs);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, DictationCleanupStreamEvent(DictationCleanupStreamEvent::Token { "a" }));
    client.reset();
    // runTask rethrows, so a stream that ended by throwing would fail here too; only an empty
    // optional passes.
    EXPECT_FALSE(runTask(next(&events), kBoundMs).has_value()) << "a cancellation ends the stream, with no error event";
}
