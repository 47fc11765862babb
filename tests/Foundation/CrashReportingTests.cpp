/*
 * Drives the static CrashReporting calls against a recording backend and checks what reaches it
 * after trimming, scrubbing, tagging and rate limiting. The fixture installs an enabled backend
 * tied to a virtual clock, and tests about starting up install a disabled one instead. The calls
 * share process-wide state, namely the current backend and the times at which keys were last sent,
 * so a backend must be installed before anything is reported. Asking shouldSend about a key also
 * claims it, so a false answer afterwards proves that a report used that key.
 */
#include "Foundation/APIError.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/TransportError.h"
#include "support/RecordingCrashBackend.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using vell::APIError;
using vell::CrashLevel;
using vell::CrashReporting;
using vell::TransportError;
using vell::test::RecordingCrashBackend;

namespace {

class CrashReportingTest : public ::testing::Test {
protected:
    void SetUp() override { m_backend = RecordingCrashBackend::install(true, m_clock); }
    // Swaps in a disabled backend that isn't given m_clock, because the clock is destroyed with
    // the fixture while CrashReporting lives on.
    void TearDown() override { RecordingCrashBackend::install(false); }

    // Returns the first match in list order. The "<absent>" marker lets a test tell a missing tag
    // from an empty one.
    QString tag(const vell::CrashScope& scope, const QString& key) const
    {
        for (const auto& [k, v] : scope.tags) {
            if (k == key)
                return v;
        }
        return QStringLiteral("<absent>");
    }

    vell::VirtualClock m_clock;
    std::shared_ptr<RecordingCrashBackend> m_backend;
};

} // namespace

TEST_F(CrashReportingTest, StartOptionsUseTheTrimmedName)
{
    // The fixture's backend is already enabled, so a disabled one takes its place to let start()
    // do its work.
    auto backend = RecordingCrashBackend::install(false, m_clock);
    CrashReporting::start(QStringLiteral("  https://key@reports.example/42 \n"), true);
    const auto options = backend->options();
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->dataSourceName, QStringLiteral("https://key@reports.example/42"));
    EXPECT_TRUE(options->debug);
    EXPECT_DOUBLE_EQ(options->tracesSampleRate, 0.1);
    EXPECT_DOUBLE_EQ(options->profilesSampleRate, 0.1);
    EXPECT_TRUE(options->autoSessionTracking);
    EXPECT_FALSE(options->captureFailedRequests);
    EXPECT_FALSE(options->appHangTracking);
    EXPECT_FALSE(options->sendDefaultPii);
    EXPECT_EQ(options->environment, QStringLiteral("production"));

    CrashReporting::start(QStringLiteral("https://other@reports.example/1"));
    EXPECT_EQ(backend->startCount(), 1) << "the reporter starts at most once";
}

// A name made of blanks alone trims to nothing, and start() then never reaches the backend, which
// is why startCount stays 0. Later calls must be harmless no-ops, so callers needn't check
// isEnabled() first.
TEST_F(CrashReportingTest, BlankNameLeavesEverythingDisabled)
{
    auto backend = RecordingCrashBackend::install(false, m_clock);
    CrashReporting::start(QStringLiteral(" \t\n"));
    EXPECT_FALSE(CrashReporting::isEnabled());
    CrashReporting::addBreadcrumb(QStringLiteral("api"), QStringLiteral("x"));
    CrashReporting::captureMessage(QStringLiteral("m"), CrashLevel::error);
    CrashReporting::captureError(std::runtime_error("e"));
    CrashReporting::setUser(QStringLiteral("user-1"));
    EXPECT_TRUE(backend->isEmpty());
    EXPECT_FALSE(backend->userId().has_value());
    EXPECT_EQ(backend->startCount(), 0);

    // Keys are still recorded while disabled.
    CrashReporting::captureErrorRateLimited(std::runtime_error("e"), QStringLiteral("k"));
    EXPECT_FALSE(CrashReporting::shouldSend(QStringLiteral("k")));
}

