#pragma once

// The rows of the endpoint table (EndpointTableTests.cpp): one operation of
// the service's REST interface each, with what the fake service must receive
// and the field of its reply the call hands back. The rows are compiled in a
// few sources of their own: each row's calls are a coroutine of their own.
#include "Client/APIClient.h"
#include "ClientTestSupport.h"
#include "support/FakeService.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace vell::test::endpoint_rows {

// The headers a request carries besides the bearer token.
enum class Content { json, eventStream, multipart, none };

using Operation = std::function<QCoro::Task<QString>(APIClient&)>;

struct Row {
    const char* name; // the operation, as the interface names it
    QByteArray method;
    QByteArray target; // request line target, percent-encoding as sent
    Content content;
    std::optional<QByteArray> body; // exact bytes ("{B}" stands for a multipart boundary); none: no body
    FakeResponse reply;
    Operation call;
    QString expected; // the decoded field the call hands back
};

inline QString text(const std::string& value)
{
    return QString::fromStdString(value);
}
inline QString text(const QString& value)
{
    return value;
}
inline QString text(std::int64_t value)
{
    return QString::number(value);
}
inline QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString text(const QByteArray& value)
{
    return QString::fromUtf8(value);
}

template <class T> struct IsTask : std::false_type {
};
template <class T> struct IsTask<QCoro::Task<T>> : std::true_type {
};

// Runs one operation and turns the field `pick` takes of its result into
// text; a `pick` that is itself a coroutine (streams) is awaited.
template <class Start, class Pick> QCoro::Task<QString> runAndPick(APIClient* client, Start start, Pick pick)
{
    if constexpr (std::is_same_v<decltype(start(*client)), QCoro::Task<void>>) {
        co_await start(*client);
        co_return QString();
    } else {
        auto value = co_await start(*client);
        if constexpr (IsTask<decltype(pick(std::move(value)))>::value)
            co_return co_await pick(std::move(value));
        else
            co_return text(pick(value));
    }
}

template <class Start, class Pick> Operation op(Start start, Pick pick)
{
    return [start, pick](APIClient& client) { return runAndPick(&client, start, pick); };
}

template <class Start> Operation op(Start start)
{
    return op(start, [](auto&&) { return QString(); });
}

inline FakeResponse ok(QByteArray json)
{
    return FakeResponse::json(200, std::move(json));
}

// A reply whose body is not JSON: the operations that ignore the reply
// still succeed.
inline FakeResponse notJson()
{
    return FakeResponse::text(200, "done");
}

inline const QByteArray kTime = "2025-01-31T09:30:00Z";
inline const QByteArray kRecording = R"({"id":"r1","type":"meeting","created_at":"2025-01-31T09:30:00Z"})";
inline const QByteArray kChat = R"({"id":"c1","created_at":"2025-01-31T09:30:00Z","updated_at":"2025-01-31T09:30:00Z")";
inline const QByteArray kAuth = R"({"access_token":"acc","token_type":"bearer"})";
inline const QByteArray kSpace = R"({"id":"s1","owner_user_id":"u1","name":"Team","slug":"team","kind":"team",)"
                                 R"("engine_profile":"default","visibility":"private"})";
inline const QByteArray kPage
    = R"({"id":"pg1","space_id":"s1","title":"Plan","slug":"plan","kind":"note","status":"live",)"
      R"("markdown":"# Plan","frontmatter":{},"version":3,"claims":[]})";
inline const QByteArray kPack = R"({"id":"k1","space_id":"s1","kind":"merge","risk":"low","status":"accepted",)"
                                R"("title":"Pack","summary":"s","proposals":[]})";
inline const QByteArray kProposal
    = R"({"id":"mp1","kind":"fact","risk":"low","block_label":"b","operation":"add",)"
      R"("content":"c","summary":"s","confidence":0.5,"authority":"user","status":"accepted"})";
inline const QByteArray kSummaryAudio
    = R"({"source_kind":"recording","source_id":"r1","status":"ready","stage":"done",)"
      R"("progress_percent":100,"message":"m"})";
inline const QByteArray kGeneration
    = R"({"recording_id":"r1","status":"running","stage":"llm","progress_percent":40,"message":"m"})";
inline const QByteArray kPerson
    = R"({"id":"p1","display_name":"Ann","voiceprint_count":1,"created_at":"2025","updated_at":"2025"})";
inline const QByteArray kItem = R"({"id":"i1","source":"paste","kind":"note","state":"done","status":"ready",)"
                                R"("created_at":"2025-01-31"})";
inline const QByteArray kConnection
    = R"({"id":"m1","server_label":"Docs","server_url":"https://mcp.example","transport":"http",)"
      R"("auth_type":"pat","has_token":true,"privacy_level":"private",)"
      R"("sync_interval_minutes":60,"status":"idle","enabled":true,"created_at":"2025"})";
inline const QByteArray kAgent = R"({"id":"a1","name":"Digest","kind":"digest","trigger_type":"manual","config":{},)"
                                 R"("autonomy":"ask","enabled":true,"created_at":"2025-01-31T09:30:00Z",)"
                                 R"("updated_at":"2025-01-31T09:30:00Z"})";
inline const QByteArray kRun
    = R"({"id":"run1","agent_id":"a1","trigger_key":"k","trigger_kind":"manual","status":"running",)"
      R"("next_step_idx":2,"created_at":"2025-01-31T09:30:00Z","updated_at":"2025-01-31T09:30:00Z"})";
inline const QByteArray kReminder
    = R"({"id":"rm1","text":"Call Ann","due_at":"2025-02-01T08:00:00Z","status":"cancelled",)"
      R"("source":"chat","metadata":{},"created_at":"2025-01-31T09:30:00Z",)"
      R"("updated_at":"2025-01-31T09:30:00Z"})";
inline const QByteArray kComparison = R"({"id":"cmp1","item_ids":["i1","i2"],"status":"ready","created_at":"2025"})";
inline const QByteArray kActionItem = R"({"id":"ai1","task":"Send notes","status":"in_progress"})";
inline const QByteArray kUuidUpper = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
inline const QByteArray kUuidLower = "6f9619ff-8b86-d011-b42d-00c04fc964ff";

inline Uuid sampleUuid()
{
    return *Uuid::parse(kUuidUpper.toStdString());
}

inline QDateTime lateEveningUtc()
{
    // Already the next day in Tokyo.
    return QDateTime(QDate(2025, 1, 31), QTime(23, 30), QTimeZone::utc());
}

std::vector<Row> recordingRows();
std::vector<Row> sessionTranscriptAndDictationRows();
std::vector<Row> chatRows();
std::vector<Row> accountAndSettingsRows();
std::vector<Row> libraryRows();
std::vector<Row> searchAndItemRows();
std::vector<Row> brainRows();
std::vector<Row> dictationDesktopAndAccountLinkRows();
std::vector<Row> agentAndRestRows();

} // namespace vell::test::endpoint_rows