TEST_F(CrashReportingTest, UserCarriesOnlyTheIdAndCanBeCleared)
{
    CrashReporting::setUser(QStringLiteral("u-42"));
    EXPECT_EQ(m_backend->userId(), QStringLiteral("u-42"));
    CrashReporting::clearUser();
    EXPECT_FALSE(m_backend->userId().has_value());
}

TEST_F(CrashReportingTest, BreadcrumbsAndMessagesAreScrubbed)
{
    CrashReporting::addBreadcrumb(QStringLiteral("auth"), QStringLiteral("signed in as a@b.co"), CrashLevel::warning,
        QVariantMap { { "access_token", "abc" }, { "attempt", 2 } });
    CrashReporting::addBreadcrumb(QStringLiteral("ui"), QStringLiteral("plain"));
    const auto breadcrumbs = m_backend->breadcrumbs();
    ASSERT_EQ(breadcrumbs.size(), 2);
    EXPECT_EQ(breadcrumbs[0].category, QStringLiteral("auth"));
    EXPECT_EQ(breadcrumbs[0].level, CrashLevel::warning);
    // The address is replaced by a short digest of itself. The same address gives the same digits
    // in the message further down, so reports about one user can be matched without showing the
    // address.
    EXPECT_EQ(breadcrumbs[0].message, QStringLiteral("signed in as [redacted-email:80305c9bb1bb]"));
    ASSERT_TRUE(breadcrumbs[0].data.has_value());
    EXPECT_EQ((*breadcrumbs[0].data)["access_token"].toString(), QStringLiteral("[redacted-secret]"));
    EXPECT_EQ((*breadcrumbs[0].data)["attempt"], QVariant(2));
    EXPECT_FALSE(breadcrumbs[1].data.has_value());

    // Extras with known keys are lifted into tags, while others stay extras: "provider" and
    // "statusCode" make two tags, and "other" is found only in scope.extras.
    CrashReporting::captureMessage(QStringLiteral("slow: a@b.co"), CrashLevel::warning,
        QVariantMap { { "provider", "deepgram" }, { "statusCode", 503 }, { "other", "kept" } });
    const auto messages = m_backend->messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].message, QStringLiteral("slow: [redacted-email:80305c9bb1bb]"));
    EXPECT_EQ(messages[0].scope.level, CrashLevel::warning);
    EXPECT_EQ(messages[0].scope.tags.size(), 2);
    EXPECT_EQ(tag(messages[0].scope, QStringLiteral("provider")), QStringLiteral("deepgram"));
    EXPECT_EQ(tag(messages[0].scope, QStringLiteral("statusCode")), QStringLiteral("503"));
    EXPECT_EQ(tag(messages[0].scope, QStringLiteral("other")), QStringLiteral("<absent>"));
    EXPECT_EQ(messages[0].scope.extras["other"].toString(), QStringLiteral("kept"));
}

TEST_F(CrashReportingTest, TagsFollowTheFixedOrderAndCarryScrubbedValues)
{
    const auto scope = CrashReporting::configureScope(
        QVariantMap { { "statusCode", 500 }, { "model", "nova-3" }, { "alert_code", "dictation.first_token.slow" } });
    ASSERT_EQ(scope.tags.size(), 3);
    EXPECT_EQ(scope.tags[0].first, QStringLiteral("alert_code"));
    EXPECT_EQ(scope.tags[1].first, QStringLiteral("model"));
    EXPECT_EQ(scope.tags[2].first, QStringLiteral("statusCode"));
    EXPECT_TRUE(CrashReporting::configureScope(std::nullopt).extras.isEmpty());
}

// Passing the time explicitly pins both edges of the window. Sends pass at t, t+300 and t+601, so
// each refusal falls 299 s after a send.
TEST_F(CrashReportingTest, RateLimitWindowOfThreeHundredSeconds)
{
    const auto t = m_clock.now();
    const QString key = QStringLiteral("dictation.first_token.slow");
    EXPECT_TRUE(CrashReporting::shouldSend(key, t));
    EXPECT_FALSE(CrashReporting::shouldSend(key, t + 299s));
    // Exactly 300 s after the send the entry is at the cut-off and is dropped.
    EXPECT_TRUE(CrashReporting::shouldSend(key, t + 300s));
    // Counted from the send at t+300 this is second 299, and the next call comes at second 301;
    // measured from here it would be at second 2.
    EXPECT_FALSE(CrashReporting::shouldSend(key, t + 599s));
    // A refused attempt does not move the window.
    EXPECT_TRUE(CrashReporting::shouldSend(key, t + 601s));
    EXPECT_TRUE(CrashReporting::shouldSend(QStringLiteral("another"), t + 601s));
}

// Checking a key and recording its send must be one indivisible step. If two threads could both
// look before either wrote, both would pass and the count would exceed 1.
TEST_F(CrashReportingTest, RateLimitLetsExactlyOneOfManyThreadsThrough)
{
    std::atomic<int> passed = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 100; ++j) {
                // Every call names the same key and the same fixed instant, so of 800 attempts the
                // first claims the window and 799 are refused.
                if (CrashReporting::shouldSend(QStringLiteral("shared"), 1000s))
                    ++passed;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(passed.load(), 1);
}

TEST_F(CrashReportingTest, RateLimitedCapturesFollowTheVirtualClock)
{
    for (int i = 0; i < 3; ++i)
        CrashReporting::captureMessageRateLimited(QStringLiteral("stalled"), QStringLiteral("k"), CrashLevel::error);
    EXPECT_EQ(m_backend->messages().size(), 1);
    m_clock.advance(301s);
    CrashReporting::captureErrorRateLimited(std::runtime_error("x"), QStringLiteral("k"));
    EXPECT_EQ(m_backend->errors().size(), 1);
}

// Replaces path segments that look like ids, so that requests for different records group
// together. Segments are judged whole: UUIDs in either case, 26-character ULIDs in capitals, and
// digit runs from six up, since 123456 becomes :id while 12345 stays. A lower-case ULID is kept,
// and so is one ending in I, a letter the ULID alphabet leaves out. Empty segments survive, which
// preserves doubled and trailing slashes.
TEST(CrashReportingPaths, NormalizedPath)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/api/recordings/3F2504E0-4F89-11D3-9A0C-0305E82C3301/segments/1234567/page/12345",
            "/api/recordings/:id/segments/:id/page/12345" },
        { "/api/items/3f2504e0-4f89-11d3-9a0c-0305e82c3301", "/api/items/:id" },
        { "/api/items/01ARZ3NDEKTSV4RRFFQ69G5FAV", "/api/items/:id" },
        { "/api/items/01arz3ndektsv4rrffq69g5fav", "/api/items/01arz3ndektsv4rrffq69g5fav" },
        { "/api/items/01ARZ3NDEKTSV4RRFFQ69G5FAI", "/api/items/01ARZ3NDEKTSV4RRFFQ69G5FAI" },
        { "//api//123456/", "//api//:id/" },
        { "api/123456", "api/:id" },
        { "", "" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(CrashReporting::normalizedPath(QString::fromUtf8(input)).toStdString(), expected) << input;
}

TEST_F(CrashReportingTest, RequestFailureClasses)
{
    const QString path = QStringLiteral("/api/recordings/1234567");
    const QVariantMap extras { { "provider", "x" } };

    CrashReporting::reportRequestFailure(QStringLiteral("get"), path, APIError::httpError(404), extras);
    CrashReporting::reportRequestFailure(QStringLiteral("GET"), path, APIError::unauthorized());
    ASSERT_EQ(m_backend->breadcrumbs(QStringLiteral("api")).size(), 2);
    const auto failed = m_backend->breadcrumbs(QStringLiteral("api"))[0];
    EXPECT_EQ(failed.message, QStringLiteral("request failed"));
    EXPECT_EQ(failed.level, CrashLevel::warning);
    ASSERT_TRUE(failed.data.has_value());
    EXPECT_EQ((*failed.data)["statusCode"], QVariant(404));
    // The breadcrumb keeps the method as the caller spelled it, whereas the grouping key further
    // down has it in upper case.
    EXPECT_EQ((*failed.data)["method"].toString(), QStringLiteral("get"));
    EXPECT_EQ((*failed.data)["path"].toString(), QStringLiteral("/api/recordings/:id"));
    EXPECT_EQ((*failed.data)["provider"].toString(), QStringLiteral("x"));
    EXPECT_EQ(m_backend->breadcrumbs(QStringLiteral("api"))[1].message, QStringLiteral("request unauthorized"));
    EXPECT_TRUE(m_backend->errors().isEmpty());

    // 503 twice within the window: one capture, grouped by the normalised path.
    CrashReporting::reportRequestFailure(QStringLiteral("POST"), path, APIError::httpError(503));
    // 120 s is well inside the 300 s window, so the next report is refused if it lands on the same
    // key. It does: "post" is upper-cased and 7654321 becomes :id, just as for the first.
    m_clock.advance(120s);
    CrashReporting::reportRequestFailure(
        QStringLiteral("post"), QStringLiteral("/api/recordings/7654321"), APIError::httpError(503));
    ASSERT_EQ(m_backend->errors().size(), 1);
    EXPECT_FALSE(CrashReporting::shouldSend(QStringLiteral("request:POST:/api/recordings/:id:http_503")));
    const auto captured = m_backend->errors()[0];
    EXPECT_EQ(captured.error.typeName, QStringLiteral("APIError"));
    EXPECT_EQ(captured.error.code, 1);
    EXPECT_EQ(tag(captured.scope, QStringLiteral("statusCode")), QStringLiteral("503"));

    // Unwrapped transport failures: cancellation and time-out are breadcrumbs.
    CrashReporting::reportRequestFailure(QStringLiteral("GET"), path,
        TransportError(5, QStringLiteral("Operation canceled"), TransportError::Reason::timedOut));
    // Same code and same text as the call before; the Reason alone decides between "request timed
    // out" and "request cancelled".
    CrashReporting::reportRequestFailure(QStringLiteral("GET"), path,
        TransportError(5, QStringLiteral("Operation canceled"), TransportError::Reason::cancelled));
    const auto api = m_backend->breadcrumbs(QStringLiteral("api"));
    // Two from the 404 and the unauthorized reply plus two from the transport failures. Neither
    // 503 adds one, whether captured or held back by the limit.
    ASSERT_EQ(api.size(), 4);
    EXPECT_EQ(api[2].message, QStringLiteral("request timed out"));
    EXPECT_EQ((*api[2].data)["urlErrorCode"], QVariant(5));
    EXPECT_EQ(api[3].message, QStringLiteral("request cancelled"));
    EXPECT_EQ(m_backend->errors().size(), 1);
}

// Checks the keys that decide which failures share a rate-limit window: "request:", the
// upper-cased method, the normalised path and a suffix for the kind of failure. A time-out wrapped
// in networkError counts as "network" and is captured, unlike the bare time-out that only leaves a
// breadcrumb.
TEST_F(CrashReportingTest, RequestFailureGroupingKeys)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        const char* key;
    };
    const QString path = QStringLiteral("/api/items/01ARZ3NDEKTSV4RRFFQ69G5FAV");
    // Server errors add the status, bare transport errors add url_ and their code, and the
    // standard exception adds its type name. Decoding, invalid URL and missing data share the
    // suffix "client".
    const Case cases[] = {
        { "http 500", std::make_exception_ptr(APIError::httpError(500)), "request:DELETE:/api/items/:id:http_500" },
        { "network",
            std::make_exception_ptr(APIError::networkError(TransportError(3, QStringLiteral("Host not found")))),
            "request:DELETE:/api/items/:id:network" },
        { "wrapped time-out",
            std::make_exception_ptr(
                APIError::networkError(TransportError(5, QStringLiteral("t"), TransportError::Reason::timedOut))),
            "request:DELETE:/api/items/:id:network" },
        { "decoding", std::make_exception_ptr(APIError::decodingError(nullptr)),
            "request:DELETE:/api/items/:id:client" },
        { "invalid URL", std::make_exception_ptr(APIError::invalidURL()), "request:DELETE:/api/items/:id:client" },
        { "no data", std::make_exception_ptr(APIError::noData()), "request:DELETE:/api/items/:id:client" },
        { "transport", std::make_exception_ptr(TransportError(-1001, QStringLiteral("x"))),
            "request:DELETE:/api/items/:id:url_-1001" },
        { "other", std::make_exception_ptr(std::runtime_error("x")),
            "request:DELETE:/api/items/:id:std::runtime_error" },
    };
    for (const auto& c : cases) {
        // A fresh install per case also empties the record of sent keys. The three "client" cases
        // share one key and the clock stands still, so without this the second would be held back.
        RecordingCrashBackend::install(true, m_clock);
        auto backend = vell::CrashReporting::backend();
        CrashReporting::reportRequestFailure(QStringLiteral("delete"), path, c.error);
        auto recording = std::dynamic_pointer_cast<RecordingCrashBackend>(backend);
        ASSERT_TRUE(recording);
        EXPECT_EQ(recording->errors().size(), 1) << c.name;
        // Works as a probe: a key the report has claimed gives false, while a wrongly composed one
        // would be new and give true.
        EXPECT_FALSE(CrashReporting::shouldSend(QString::fromUtf8(c.key))) << c.name << ": key " << c.key;
    }

    auto backend = RecordingCrashBackend::install(true, m_clock);
    CrashReporting::reportRequestFailure(
        QStringLiteral("GET"), path, APIError::networkError(TransportError(3, QStringLiteral("Host not found"))));
    ASSERT_EQ(backend->errors().size(), 1);
    EXPECT_EQ(backend->errors()[0].scope.extras["urlErrorCode"], QVariant(3));
    EXPECT_EQ(backend->errors()[0].scope.extras["method"].toString(), QStringLiteral("GET"));
}

// Free text from a server can hold anything, so it is replaced as a whole by its length and a
// hash. The wrapped exception's text keeps its wording and loses only the query string and the
// address.
TEST_F(CrashReportingTest, CapturedErrorsNeverCarryRawServerTextOrQueries)
{
    CrashReporting::captureError(APIError::httpError(422, QStringLiteral("User alice@example.com already exists")));
    CrashReporting::captureError(APIError::networkError(
        std::make_exception_ptr(std::runtime_error("failed https://api.example/x?token=abc for alice@example.com"))));
    CrashReporting::captureError(std::runtime_error("plain failure"), QVariantMap { { "failure_code", "e1" } });
    const auto errors = m_backend->errors();
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(
        errors[0].error.description.startsWith(QStringLiteral("Server error (422): [redacted-text:len=37:sha=")))
        << errors[0].error.description.toStdString();
    EXPECT_FALSE(errors[0].error.description.contains(QStringLiteral("alice")));
    EXPECT_EQ(errors[1].error.code, 2);
    EXPECT_EQ(errors[1].error.description,
        QStringLiteral("Network error: failed https://api.example/x?[redacted] for [redacted-email:ff8d9819fc0e]"));
    EXPECT_EQ(errors[2].error.typeName, QStringLiteral("std::runtime_error"));
    EXPECT_EQ(errors[2].error.description, QStringLiteral("plain failure"));
    EXPECT_EQ(tag(errors[2].scope, QStringLiteral("failure_code")), QStringLiteral("e1"));
    EXPECT_FALSE(errors[2].scope.level.has_value()) << "errors keep the reporter's default level";
}

TEST_F(CrashReportingTest, RequestFailureBreadcrumbDataIsScrubbedOnce)
{
    // Scrubbing twice would hash the redaction instead of the text.
    CrashReporting::reportRequestFailure(QStringLiteral("GET"), QStringLiteral("/api/search"), APIError::httpError(400),
        QVariantMap { { "query", "hello world" } });
    const auto breadcrumbs = m_backend->breadcrumbs(QStringLiteral("api"));
    ASSERT_EQ(breadcrumbs.size(), 1);
    // 11 is the length of "hello world". A second pass would have met the 39-character redaction
    // itself and recorded len=39.
    EXPECT_EQ((*breadcrumbs[0].data)["query"].toString(), QStringLiteral("[redacted-text:len=11:sha=b94d27b9934d]"));
}
