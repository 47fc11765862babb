// Every operation of the service's REST interface, one row each, against the
// fake service: what reached it (method, request target byte for byte,
// headers, exact body) and one field of the scripted reply decoded.
#include "Client/APIClient.h"
#include "ClientTestSupport.h"
#include "support/FakeService.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <type_traits>

using namespace vell;
using vell::test::FakeResponse;
using vell::test::FakeService;
using vell::test::fixtureFile;
using vell::test::RecordedRequest;
using vell::test::runTask;

namespace {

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

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}
QString text(const QString& value)
{
    return value;
}
QString text(std::int64_t value)
{
    return QString::number(value);
}
QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString text(const QByteArray& value)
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

FakeResponse ok(QByteArray json)
{
    return FakeResponse::json(200, std::move(json));
}

// A reply whose body is not JSON: the operations that ignore the reply
// still succeed.
FakeResponse notJson()
{
    return FakeResponse::text(200, "done");
}

const QByteArray kTime = "2025-01-31T09:30:00Z";
const QByteArray kRecording = R"({"id":"r1","type":"meeting","created_at":"2025-01-31T09:30:00Z"})";
const QByteArray kChat = R"({"id":"c1","created_at":"2025-01-31T09:30:00Z","updated_at":"2025-01-31T09:30:00Z")";
const QByteArray kAuth = R"({"access_token":"acc","token_type":"bearer"})";
const QByteArray kSpace = R"({"id":"s1","owner_user_id":"u1","name":"Team","slug":"team","kind":"team",)"
                          R"("engine_profile":"default","visibility":"private"})";
const QByteArray kPage = R"({"id":"pg1","space_id":"s1","title":"Plan","slug":"plan","kind":"note","status":"live",)"
                         R"("markdown":"# Plan","frontmatter":{},"version":3,"claims":[]})";
const QByteArray kPack = R"({"id":"k1","space_id":"s1","kind":"merge","risk":"low","status":"accepted",)"
                         R"("title":"Pack","summary":"s","proposals":[]})";
const QByteArray kProposal = R"({"id":"mp1","kind":"fact","risk":"low","block_label":"b","operation":"add",)"
                             R"("content":"c","summary":"s","confidence":0.5,"authority":"user","status":"accepted"})";
const QByteArray kSummaryAudio = R"({"source_kind":"recording","source_id":"r1","status":"ready","stage":"done",)"
                                 R"("progress_percent":100,"message":"m"})";
const QByteArray kGeneration
    = R"({"recording_id":"r1","status":"running","stage":"llm","progress_percent":40,"message":"m"})";
const QByteArray kPerson
    = R"({"id":"p1","display_name":"Ann","voiceprint_count":1,"created_at":"2025","updated_at":"2025"})";
const QByteArray kItem = R"({"id":"i1","source":"paste","kind":"note","state":"done","status":"ready",)"
                         R"("created_at":"2025-01-31"})";
const QByteArray kConnection
    = R"({"id":"m1","server_label":"Docs","server_url":"https://mcp.example","transport":"http",)"
      R"("auth_type":"pat","has_token":true,"privacy_level":"private",)"
      R"("sync_interval_minutes":60,"status":"idle","enabled":true,"created_at":"2025"})";
const QByteArray kAgent = R"({"id":"a1","name":"Digest","kind":"digest","trigger_type":"manual","config":{},)"
                          R"("autonomy":"ask","enabled":true,"created_at":"2025-01-31T09:30:00Z",)"
                          R"("updated_at":"2025-01-31T09:30:00Z"})";
const QByteArray kRun = R"({"id":"run1","agent_id":"a1","trigger_key":"k","trigger_kind":"manual","status":"running",)"
                        R"("next_step_idx":2,"created_at":"2025-01-31T09:30:00Z","updated_at":"2025-01-31T09:30:00Z"})";
const QByteArray kReminder = R"({"id":"rm1","text":"Call Ann","due_at":"2025-02-01T08:00:00Z","status":"cancelled",)"
                             R"("source":"chat","metadata":{},"created_at":"2025-01-31T09:30:00Z",)"
                             R"("updated_at":"2025-01-31T09:30:00Z"})";
const QByteArray kComparison = R"({"id":"cmp1","item_ids":["i1","i2"],"status":"ready","created_at":"2025"})";
const QByteArray kActionItem = R"({"id":"ai1","task":"Send notes","status":"in_progress"})";
const QByteArray kUuidUpper = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
const QByteArray kUuidLower = "6f9619ff-8b86-d011-b42d-00c04fc964ff";

Uuid sampleUuid()
{
    return *Uuid::parse(kUuidUpper.toStdString());
}

QDateTime lateEveningUtc()
{
    // Already the next day in Tokyo.
    return QDateTime(QDate(2025, 1, 31), QTime(23, 30), QTimeZone::utc());
}

std::vector<Row> recordingRows()
{
    return {
        { "listRecordings", "GET", "/api/recordings?skip=0&limit=100&trashed=false", Content::json, std::nullopt,
            ok("[" + kRecording + "]"),
            op([](APIClient& c) { return c.listRecordings(0, 100, std::nullopt, std::nullopt, false); },
                [](const std::vector<Recording>& r) { return r.at(0).id; }),
            "r1" },
        { "listRecordings", "GET", "/api/recordings?skip=20&limit=3&trashed=true&type=note&folder_id=", Content::json,
            std::nullopt, ok("[]"),
            op([](APIClient& c) { return c.listRecordings(20, 3, RecordingType::note, QString(), true); },
                [](const std::vector<Recording>& r) { return std::int64_t(r.size()); }),
            "0" },
        { "createRecording", "POST", "/api/recordings", Content::json,
            R"({"type":"note","language":"en","folder_id":"f1"})", ok(kRecording),
            op(
                [](APIClient& c) {
                    return c.createRecording(
                        std::nullopt, RecordingType::note, QStringLiteral("en"), QStringLiteral("f1"));
                },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "getRecording", "GET", "/api/recordings/a%2Fb", Content::json, std::nullopt, ok(kRecording),
            op([](APIClient& c) { return c.getRecording(QStringLiteral("a/b")); },
                [](const RecordingDetail& r) { return r.id; }),
            "r1" },
        { "updateRecording", "PATCH", "/api/recordings/r1", Content::json, R"({"title":"Standup"})", ok(kRecording),
            op(
                [](APIClient& c) {
                    return c.updateRecording(QStringLiteral("r1"), QStringLiteral("Standup"), std::nullopt);
                },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "updateRecording", "PATCH", "/api/recordings/r1", Content::json, "{}", ok(kRecording),
            op([](APIClient& c) { return c.updateRecording(QStringLiteral("r1"), std::nullopt, std::nullopt); },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "moveRecording", "PATCH", "/api/recordings/r1", Content::json, R"({"folder_id":null})", ok(kRecording),
            op([](APIClient& c) { return c.moveRecording(QStringLiteral("r1"), std::nullopt); },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "moveRecording", "PATCH", "/api/recordings/r1", Content::json, R"({"folder_id":"f2"})", ok(kRecording),
            op([](APIClient& c) { return c.moveRecording(QStringLiteral("r1"), QStringLiteral("f2")); },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "deleteRecording", "DELETE", "/api/recordings/r1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.deleteRecording(QStringLiteral("r1"), false); }), "" },
        { "deleteRecording", "DELETE", "/api/recordings/r1?permanent=true", Content::json, std::nullopt,
            FakeResponse::text(204, ""), op([](APIClient& c) { return c.deleteRecording(QStringLiteral("r1"), true); }),
            "" },
        { "restoreRecording", "POST", "/api/recordings/r1/restore", Content::json, std::nullopt, ok(kRecording),
            op([](APIClient& c) { return c.restoreRecording(QStringLiteral("r1")); },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "performBulkRecordingOperation", "POST", "/api/recordings/bulk", Content::json,
            R"({"recording_ids":["r1","r2"],"action":"move"})", ok(R"({"processed":2,"failed":0})"),
            op(
                [](APIClient& c) {
                    return c.performBulkRecordingOperation(
                        { QStringLiteral("r1"), QStringLiteral("r2") }, BulkRecordingAction::move, std::nullopt);
                },
                [](const BulkRecordingOperationResponse& r) { return r.processed; }),
            "2" },
        { "performBulkRecordingOperation", "POST", "/api/recordings/bulk", Content::json,
            R"({"recording_ids":[],"action":"delete","folder_id":"f1"})", ok(R"({"processed":0,"failed":0})"),
            op(
                [](APIClient& c) {
                    return c.performBulkRecordingOperation({}, BulkRecordingAction::delete_, QStringLiteral("f1"));
                },
                [](const BulkRecordingOperationResponse& r) { return r.failed; }),
            "0" },
        { "shareRecording", "POST", "/api/recordings/r1/share", Content::json, std::nullopt,
            ok(R"({"recording_id":"r1","token":"t","url":"https://vell.example/s/t","created_at":"2025-01-31T09:30:00Z"})"),
            op([](APIClient& c) { return c.shareRecording(QStringLiteral("r1")); },
                [](const RecordingShareLink& r) { return r.token; }),
            "t" },
        { "getTranscript", "GET", "/api/recordings/r1/transcript", Content::json, std::nullopt,
            ok(R"([{"id":"s1","content":"Hello"}])"),
            op([](APIClient& c) { return c.getTranscript(QStringLiteral("r1")); },
                [](const std::vector<Segment>& r) { return r.at(0).content; }),
            "Hello" },
        { "starRecording", "POST", "/api/recordings/r1/star", Content::json, std::nullopt, ok(kRecording),
            op([](APIClient& c) { return c.starRecording(QStringLiteral("r1")); },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "unstarRecording", "DELETE", "/api/recordings/r1/star", Content::json, std::nullopt, ok(kRecording),
            op([](APIClient& c) { return c.unstarRecording(QStringLiteral("r1")); },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "listStarredRecordings", "GET", "/api/recordings?starred=true", Content::json, std::nullopt, ok("[]"),
            op([](APIClient& c) { return c.listStarredRecordings(); },
                [](const std::vector<Recording>& r) { return std::int64_t(r.size()); }),
            "0" },
    };
}

std::vector<Row> sessionTranscriptAndDictationRows()
{
    return {
        { "createTranscriptionSession", "POST", "/api/transcription/session", Content::json,
            R"({"language":"","channels":2,"purpose":"dictation"})",
            ok(R"({"provider":"deepgram","token":"tok","expires_in_seconds":60,"sample_rate":16000,)"
               R"("audio_format":"linear16","language":"ru","channels":2,"model":"nova-3"})"),
            op(
                [](APIClient& c) {
                    return c.createTranscriptionSession(QString(), 2, RealtimeTranscriptionPurpose::dictation);
                },
                [](const RealtimeTranscriptionSessionConfig& r) { return r.model; }),
            "nova-3" },
        { "createVoiceSession", "POST", "/api/voice/session", Content::json,
            R"({"mode":"conversation","include_conversation_id":false})",
            ok(R"({"provider":"p","mode":"conversation","agent_id":"ag","signed_url":"wss://x","expires_in_seconds":60})"),
            op(
                [](APIClient& c) {
                    return c.createVoiceSession(
                        RealtimeVoiceMode::conversation, std::nullopt, false, std::nullopt, std::nullopt);
                },
                [](const RealtimeVoiceSession& r) { return r.agentId; }),
            "ag" },
        { "createVoiceSession", "POST", "/api/voice/session", Content::json,
            R"({"mode":"recording","agent_id":"ag","include_conversation_id":true,"branch_id":"b","environment":"dev"})",
            ok(R"({"provider":"p","mode":"recording","agent_id":"ag","signed_url":"wss://x","expires_in_seconds":30})"),
            op(
                [](APIClient& c) {
                    return c.createVoiceSession(RealtimeVoiceMode::recording, QStringLiteral("ag"), true,
                        QStringLiteral("b"), QStringLiteral("dev"));
                },
                [](const RealtimeVoiceSession& r) { return r.expiresInSeconds; }),
            "30" },
        { "saveTranscript", "POST", "/api/recordings/r1/transcript", Content::json,
            R"({"segments":[{"text":"Hi","start_ms":0,"end_ms":900,"confidence":0.5}],"duration_seconds":3})",
            ok(kRecording),
            op(
                [](APIClient& c) {
                    std::vector<LiveTranscriptSegment> segments { { "Hi", std::nullopt, true, 0, 900, 0.5 } };
                    return c.saveTranscript(QStringLiteral("r1"), segments, 3);
                },
                [](const RecordingDetail& r) { return r.id; }),
            "r1" },
        { "saveTranscript", "POST", "/api/recordings/r1/transcript", Content::json,
            R"({"segments":[],"duration_seconds":0})", ok(kRecording),
            op([](APIClient& c) { return c.saveTranscript(QStringLiteral("r1"), {}, 0); },
                [](const RecordingDetail& r) { return r.id; }),
            "r1" },
        { "uploadRecordingAudio", "POST", "/api/recordings/r1/upload", Content::multipart,
            "--{B}\r\nContent-Disposition: form-data; name=\"client_duration_seconds\"\r\n\r\n7\r\n"
            "--{B}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"take.wav\"\r\n"
            "Content-Type: audio/wav\r\n\r\nRIFFdata\r\n"
            "--{B}\r\nContent-Disposition: form-data; name=\"client_file_size_bytes\"\r\n\r\n8\r\n--{B}--\r\n",
            ok(kRecording),
            op(
                [](APIClient& c) {
                    return c.uploadRecordingAudio(
                        QStringLiteral("r1"), fixtureFile(QStringLiteral("take.wav"), "RIFFdata"), 7);
                },
                [](const RecordingDetail& r) { return r.id; }),
            "r1" },
        { "cleanupDictation", "POST", "/api/dictation/cleanup", Content::json, R"({"text":"um hi"})",
            ok(R"({"text":" Hi. "})"),
            op([](APIClient& c) { return c.cleanupDictation(QStringLiteral("um hi"), { QStringLiteral("  ") }); },
                [](const QString& r) { return r; }),
            " Hi. " },
        { "translateDictation", "POST", "/api/dictation/translate", Content::json,
            R"({"text":"привет","target_language_code":"en","target_language_name":"English","vocabulary":["Vell"]})",
            ok(R"({"text":"hello"})"),
            op(
                [](APIClient& c) {
                    return c.translateDictation(QStringLiteral("привет"), QStringLiteral("en"),
                        QStringLiteral("English"), { QStringLiteral(" Vell "), QStringLiteral("vell") });
                },
                [](const QString& r) { return r; }),
            "hello" },
        { "streamDictationCleanup", "POST", "/api/dictation/cleanup/stream", Content::eventStream,
            R"({"text":"um hi"})", FakeResponse::eventStream({ "event: token\ndata: {\"text\":\"Hi\"}\n\n" }),
            op([](APIClient& c) { return c.streamDictationCleanup(QStringLiteral("um hi"), {}); },
                [](AsyncStream<DictationCleanupStreamEvent> stream) -> QCoro::Task<QString> {
                    const auto event = co_await stream.next();
                    const auto* token = event ? event->as<DictationCleanupStreamEvent::Token>() : nullptr;
                    co_return token ? text(token->text) : QStringLiteral("no token");
                }),
            "Hi" },
    };
}

std::vector<Row> chatRows()
{
    return {
        { "createCompanionChat", "POST", "/api/companion/chats", Content::json, "{}", ok(kChat + "}"),
            op([](APIClient& c) { return c.createCompanionChat(std::nullopt); },
                [](const CompanionConversation& r) { return r.id; }),
            "c1" },
        { "listCompanionChats", "GET", "/api/companion/chats", Content::json, std::nullopt,
            ok(R"({"chats":[)" + kChat + "}]}"),
            op([](APIClient& c) { return c.listCompanionChats(std::nullopt, std::nullopt); },
                [](const CompanionConversationList& r) { return r.chats.at(0).id; }),
            "c1" },
        { "listCompanionChats", "GET", "/api/companion/chats?limit=20&before=c9", Content::json, std::nullopt,
            ok(R"({"chats":[]})"),
            op([](APIClient& c) { return c.listCompanionChats(20, QStringLiteral("c9")); },
                [](const CompanionConversationList& r) { return std::int64_t(r.chats.size()); }),
            "0" },
        { "getCompanionChat", "GET", "/api/companion/chats/c1?before_message_id=m5", Content::json, std::nullopt,
            ok(kChat + R"(,"messages":[]})"),
            op(
                [](APIClient& c) {
                    return c.getCompanionChat(QStringLiteral("c1"), std::nullopt, QStringLiteral("m5"));
                },
                [](const CompanionConversationDetail& r) { return r.id; }),
            "c1" },
        { "updateCompanionChat", "PATCH", "/api/companion/chats/c1", Content::json, R"({"pinned":false})",
            ok(kChat + "}"),
            op(
                [](APIClient& c) {
                    return c.updateCompanionChat(QStringLiteral("c1"), std::nullopt, std::nullopt, false, std::nullopt);
                },
                [](const CompanionConversation& r) { return r.id; }),
            "c1" },
        { "deleteCompanionChat", "DELETE", "/api/companion/chats/c1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.deleteCompanionChat(QStringLiteral("c1")); }), "" },
        { "sendCompanionMessage", "POST", "/api/companion/chats/c1/messages", Content::eventStream,
            R"({"content":"Hi","client_local_date":"2025-02-01","client_timezone":"Asia/Tokyo",)"
            R"("client_capabilities":["actions_v1"]})",
            FakeResponse::eventStream({ "event: token\ndata: {\"text\":\"Hel\"}\n\n" }),
            op(
                [](APIClient& c) {
                    return c.sendCompanionMessage(QStringLiteral("c1"), QStringLiteral("Hi"), std::nullopt,
                        std::nullopt, { QStringLiteral("actions_v1") }, lateEveningUtc(), QTimeZone("Asia/Tokyo"));
                },
                [](AsyncStream<CompanionStreamEvent> stream) -> QCoro::Task<QString> {
                    const auto event = co_await stream.next();
                    const auto* token = event ? event->as<CompanionStreamEvent::Token>() : nullptr;
                    co_return token ? text(token->text) : QStringLiteral("no token");
                }),
            "Hel" },
    };
}

std::vector<Row> accountAndSettingsRows()
{
    return {
        { "register", "POST", "/api/auth/register", Content::json,
            R"({"email":"a@b.example","password":"pw","accepted_legal_terms":false,)"
            R"("legal_terms_version":"2026-05-22","legal_privacy_version":"2026-05-22"})",
            ok(kAuth),
            op(
                [](APIClient& c) {
                    return c.register_(
                        QStringLiteral("a@b.example"), QStringLiteral("pw"), std::nullopt, std::nullopt, false);
                },
                [](const AuthResponse& r) { return r.accessToken; }),
            "acc" },
        { "login", "POST", "/api/auth/login", Content::json, R"({"email":"a@b.example","password":"pw","locale":"ru"})",
            ok(kAuth),
            op(
                [](APIClient& c) {
                    return c.login(QStringLiteral("a@b.example"), QStringLiteral("pw"), QStringLiteral("ru"));
                },
                [](const AuthResponse& r) { return r.tokenType; }),
            "bearer" },
        { "requestMagicLink", "POST", "/api/auth/magic-link", Content::json, R"({"email":"a@b.example"})",
            ok(R"({"message":"sent"})"),
            op(
                [](APIClient& c) {
                    return c.requestMagicLink(QStringLiteral("a@b.example"), std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt);
                },
                [](const MessageResponse& r) { return r.message; }),
            "sent" },
        { "requestMagicLink", "POST", "/api/auth/magic-link", Content::json,
            R"({"email":"a@b.example","client":"macos","region":"ru","locale":"ru","accepted_legal_terms":true})",
            ok(R"({"message":"sent"})"),
            op(
                [](APIClient& c) {
                    return c.requestMagicLink(QStringLiteral("a@b.example"), QStringLiteral("macos"),
                        QStringLiteral("ru"), QStringLiteral("ru"), true, std::nullopt, std::nullopt);
                },
                [](const MessageResponse& r) { return r.message; }),
            "sent" },
        { "requestPasswordReset", "POST", "/api/auth/forgot-password", Content::json, R"({"email":"a@b.example"})",
            ok(R"({"message":"mailed"})"),
            op([](APIClient& c) { return c.requestPasswordReset(QStringLiteral("a@b.example"), std::nullopt); },
                [](const MessageResponse& r) { return r.message; }),
            "mailed" },
        { "verifyMagicLink", "POST", "/api/auth/verify-magic", Content::json, R"({"token":"mt"})", ok(kAuth),
            op([](APIClient& c) { return c.verifyMagicLink(QStringLiteral("mt")); },
                [](const AuthResponse& r) { return r.accessToken; }),
            "acc" },
        { "getCurrentUser", "GET", "/api/auth/me", Content::json, std::nullopt,
            ok(R"({"id":"u1","email":"a@b.example","created_at":"2025-01-31T09:30:00Z"})"),
            op([](APIClient& c) { return c.getCurrentUser(); }, [](const User& r) { return r.email; }), "a@b.example" },
        { "changePassword", "POST", "/api/settings/change-password", Content::json,
            R"({"current_password":"old","new_password":"new"})", ok(R"({"message":"changed"})"),
            op([](APIClient& c) { return c.changePassword(QStringLiteral("old"), QStringLiteral("new")); },
                [](const MessageResponse& r) { return r.message; }),
            "changed" },
        { "logout", "POST", "/api/auth/logout", Content::json, "{}", ok(R"({"message":"bye"})"),
            op([](APIClient& c) { return c.logout(std::nullopt); }, [](const MessageResponse& r) { return r.message; }),
            "bye" },
        { "deleteAccount", "DELETE", "/api/auth/me", Content::json, std::nullopt, ok(R"({"message":"deleted"})"),
            op([](APIClient& c) { return c.deleteAccount(); }, [](const MessageResponse& r) { return r.message; }),
            "deleted" },
        { "getSettings", "GET", "/api/settings", Content::json, std::nullopt,
            ok(R"({"default_language":"ru","summary_language":"ru","summary_style":"short",)"
               R"("dictation_live_stt_provider":"d","dictation_live_stt_model":"m","recording_live_stt_provider":"d",)"
               R"("recording_live_stt_model":"m","file_stt_provider":"d","file_stt_model":"m",)"
               R"("dictation_post_filter_enabled":true,"dictation_cleanup_level":"light",)"
               R"("dictation_post_filter_provider":"p","dictation_post_filter_model":"pm"})"),
            op([](APIClient& c) { return c.getSettings(); },
                [](const UserSettings& r) { return r.dictationCleanupLevel; }),
            "light" },
        { "getTranscriptionOptions", "GET", "/api/settings/transcription-options", Content::json, std::nullopt,
            ok(R"({"dictation_live_stt":[],"recording_live_stt":[],"file_stt":[],"dictation_post_filter":[]})"),
            op([](APIClient& c) { return c.getTranscriptionOptions(); },
                [](const TranscriptionOptions& r) { return std::int64_t(r.fileSTT.size()); }),
            "0" },
        { "updateSettings", "PATCH", "/api/settings", Content::json, R"({"region":"ru"})",
            ok(R"({"default_language":"ru","summary_language":"ru","summary_style":"short",)"
               R"("dictation_live_stt_provider":"d","dictation_live_stt_model":"m","recording_live_stt_provider":"d",)"
               R"("recording_live_stt_model":"m","file_stt_provider":"d","file_stt_model":"m",)"
               R"("dictation_post_filter_enabled":false,"dictation_cleanup_level":"none",)"
               R"("dictation_post_filter_provider":"p","dictation_post_filter_model":"pm","region":"ru"})"),
            op(
                [](APIClient& c) {
                    UpdateSettingsRequest update;
                    update.region = "ru";
                    return c.updateSettings(update);
                },
                [](const UserSettings& r) { return r.dictationCleanupLevel; }),
            "none" },
        { "getIdentity", "GET", "/api/settings/identity", Content::json, std::nullopt,
            ok(R"({"first_name":"Ann","has_voiceprint":true})"),
            op([](APIClient& c) { return c.getIdentity(); }, [](const UserIdentity& r) { return r.hasVoiceprint; }),
            "true" },
        { "updateIdentity", "PATCH", "/api/settings/identity", Content::json, "{}", ok(R"({"has_voiceprint":false})"),
            op([](APIClient& c) { return c.updateIdentity(std::nullopt, std::nullopt); },
                [](const UserIdentity& r) { return r.hasVoiceprint; }),
            "false" },
        { "updateIdentity", "PATCH", "/api/settings/identity", Content::json,
            R"({"first_name":"Ann","last_name":"Lee"})", ok(R"({"has_voiceprint":false})"),
            op([](APIClient& c) { return c.updateIdentity(QStringLiteral("Ann"), QStringLiteral("Lee")); },
                [](const UserIdentity& r) { return r.hasVoiceprint; }),
            "false" },
        { "getVoiceSharing", "GET", "/api/settings/voice-sharing", Content::json, std::nullopt,
            ok(R"({"enabled":false,"can_enable":true,"has_first_name":true,"has_last_name":true,"has_voiceprint":true})"),
            op([](APIClient& c) { return c.getVoiceSharing(); },
                [](const VoiceSharingState& r) { return r.canEnable; }),
            "true" },
        { "enableVoiceSharing", "POST", "/api/settings/voice-sharing", Content::json, "{}",
            ok(R"({"enabled":true,"can_enable":true,"has_first_name":true,"has_last_name":true,"has_voiceprint":true})"),
            op([](APIClient& c) { return c.enableVoiceSharing(); },
                [](const VoiceSharingState& r) { return r.enabled; }),
            "true" },
        { "disableVoiceSharing", "DELETE", "/api/settings/voice-sharing", Content::json, std::nullopt,
            ok(R"({"enabled":false,"can_enable":true,"has_first_name":true,"has_last_name":true,"has_voiceprint":true})"),
            op([](APIClient& c) { return c.disableVoiceSharing(); },
                [](const VoiceSharingState& r) { return r.enabled; }),
            "false" },
    };
}

std::vector<Row> libraryRows()
{
    return {
        { "listFolders", "GET", "/api/folders", Content::json, std::nullopt,
            ok(R"([{"id":"f1","name":"Work","created_at":"2025-01-31T09:30:00Z"}])"),
            op([](APIClient& c) { return c.listFolders(); }, [](const std::vector<Folder>& r) { return r.at(0).name; }),
            "Work" },
        { "createFolder", "POST", "/api/folders", Content::json, R"({"name":"  Work "})",
            ok(R"({"id":"f1","name":"  Work ","created_at":"2025-01-31T09:30:00Z"})"),
            op([](APIClient& c) { return c.createFolder(QStringLiteral("  Work ")); },
                [](const Folder& r) { return r.id; }),
            "f1" },
        { "updateFolder", "PATCH", "/api/folders/f1", Content::json, R"({"name":""})",
            ok(R"({"id":"f1","name":"","created_at":"2025-01-31T09:30:00Z"})"),
            op([](APIClient& c) { return c.updateFolder(QStringLiteral("f1"), QString()); },
                [](const Folder& r) { return r.id; }),
            "f1" },
        { "deleteFolder", "DELETE", "/api/folders/f1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.deleteFolder(QStringLiteral("f1")); }), "" },
        { "getSummary", "GET", "/api/recordings/r1/summary", Content::json, std::nullopt, ok(R"({"summary":"Short"})"),
            op([](APIClient& c) { return c.getSummary(QStringLiteral("r1")); },
                [](const Summary& r) { return r.summary.value_or(""); }),
            "Short" },
        { "generateSummary", "POST", "/api/recordings/r1/generate-summary", Content::json, std::nullopt, ok("{}"),
            op([](APIClient& c) { return c.generateSummary(QStringLiteral("r1")); },
                [](const Summary& r) { return r.summary.has_value(); }),
            "false" },
        { "getSummaryGeneration", "GET", "/api/recordings/r1/summary-generation", Content::json, std::nullopt,
            ok(kGeneration),
            op([](APIClient& c) { return c.getSummaryGeneration(QStringLiteral("r1")); },
                [](const SummaryGenerationState& r) { return r.progressPercent; }),
            "40" },
        { "startSummaryGeneration", "POST", "/api/recordings/r1/summary-generation", Content::json, std::nullopt,
            ok(kGeneration),
            op([](APIClient& c) { return c.startSummaryGeneration(QStringLiteral("r1")); },
                [](const SummaryGenerationState& r) { return r.stage; }),
            "llm" },
        { "getSummaryAudio", "GET", "/api/recordings/r1/summary/audio", Content::json, std::nullopt, ok(kSummaryAudio),
            op([](APIClient& c) { return c.getSummaryAudio(QStringLiteral("r1")); },
                [](const SummaryAudioState& r) { return r.status; }),
            "ready" },
        { "generateSummaryAudio", "POST", "/api/recordings/r1/summary/audio", Content::json, std::nullopt,
            ok(kSummaryAudio),
            op([](APIClient& c) { return c.generateSummaryAudio(QStringLiteral("r1")); },
                [](const SummaryAudioState& r) { return r.sourceId; }),
            "r1" },
        { "downloadSummaryAudio", "GET", "/api/recordings/r1/summary/audio/file", Content::json, std::nullopt,
            FakeResponse::text(200, "ID3audio", "audio/mpeg"),
            op([](APIClient& c) { return c.downloadSummaryAudio(QStringLiteral("r1")); },
                [](const QByteArray& r) { return r; }),
            "ID3audio" },
        { "exportRecording", "GET", "/api/recordings/r1/export?format=markdown&locale=ru", Content::none, std::nullopt,
            FakeResponse::text(200, "# Встреча", "text/markdown"),
            op(
                [](APIClient& c) {
                    return c.exportRecording(QStringLiteral("r1"), QStringLiteral("markdown"), QStringLiteral("ru"));
                },
                [](const QString& r) { return r; }),
            "# Встреча" },
        { "exportRecording", "GET", "/api/recordings/r1/export?format=srt", Content::none, std::nullopt,
            FakeResponse::text(200, ""),
            op(
                [](APIClient& c) {
                    return c.exportRecording(QStringLiteral("r1"), QStringLiteral("srt"), std::nullopt);
                },
                [](const QString& r) { return r.isEmpty() ? QStringLiteral("empty") : r; }),
            "empty" },
        { "listPeople", "GET", "/api/people", Content::json, std::nullopt, ok("[]"),
            op([](APIClient& c) { return c.listPeople(); },
                [](const std::vector<Person>& r) { return std::int64_t(r.size()); }),
            "0" },
        { "createPerson", "POST", "/api/people", Content::json, R"({"display_name":"Ann"})", ok(kPerson),
            op([](APIClient& c) { return c.createPerson(QStringLiteral("Ann"), std::nullopt); },
                [](const Person& r) { return r.displayName; }),
            "Ann" },
        { "updatePerson", "PATCH", "/api/people/p1", Content::json, "{}", ok(kPerson),
            op([](APIClient& c) { return c.updatePerson(QStringLiteral("p1"), std::nullopt, std::nullopt); },
                [](const Person& r) { return r.id; }),
            "p1" },
        { "updatePerson", "PATCH", "/api/people/p1", Content::json, R"({"display_name":"Anna"})", ok(kPerson),
            op([](APIClient& c) { return c.updatePerson(QStringLiteral("p1"), QStringLiteral("Anna"), std::nullopt); },
                [](const Person& r) { return r.voiceprintCount; }),
            "1" },
        { "deletePerson", "DELETE", "/api/people/p1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.deletePerson(QStringLiteral("p1")); }), "" },
        { "mergePerson", "POST", "/api/people/p1/merge", Content::json, R"({"into_person_id":"p2"})", ok(kPerson),
            op([](APIClient& c) { return c.mergePerson(QStringLiteral("p1"), QStringLiteral("p2")); },
                [](const Person& r) { return r.id; }),
            "p1" },
        { "assignSpeaker", "POST", "/api/recordings/r1/assign-speaker", Content::json,
            R"({"raw_label":"S1","new_display_name":"Bob"})", ok(kRecording),
            op(
                [](APIClient& c) {
                    return c.assignSpeaker(
                        QStringLiteral("r1"), QStringLiteral("S1"), std::nullopt, QStringLiteral("Bob"));
                },
                [](const RecordingDetail& r) { return r.id; }),
            "r1" },
        { "assignSpeaker", "POST", "/api/recordings/r1/assign-speaker", Content::json, R"({"raw_label":"S1"})",
            ok(kRecording),
            op(
                [](APIClient& c) {
                    return c.assignSpeaker(QStringLiteral("r1"), QStringLiteral("S1"), std::nullopt, std::nullopt);
                },
                [](const RecordingDetail& r) { return r.id; }),
            "r1" },
        { "rematchSpeakers", "POST", "/api/recordings/r1/rematch", Content::json, std::nullopt,
            ok(R"({"recording_id":"r1","updated_clusters":2,"matched_clusters":1})"),
            op([](APIClient& c) { return c.rematchSpeakers(QStringLiteral("r1")); },
                [](const RematchSpeakersResponse& r) { return r.updatedClusters; }),
            "2" },
    };
}

std::vector<Row> searchAndItemRows()
{
    return {
        // Encoded by the client, decoded by the fake's route match: the
        // text arrives exactly as given.
        { "search", "GET", "/api/search?q=C%2B%2B%20%26%20%C3%BC%2F%3F%23&limit=20&offset=0", Content::json,
            std::nullopt, ok(R"({"results":[],"total":3})"),
            op([](APIClient& c) { return c.search(QStringLiteral("C++ & ü/?#"), 20, 0); },
                [](const SearchResponse& r) { return r.total; }),
            "3" },
        { "search", "GET", "/api/search?q=&limit=-1&offset=0", Content::json, std::nullopt,
            ok(R"({"results":[],"total":0})"),
            op([](APIClient& c) { return c.search(QString(), -1, 0); },
                [](const SearchResponse& r) { return r.total; }),
            "0" },
        { "semanticSearch", "GET", "/api/search/semantic?q=plan&limit=5&threshold=1.0", Content::json, std::nullopt,
            ok(R"({"results":[],"total":1})"),
            op([](APIClient& c) { return c.semanticSearch(QStringLiteral("plan"), 5, 1.0); },
                [](const SearchResponse& r) { return r.total; }),
            "1" },
        { "semanticSearch", "GET", "/api/search/semantic?q=plan&limit=5&threshold=0.35", Content::json, std::nullopt,
            ok(R"({"results":[],"total":1})"),
            op([](APIClient& c) { return c.semanticSearch(QStringLiteral("plan"), 5, 0.35); },
                [](const SearchResponse& r) { return r.total; }),
            "1" },
        { "semanticSearch", "GET", "/api/search/semantic?q=plan&limit=5&threshold=1e-05", Content::json, std::nullopt,
            ok(R"({"results":[],"total":1})"),
            op([](APIClient& c) { return c.semanticSearch(QStringLiteral("plan"), 5, 0.00001); },
                [](const SearchResponse& r) { return r.total; }),
            "1" },
        { "fullTextSearch", "GET", "/api/search/fts?q=%22quoted%22&limit=10&offset=30", Content::json, std::nullopt,
            ok(R"({"results":[],"total":2})"),
            op([](APIClient& c) { return c.fullTextSearch(QStringLiteral("\"quoted\""), 10, 30); },
                [](const SearchResponse& r) { return r.total; }),
            "2" },
        { "searchAll", "GET", "/api/search/all?q=plan&limit=20", Content::json, std::nullopt,
            ok(R"({"results":[{"source_kind":"item","parent_id":"i1","chunk_id":"k","kind":"note","snippet":"plan",)"
               R"("score":0.9}],"total":4})"),
            op([](APIClient& c) { return c.searchAll(QStringLiteral("plan"), 20); },
                [](const UnifiedSearchResponse& r) { return r.results.at(0).parentId; }),
            "i1" },
        { "listInbox", "GET", "/api/inbox?limit=50", Content::json, std::nullopt,
            ok(R"({"rows":[],"next_cursor":"n2","has_more":true})"),
            op([](APIClient& c) { return c.listInbox(std::nullopt, std::nullopt, std::nullopt, 50, std::nullopt); },
                [](const InboxResponse& r) { return r.nextCursor.value_or(""); }),
            "n2" },
        { "listInbox", "GET", "/api/inbox?limit=50&source_kind=item&status=needs_attention&folder_id=&cursor=n2",
            Content::json, std::nullopt, ok(R"({"rows":[],"has_more":false})"),
            op(
                [](APIClient& c) {
                    return c.listInbox(
                        InboxSourceKind::item, InboxStatusFilter::needsAttention, QString(), 50, QStringLiteral("n2"));
                },
                [](const InboxResponse& r) { return r.hasMore; }),
            "false" },
        { "createItem", "POST", "/api/items", Content::json, R"({"source":"paste","kind":"note"})", ok(kItem),
            op(
                [](APIClient& c) {
                    return c.createItem(QStringLiteral("paste"), QStringLiteral("note"), std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt);
                },
                [](const Item& r) { return r.id; }),
            "i1" },
        { "createItem", "POST", "/api/items", Content::json,
            R"({"source":"url","kind":"article","title":"","url":"https://x.example","folder_id":"f1"})", ok(kItem),
            op(
                [](APIClient& c) {
                    return c.createItem(QStringLiteral("url"), QStringLiteral("article"), QString(), std::nullopt,
                        QStringLiteral("https://x.example"), QStringLiteral("f1"));
                },
                [](const Item& r) { return r.status; }),
            "ready" },
        { "listItems", "GET", "/api/items?limit=25&offset=0&kind=note", Content::json, std::nullopt,
            ok(R"({"items":[],"total":5})"),
            op([](APIClient& c) { return c.listItems(std::nullopt, QStringLiteral("note"), std::nullopt, 25, 0); },
                [](const ItemListResponse& r) { return r.total; }),
            "5" },
        { "getItem", "GET", "/api/items/i1", Content::json, std::nullopt, ok(kItem),
            op([](APIClient& c) { return c.getItem(QStringLiteral("i1")); }, [](const Item& r) { return r.kind; }),
            "note" },
        { "uploadItem", "POST", "/api/items/upload", Content::multipart,
            "--{B}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"notes.MD\"\r\n"
            "Content-Type: text/markdown\r\n\r\n# hi\r\n"
            "--{B}\r\nContent-Disposition: form-data; name=\"folder_id\"\r\n\r\nf1\r\n--{B}--\r\n",
            FakeResponse::json(202, R"({"status":"processing","recording_id":"r7"})"),
            op(
                [](APIClient& c) {
                    return c.uploadItem(
                        fixtureFile(QStringLiteral("notes.MD"), "# hi"), QStringLiteral("f1"), QString());
                },
                [](const ItemUploadOutcome& r) {
                    return r.recordingValue() ? r.recordingValue()->recordingId : std::string("not a recording");
                }),
            "r7" },
        { "deleteItem", "DELETE", "/api/items/i1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.deleteItem(QStringLiteral("i1")); }), "" },
        { "getItemSummaryAudio", "GET", "/api/items/i1/summary/audio", Content::json, std::nullopt, ok(kSummaryAudio),
            op([](APIClient& c) { return c.getItemSummaryAudio(QStringLiteral("i1")); },
                [](const SummaryAudioState& r) { return r.status; }),
            "ready" },
        { "generateItemSummaryAudio", "POST", "/api/items/i1/summary/audio", Content::json, std::nullopt,
            ok(kSummaryAudio),
            op([](APIClient& c) { return c.generateItemSummaryAudio(QStringLiteral("i1")); },
                [](const SummaryAudioState& r) { return r.progressPercent; }),
            "100" },
        { "downloadItemSummaryAudio", "GET", "/api/items/i1/summary/audio/file", Content::json, std::nullopt,
            FakeResponse::text(200, ""),
            op([](APIClient& c) { return c.downloadItemSummaryAudio(QStringLiteral("i1")); },
                [](const QByteArray& r) { return std::int64_t(r.size()); }),
            "0" },
    };
}

std::vector<Row> brainRows()
{
    return {
        { "getBrain", "GET", "/api/brain", Content::json, std::nullopt,
            ok(R"({"memory_sections":[],"entity_pages":[],"entity_count":7})"),
            op([](APIClient& c) { return c.getBrain(); }, [](const BrainProjection& r) { return r.entityCount; }),
            "7" },
        { "getBrainGraph", "GET", "/api/brain/graph?include_sources=true&limit=200", Content::json, std::nullopt,
            ok(R"({"nodes":[],"edges":[],"stats":{"nodes":0}})"),
            op([](APIClient& c) { return c.getBrainGraph(QString(), true, 200); },
                [](const BrainGraph& r) { return r.stats.at("nodes"); }),
            "0" },
        { "getBrainGraph", "GET", "/api/brain/graph?include_sources=false&limit=50&focus=Ann", Content::json,
            std::nullopt, ok(R"({"nodes":[],"edges":[],"stats":{"nodes":3}})"),
            op([](APIClient& c) { return c.getBrainGraph(QStringLiteral("Ann"), false, 50); },
                [](const BrainGraph& r) { return r.stats.at("nodes"); }),
            "3" },
        { "getEntityPage", "GET", "/api/entities/e1/page", Content::json, std::nullopt,
            ok(R"({"id":"e1","name":"Ann","type":"person","mention_count":4,"sources":[],"related":[],)"
               R"("overview":"o","facts":[],"citations":[],"timeline":[],"questions":[],"actions":[],)"
               R"("related_explanations":[],"cache_status":"fresh"})"),
            op([](APIClient& c) { return c.getEntityPage(QStringLiteral("e1")); },
                [](const EntityPage& r) { return r.mentionCount; }),
            "4" },
        { "listBrainSpaces", "GET", "/api/brain/spaces", Content::json, std::nullopt,
            ok(R"({"spaces":[)" + kSpace + "]}"),
            op([](APIClient& c) { return c.listBrainSpaces(); },
                [](const BrainSpacesResponse& r) { return r.spaces.at(0).name; }),
            "Team" },
        { "createBrainSpace", "POST", "/api/brain/spaces", Content::json, R"({"name":"Team"})", ok(kSpace),
            op(
                [](APIClient& c) {
                    BrainSpaceCreateRequest space;
                    space.name = "Team";
                    return c.createBrainSpace(space);
                },
                [](const BrainSpace& r) { return r.slug; }),
            "team" },
        { "addBrainSpaceMember", "POST", "/api/brain/spaces/s1/members", Content::json,
            R"({"email":"b@c.example","role":"viewer"})",
            ok(R"({"id":"m1","space_id":"s1","user_id":"u2","role":"viewer","status":"invited"})"),
            op(
                [](APIClient& c) {
                    return c.addBrainSpaceMember(
                        QStringLiteral("s1"), QStringLiteral("b@c.example"), QStringLiteral("viewer"));
                },
                [](const BrainSpaceMember& r) { return r.status; }),
            "invited" },
        { "getBrainSpaceHome", "GET", "/api/brain/spaces/s1/home", Content::json, std::nullopt,
            ok(R"({"space":)" + kSpace
                + R"(,"page_count":2,"source_count":1,"claim_counts":{},"source_counts":{},"pending_review_count":0,)"
                  R"("recent_pages":[],"engine_profiles":["default"]})"),
            op([](APIClient& c) { return c.getBrainSpaceHome(QStringLiteral("s1")); },
                [](const BrainSpaceHome& r) { return r.pageCount; }),
            "2" },
        { "listBrainSpacePages", "GET", "/api/brain/spaces/s1/pages", Content::json, std::nullopt,
            ok(R"({"pages":[)" + kPage + "]}"),
            op([](APIClient& c) { return c.listBrainSpacePages(QStringLiteral("s1")); },
                [](const BrainPagesResponse& r) { return r.pages.at(0).title; }),
            "Plan" },
        { "createBrainSpacePage", "POST", "/api/brain/spaces/s1/pages", Content::json,
            R"({"title":"Plan","claims":[]})", ok(kPage),
            op(
                [](APIClient& c) {
                    BrainSpacePageCreateRequest page;
                    page.title = "Plan";
                    return c.createBrainSpacePage(QStringLiteral("s1"), page);
                },
                [](const BrainPage& r) { return r.version; }),
            "3" },
        { "listBrainReviewPacks", "GET", "/api/brain/spaces/s1/review-packs?status=pending", Content::json,
            std::nullopt, ok(R"({"review_packs":[],"pending_count":2})"),
            op([](APIClient& c) { return c.listBrainReviewPacks(QStringLiteral("s1"), QStringLiteral("pending")); },
                [](const BrainReviewPacksResponse& r) { return r.pendingCount; }),
            "2" },
        { "listBrainReviewPacks", "GET", "/api/brain/spaces/s1/review-packs", Content::json, std::nullopt,
            ok(R"({"review_packs":[],"pending_count":0})"),
            op([](APIClient& c) { return c.listBrainReviewPacks(QStringLiteral("s1"), std::nullopt); },
                [](const BrainReviewPacksResponse& r) { return r.pendingCount; }),
            "0" },
        { "listBrainReviewPacks", "GET", "/api/brain/spaces/s1/review-packs?status=", Content::json, std::nullopt,
            ok(R"({"review_packs":[],"pending_count":0})"),
            op([](APIClient& c) { return c.listBrainReviewPacks(QStringLiteral("s1"), QString()); },
                [](const BrainReviewPacksResponse& r) { return r.pendingCount; }),
            "0" },
        { "acceptBrainReviewPack", "POST", "/api/brain/spaces/s1/review-packs/k1/accept", Content::json, std::nullopt,
            ok(kPack),
            op([](APIClient& c) { return c.acceptBrainReviewPack(QStringLiteral("s1"), QStringLiteral("k1")); },
                [](const BrainReviewPack& r) { return r.status; }),
            "accepted" },
        { "rejectBrainReviewPack", "POST", "/api/brain/spaces/s1/review-packs/k1/reject", Content::json,
            R"({"reason":null})", ok(kPack),
            op(
                [](APIClient& c) {
                    return c.rejectBrainReviewPack(QStringLiteral("s1"), QStringLiteral("k1"), std::nullopt);
                },
                [](const BrainReviewPack& r) { return r.id; }),
            "k1" },
        { "rejectBrainReviewPack", "POST", "/api/brain/spaces/s1/review-packs/k1/reject", Content::json,
            R"({"reason":"dup"})", ok(kPack),
            op(
                [](APIClient& c) {
                    return c.rejectBrainReviewPack(QStringLiteral("s1"), QStringLiteral("k1"), QStringLiteral("dup"));
                },
                [](const BrainReviewPack& r) { return r.id; }),
            "k1" },
        { "matchBrainSpace", "POST", "/api/brain/spaces/s1/match", Content::json, R"({"other_space_id":"s2"})",
            ok(kPack),
            op(
                [](APIClient& c) {
                    BrainSpaceMatchRequest match;
                    match.otherSpaceId = "s2";
                    return c.matchBrainSpace(QStringLiteral("s1"), match);
                },
                [](const BrainReviewPack& r) { return r.kind; }),
            "merge" },
        { "getBrainSpaceContext", "POST", "/api/brain/spaces/s1/context", Content::json,
            R"({"task":"Brief me","limit":80})", ok(R"({"space":)" + kSpace + R"(,"markdown":"ctx","claim_count":9})"),
            op(
                [](APIClient& c) {
                    BrainSpaceContextRequest context;
                    context.task = "Brief me";
                    context.limit = 80;
                    return c.getBrainSpaceContext(QStringLiteral("s1"), context);
                },
                [](const BrainContextResponse& r) { return r.claimCount; }),
            "9" },
        { "getBrainSpaceContext", "POST", "/api/brain/spaces/s1/context", Content::json, "{}",
            ok(R"({"space":)" + kSpace + R"(,"markdown":"","claim_count":0})"),
            op([](APIClient& c) { return c.getBrainSpaceContext(QStringLiteral("s1"), BrainSpaceContextRequest {}); },
                [](const BrainContextResponse& r) { return r.claimCount; }),
            "0" },
        { "exportBrainSpace", "GET", "/api/brain/spaces/s1/export?profile=", Content::json, std::nullopt,
            ok(R"({"space":)" + kSpace + R"(,"profile":"","files":[{"path":"a.md","markdown":"# A"}]})"),
            op([](APIClient& c) { return c.exportBrainSpace(QStringLiteral("s1"), QString()); },
                [](const BrainExportResponse& r) { return r.files.at(0).path; }),
            "a.md" },
        { "listMemoryProposals", "GET", "/api/memory/proposals?limit=50&status=pending", Content::json, std::nullopt,
            ok(R"({"proposals":[)" + kProposal + R"(],"pending_count":1})"),
            op([](APIClient& c) { return c.listMemoryProposals(QStringLiteral("pending"), 50); },
                [](const MemoryProposalList& r) { return r.proposals.at(0).id; }),
            "mp1" },
        { "listMemoryProposals", "GET", "/api/memory/proposals?limit=10", Content::json, std::nullopt,
            ok(R"({"proposals":[],"pending_count":0})"),
            op([](APIClient& c) { return c.listMemoryProposals(std::nullopt, 10); },
                [](const MemoryProposalList& r) { return r.pendingCount; }),
            "0" },
        { "acceptMemoryProposal", "POST", "/api/memory/proposals/mp1/accept", Content::json, std::nullopt,
            ok(kProposal),
            op([](APIClient& c) { return c.acceptMemoryProposal(QStringLiteral("mp1")); },
                [](const MemoryProposal& r) { return r.status; }),
            "accepted" },
        { "rejectMemoryProposal", "POST", "/api/memory/proposals/mp1/reject", Content::json, "{}", ok(kProposal),
            op([](APIClient& c) { return c.rejectMemoryProposal(QStringLiteral("mp1"), std::nullopt); },
                [](const MemoryProposal& r) { return r.id; }),
            "mp1" },
        { "rejectMemoryProposal", "POST", "/api/memory/proposals/mp1/reject", Content::json, R"({"reason":"wrong"})",
            ok(kProposal),
            op([](APIClient& c) { return c.rejectMemoryProposal(QStringLiteral("mp1"), QStringLiteral("wrong")); },
                [](const MemoryProposal& r) { return r.id; }),
            "mp1" },
    };
}

std::vector<Row> dictationDesktopAndAccountLinkRows()
{
    return {
        { "listDictationEntries", "GET", "/api/dictation/entries", Content::json, std::nullopt,
            ok(R"([{"client_entry_id":")" + kUuidLower
                + R"(","raw_text":"hi","duration_seconds":1.5,"word_count":1,"occurred_at":"2025-01-31T09:30:00Z"}])"),
            op([](APIClient& c) { return c.listDictationEntries(); },
                [](const std::vector<DictationEntryDTO>& r) { return r.at(0).clientEntryID.toString(); }),
            QString::fromLatin1(kUuidUpper) },
        { "createDictationEntry", "POST", "/api/dictation/entries", Content::json,
            R"({"client_entry_id":")" + kUuidUpper
                + R"(","raw_text":"hi","duration_seconds":1.5,"word_count":1,"occurred_at":"2025-01-31T09:30:00Z"})",
            ok(R"({"client_entry_id":")" + kUuidUpper
                + R"(","raw_text":"hi","duration_seconds":1.5,"word_count":1,"occurred_at":"2025-01-31T09:30:00Z"})"),
            op(
                [](APIClient& c) {
                    CreateDictationEntryRequest entry;
                    entry.clientEntryID = sampleUuid();
                    entry.rawText = "hi";
                    entry.durationSeconds = 1.5;
                    entry.wordCount = 1;
                    entry.occurredAt = kTime.toStdString();
                    return c.createDictationEntry(entry);
                },
                [](const DictationEntryDTO& r) { return r.wordCount; }),
            "1" },
        { "deleteDictationEntry", "DELETE", "/api/dictation/entries/" + kUuidLower, Content::json, std::nullopt,
            notJson(), op([](APIClient& c) { return c.deleteDictationEntry(sampleUuid()); }), "" },
        { "listDictionaryWords", "GET", "/api/dictation/dictionary", Content::json, std::nullopt, ok("[]"),
            op([](APIClient& c) { return c.listDictionaryWords(); },
                [](const std::vector<DictionaryWordDTO>& r) { return std::int64_t(r.size()); }),
            "0" },
        { "createDictionaryWord", "POST", "/api/dictation/dictionary", Content::json,
            R"({"client_word_id":")" + kUuidUpper + R"(","word":"Vell","occurred_at":"2025-01-31T09:30:00Z"})",
            ok(R"({"client_word_id":")" + kUuidUpper + R"(","word":"Vell","occurred_at":"2025-01-31T09:30:00Z"})"),
            op(
                [](APIClient& c) {
                    CreateDictionaryWordRequest word;
                    word.clientWordID = sampleUuid();
                    word.word = "Vell";
                    word.occurredAt = kTime.toStdString();
                    return c.createDictionaryWord(word);
                },
                [](const DictionaryWordDTO& r) { return r.word; }),
            "Vell" },
        { "deleteDictionaryWord", "DELETE", "/api/dictation/dictionary/" + kUuidLower, Content::json, std::nullopt,
            notJson(), op([](APIClient& c) { return c.deleteDictionaryWord(sampleUuid()); }), "" },
        { "sendDeviceHeartbeat", "POST", "/api/devices/heartbeat", Content::json, R"({"platform":"macos"})",
            ok(R"({"device_id":"d1","online":true})"),
            op(
                [](APIClient& c) {
                    DeviceHeartbeatRequest heartbeat;
                    heartbeat.platform = "macos";
                    return c.sendDeviceHeartbeat(heartbeat);
                },
                [](const DeviceHeartbeatResponse& r) { return r.deviceId; }),
            "d1" },
        { "listDesktopActions", "GET", "/api/devices//desktop-actions", Content::json, std::nullopt,
            ok(R"({"actions":[]})"),
            op([](APIClient& c) { return c.listDesktopActions(QString()); },
                [](const DesktopActionQueue& r) { return std::int64_t(r.actions.size()); }),
            "0" },
        { "submitChatDesktopResult", "POST", "/api/companion/chats/c1/actions/x1/desktop_result", Content::json,
            R"({"device_id":"d1","status":"executed"})", ok(R"({"action_id":"x1","status":"done"})"),
            op(
                [](APIClient& c) {
                    DesktopResultRequest result;
                    result.deviceId = "d1";
                    return c.submitChatDesktopResult(QStringLiteral("c1"), QStringLiteral("x1"), result);
                },
                [](const DesktopResultResponse& r) { return r.status; }),
            "done" },
        { "submitAgentRunDesktopResult", "POST", "/api/agents/a1/runs/run1/actions/x1/desktop_result", Content::json,
            R"({"device_id":"d1","status":"refused"})", ok(R"({"action_id":"x1","status":"noted"})"),
            op(
                [](APIClient& c) {
                    DesktopResultRequest result;
                    result.deviceId = "d1";
                    result.status = DesktopResultStatus::refused;
                    return c.submitAgentRunDesktopResult(
                        QStringLiteral("a1"), QStringLiteral("run1"), QStringLiteral("x1"), result);
                },
                [](const DesktopResultResponse& r) { return r.status; }),
            "noted" },
        { "enrollVoice", "POST", "/api/voice-enrollment", Content::multipart,
            "--{B}\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"enrollment.wav\"\r\n"
            "Content-Type: audio/wav\r\n\r\nRIFF\r\n--{B}--\r\n",
            ok(R"({"person":)" + kPerson + R"(,"voiceprint_id":"v1","duration_s":6.5})"),
            op(
                [](APIClient& c) {
                    return c.enrollVoice(
                        QByteArray("RIFF"), QStringLiteral("enrollment.wav"), QStringLiteral("audio/wav"));
                },
                [](const VoiceEnrollmentResponse& r) { return r.voiceprintId; }),
            "v1" },
        { "getTelegramLink", "GET", "/api/telegram/link", Content::json, std::nullopt,
            ok(R"({"linked":false,"bot_username":"vellbot"})"),
            op([](APIClient& c) { return c.getTelegramLink(); },
                [](const TelegramLinkStatus& r) { return r.botUsername; }),
            "vellbot" },
        { "startTelegramLink", "POST", "/api/telegram/link/start", Content::json, "{}",
            ok(R"({"bot_username":"vellbot","deep_link":"tg://resolve?domain=vellbot","web_link":"https://t.me/vellbot",)"
               R"("expires_at":"2025-01-31T09:40:00Z"})"),
            op([](APIClient& c) { return c.startTelegramLink(); }, [](const TelegramPairing& r) { return r.webLink; }),
            "https://t.me/vellbot" },
        { "claimTelegramLink", "POST", "/api/telegram/link/claim", Content::json, R"({"code":""})",
            ok(R"({"linked":true,"bot_username":"vellbot","username":"ann"})"),
            op([](APIClient& c) { return c.claimTelegramLink(QString()); },
                [](const TelegramLinkStatus& r) { return r.linked; }),
            "true" },
        { "deleteTelegramLink", "DELETE", "/api/telegram/link", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.deleteTelegramLink(); }), "" },
        { "getSystemInfo", "GET", "/api/system/info", Content::json, std::nullopt,
            ok(R"({"app_name":"Vell","deployment_mode":"vell_cloud","public_base_url":"https://a","cloud_base_url":"https://b",)"
               R"("mcp_url":"https://c","git_dirty":false,"audio_retention_policy":"30d","self_hosting_available":true})"),
            op([](APIClient& c) { return c.getSystemInfo(); },
                [](const SystemInfo& r) { return r.selfHostingAvailable; }),
            "true" },
        { "getSystemDataMap", "GET", "/api/system/data-map", Content::json, std::nullopt,
            ok(R"({"audio_retention_policy":"30d","tables":[],"artifacts":[]})"),
            op([](APIClient& c) { return c.getSystemDataMap(); },
                [](const DataOwnershipMap& r) { return r.audioRetentionPolicy; }),
            "30d" },
        { "getSelfHostMigrationContract", "GET", "/api/self-host/migration/contract", Content::json, std::nullopt,
            ok(R"({"schema_version":"1","archive_format":"tar","requires_same_alembic_head":true,)"
               R"("preserve_user_ids":true,"collision_policy":"fail","secret_policy":"drop",)"
               R"("owned_exportable":{"tables":[],"artifacts":[]},"reconnect_required":{"tables":[],"artifacts":[]},)"
               R"("server_local":{"tables":[],"artifacts":[]},"excluded":{"tables":[],"artifacts":[]}})"),
            op([](APIClient& c) { return c.getSelfHostMigrationContract(); },
                [](const SelfHostMigrationContract& r) { return r.archiveFormat; }),
            "tar" },
        { "provisionSelfHost", "POST", "/api/self-host/provision", Content::json,
            R"({"vps_ip":"203.0.113.5","ssh_username":"root","auth_method":"password","ssh_password":"pw"})",
            ok(R"({"job_id":"j1","status":"queued","vps_ip":"203.0.113.5","steps":[],"message":"m"})"),
            op(
                [](APIClient& c) {
                    SelfHostProvisionRequest provision;
                    provision.vpsIP = "203.0.113.5";
                    provision.sshUsername = "root";
                    provision.authMethod = SelfHostAuthMethod::password;
                    provision.sshPassword = "pw";
                    return c.provisionSelfHost(provision);
                },
                [](const SelfHostProvisionResponse& r) { return r.jobID; }),
            "j1" },
        { "listMcpConnections", "GET", "/api/mcp-connections", Content::json, std::nullopt, ok("[" + kConnection + "]"),
            op([](APIClient& c) { return c.listMcpConnections(); },
                [](const std::vector<McpIngestionConnection>& r) { return r.at(0).serverLabel; }),
            "Docs" },
        { "createMcpConnection", "POST", "/api/mcp-connections", Content::json,
            R"({"server_label":"Docs","server_url":"https://mcp.example","auth_type":"none","sync_interval_minutes":60})",
            ok(kConnection),
            op(
                [](APIClient& c) {
                    return c.createMcpConnection(QStringLiteral("Docs"), QStringLiteral("https://mcp.example"),
                        QStringLiteral("none"), std::nullopt, 60);
                },
                [](const McpIngestionConnection& r) { return r.id; }),
            "m1" },
        { "updateMcpConnection", "PATCH", "/api/mcp-connections/m1", Content::json, R"({"enabled":false})",
            ok(kConnection),
            op([](APIClient& c) { return c.updateMcpConnection(QStringLiteral("m1"), false, std::nullopt); },
                [](const McpIngestionConnection& r) { return r.syncIntervalMinutes; }),
            "60" },
        { "updateMcpConnection", "PATCH", "/api/mcp-connections/m1", Content::json, "{}", ok(kConnection),
            op([](APIClient& c) { return c.updateMcpConnection(QStringLiteral("m1"), std::nullopt, std::nullopt); },
                [](const McpIngestionConnection& r) { return r.id; }),
            "m1" },
        { "syncMcpConnection", "POST", "/api/mcp-connections/m1/sync", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.syncMcpConnection(QStringLiteral("m1")); }), "" },
        { "deleteMcpConnection", "DELETE", "/api/mcp-connections/m1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.deleteMcpConnection(QStringLiteral("m1")); }), "" },
    };
}

std::vector<Row> agentAndRestRows()
{
    return {
        { "getAgentCapabilities", "GET", "/api/agents/capabilities", Content::json, std::nullopt,
            ok(R"({"schema_version":"2","deployment_mode":"self_host","max_steps":12,"runtime_modes":[],)"
               R"("capabilities":[],"tool_contracts":[]})"),
            op([](APIClient& c) { return c.getAgentCapabilities(); },
                [](const AgentCapabilitiesResponse& r) { return r.maxSteps; }),
            "12" },
        { "listAgents", "GET", "/api/agents", Content::json, std::nullopt, ok(R"({"agents":[)" + kAgent + "]}"),
            op([](APIClient& c) { return c.listAgents(std::nullopt); },
                [](const AgentListResponse& r) { return r.agents.at(0).name; }),
            "Digest" },
        { "listAgents", "GET", "/api/agents?limit=0", Content::json, std::nullopt, ok(R"({"agents":[]})"),
            op([](APIClient& c) { return c.listAgents(0); },
                [](const AgentListResponse& r) { return std::int64_t(r.agents.size()); }),
            "0" },
        { "createAgent", "POST", "/api/agents", Content::json, R"({"name":"Digest"})", ok(kAgent),
            op(
                [](APIClient& c) {
                    AgentCreateRequest agent;
                    agent.name = "Digest";
                    return c.createAgent(agent);
                },
                [](const AgentDefinition& r) { return r.id; }),
            "a1" },
        { "updateAgent", "PATCH", "/api/agents/a1", Content::json, "{}", ok(kAgent),
            op([](APIClient& c) { return c.updateAgent(QStringLiteral("a1"), AgentUpdateRequest {}); },
                [](const AgentDefinition& r) { return r.enabled; }),
            "true" },
        { "deleteAgent", "DELETE", "/api/agents/a1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.deleteAgent(QStringLiteral("a1")); }), "" },
        { "startAgentRun", "POST", "/api/agents/a1/runs", Content::json, "{}", ok(kRun),
            op([](APIClient& c) { return c.startAgentRun(QStringLiteral("a1"), StartAgentRunRequest {}); },
                [](const AgentRun& r) { return r.id; }),
            "run1" },
        { "listAgentRuns", "GET", "/api/agents/a1/runs?status=&limit=5", Content::json, std::nullopt,
            ok(R"({"runs":[)" + kRun + "]}"),
            op([](APIClient& c) { return c.listAgentRuns(QStringLiteral("a1"), QString(), 5); },
                [](const AgentRunListResponse& r) { return r.runs.at(0).nextStepIdx; }),
            "2" },
        { "listAllAgentRuns", "GET", "/api/agents/runs?limit=3", Content::json, std::nullopt, ok(R"({"runs":[]})"),
            op([](APIClient& c) { return c.listAllAgentRuns(std::nullopt, 3); },
                [](const AgentRunListResponse& r) { return std::int64_t(r.runs.size()); }),
            "0" },
        { "listAllAgentRuns", "GET", "/api/agents/runs", Content::json, std::nullopt, ok(R"({"runs":[]})"),
            op([](APIClient& c) { return c.listAllAgentRuns(std::nullopt, std::nullopt); },
                [](const AgentRunListResponse& r) { return std::int64_t(r.runs.size()); }),
            "0" },
        { "getAgentRun", "GET", "/api/agents/a1/runs/run1", Content::json, std::nullopt, ok(kRun),
            op([](APIClient& c) { return c.getAgentRun(QStringLiteral("a1"), QStringLiteral("run1")); },
                [](const AgentRun& r) { return r.status; }),
            "running" },
        { "listAgentRunSteps", "GET", "/api/agents/a1/runs/run1/steps", Content::json, std::nullopt,
            ok(R"({"steps":[]})"),
            op([](APIClient& c) { return c.listAgentRunSteps(QStringLiteral("a1"), QStringLiteral("run1")); },
                [](const AgentStepListResponse& r) { return std::int64_t(r.steps.size()); }),
            "0" },
        { "cancelAgentRun", "POST", "/api/agents/a1/runs/run1/cancel", Content::json, "{}", ok(kRun),
            op(
                [](APIClient& c) {
                    return c.cancelAgentRun(QStringLiteral("a1"), QStringLiteral("run1"), std::nullopt);
                },
                [](const AgentRun& r) { return r.agentId; }),
            "a1" },
        { "listAgentActions", "GET", "/api/agents/actions?status=pending", Content::json, std::nullopt,
            ok(R"({"actions":[]})"),
            op([](APIClient& c) { return c.listAgentActions(QStringLiteral("pending"), std::nullopt); },
                [](const AgentActionListResponse& r) { return std::int64_t(r.actions.size()); }),
            "0" },
        { "listAgentRunActions", "GET", "/api/agents/a1/runs/run1/actions", Content::json, std::nullopt,
            ok(R"({"actions":[]})"),
            op([](APIClient& c) { return c.listAgentRunActions(QStringLiteral("a1"), QStringLiteral("run1")); },
                [](const AgentActionListResponse& r) { return std::int64_t(r.actions.size()); }),
            "0" },
        { "resolveAgentAction", "POST", "/api/agents/a1/runs/run1/actions/x1/resolve", Content::json,
            R"({"decision":"always"})", ok(R"({"action_id":"x1","status":"approved","run_status":"running"})"),
            op(
                [](APIClient& c) {
                    ResolveAgentActionRequest decision;
                    decision.decision = AgentActionDecision::always;
                    return c.resolveAgentAction(
                        QStringLiteral("a1"), QStringLiteral("run1"), QStringLiteral("x1"), decision);
                },
                [](const ResolveAgentActionResponse& r) { return r.runStatus; }),
            "running" },
        { "listReminders", "GET", "/api/reminders", Content::json, std::nullopt, ok(R"({"reminders":[]})"),
            op([](APIClient& c) { return c.listReminders(std::nullopt, std::nullopt); },
                [](const ReminderListResponse& r) { return std::int64_t(r.reminders.size()); }),
            "0" },
        { "listReminders", "GET", "/api/reminders?status=&limit=-2", Content::json, std::nullopt,
            ok(R"({"reminders":[)" + kReminder + "]}"),
            op([](APIClient& c) { return c.listReminders(QString(), -2); },
                [](const ReminderListResponse& r) { return r.reminders.at(0).text; }),
            "Call Ann" },
        { "createReminder", "POST", "/api/reminders", Content::json,
            R"({"text":"Call Ann","due_at":"2025-02-01T08:00:00Z"})", ok(kReminder),
            op(
                [](APIClient& c) {
                    ReminderCreateRequest reminder;
                    reminder.text = "Call Ann";
                    reminder.dueAt
                        = Timestamp(std::chrono::sys_days(std::chrono::year(2025) / 2 / 1) + std::chrono::hours(8));
                    return c.createReminder(reminder);
                },
                [](const Reminder& r) { return r.id; }),
            "rm1" },
        { "cancelReminder", "POST", "/api/reminders/rm1/cancel", Content::json, std::nullopt, ok(kReminder),
            op([](APIClient& c) { return c.cancelReminder(QStringLiteral("rm1")); },
                [](const Reminder& r) { return r.status; }),
            "cancelled" },
        { "createComparison", "POST", "/api/comparisons", Content::json, R"({"item_ids":["i1","i2"]})", ok(kComparison),
            op(
                [](APIClient& c) {
                    return c.createComparison(
                        { QStringLiteral("i1"), QStringLiteral("i2") }, std::nullopt, std::nullopt);
                },
                [](const ComparisonSet& r) { return r.id; }),
            "cmp1" },
        { "listComparisons", "GET", "/api/comparisons?limit=20&offset=0", Content::json, std::nullopt,
            ok(R"([{"id":"cmp1","item_count":2,"status":"ready","created_at":"2025"}])"),
            op([](APIClient& c) { return c.listComparisons(20, 0); },
                [](const std::vector<ComparisonListEntry>& r) { return r.at(0).itemCount; }),
            "2" },
        { "getComparison", "GET", "/api/comparisons/cmp1", Content::json, std::nullopt, ok(kComparison),
            op([](APIClient& c) { return c.getComparison(QStringLiteral("cmp1")); },
                [](const ComparisonSet& r) { return r.status; }),
            "ready" },
        { "deleteComparison", "DELETE", "/api/comparisons/cmp1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.deleteComparison(QStringLiteral("cmp1")); }), "" },
        { "listActionItems", "GET", "/api/action-items", Content::json, std::nullopt, ok("[" + kActionItem + "]"),
            op([](APIClient& c) { return c.listActionItems(std::nullopt, std::nullopt); },
                [](const std::vector<ActionItem>& r) { return r.at(0).task; }),
            "Send notes" },
        { "listActionItems", "GET", "/api/action-items?priority=high", Content::json, std::nullopt, ok("[]"),
            op([](APIClient& c) { return c.listActionItems(std::nullopt, ActionItemPriority::high); },
                [](const std::vector<ActionItem>& r) { return std::int64_t(r.size()); }),
            "0" },
        { "listActionItems", "GET", "/api/action-items?status=in_progress&priority=low", Content::json, std::nullopt,
            ok("[]"),
            op([](APIClient& c) { return c.listActionItems(ActionItemStatus::inProgress, ActionItemPriority::low); },
                [](const std::vector<ActionItem>& r) { return std::int64_t(r.size()); }),
            "0" },
        { "updateActionItem", "PATCH", "/api/action-items/ai1", Content::json, R"({"status":"in_progress"})",
            ok(kActionItem),
            op([](APIClient& c) { return c.updateActionItem(QStringLiteral("ai1"), ActionItemStatus::inProgress); },
                [](const ActionItem& r) { return r.id; }),
            "ai1" },
        { "deleteActionItem", "DELETE", "/api/action-items/ai1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.deleteActionItem(QStringLiteral("ai1")); }), "" },
        { "listEntities", "GET", "/api/entities", Content::json, std::nullopt,
            ok(R"([{"id":"e1","type":"person","name":"Ann"}])"),
            op([](APIClient& c) { return c.listEntities(std::nullopt); },
                [](const std::vector<Entity>& r) { return r.at(0).name; }),
            "Ann" },
        { "listEntities", "GET", "/api/entities?type=organization", Content::json, std::nullopt, ok("[]"),
            op([](APIClient& c) { return c.listEntities(EntityType::organization); },
                [](const std::vector<Entity>& r) { return std::int64_t(r.size()); }),
            "0" },
        { "getEntity", "GET", "/api/entities/e1", Content::json, std::nullopt,
            ok(R"({"id":"e1","type":"person","name":"Ann","relations":[{"id":"rel1","target_id":"e2",)"
               R"("target_name":"Acme","target_type":"organization"}]})"),
            op([](APIClient& c) { return c.getEntity(QStringLiteral("e1")); },
                [](const EntityDetail& r) { return r.relations.at(0).targetName; }),
            "Acme" },
    };
}

std::vector<Row> allRows()
{
    std::vector<Row> rows;
    for (auto part :
        { recordingRows(), sessionTranscriptAndDictationRows(), chatRows(), accountAndSettingsRows(), libraryRows(),
            searchAndItemRows(), brainRows(), dictationDesktopAndAccountLinkRows(), agentAndRestRows() })
        std::move(part.begin(), part.end(), std::back_inserter(rows));
    return rows;
}

QByteArray multipartBoundary(const RecordedRequest& request)
{
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    return at < 0 ? QByteArray() : type.mid(at + 9);
}

void checkRequest(const Row& row, const RecordedRequest& sent)
{
    EXPECT_EQ(sent.method, row.method);
    EXPECT_EQ(sent.target.toStdString(), row.target.toStdString());
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
    switch (row.content) {
    case Content::json:
        EXPECT_EQ(sent.header("Content-Type"), "application/json");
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
    if (!row.body) {
        EXPECT_TRUE(sent.body.isEmpty()) << sent.body.constData();
        return;
    }
    QByteArray expected = *row.body;
    if (row.content == Content::multipart)
        expected.replace("{B}", multipartBoundary(sent));
    EXPECT_EQ(sent.body.toStdString(), expected.toStdString());
}

} // namespace

TEST(EndpointTable, EveryOperationSendsItsRequestAndDecodesItsReply)
{
    const std::vector<Row> rows = allRows();
    QSet<QString> names;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.target.toStdString());
        names.insert(QString::fromLatin1(row.name));
        FakeService fake;
        const QString routePath = QUrl::fromPercentEncoding(row.target.left(row.target.indexOf('?')));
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
    const QString query = QStringLiteral("C++ & ü/?#=%20 \"x\"");
    fake.on("GET", "/api/search/all").reply(200, R"({"results":[],"total":0})");
    APIClient client(fake.baseUrl());
    runTask(client.searchAll(query, 20));
    ASSERT_EQ(fake.requests().size(), 1);
    const QUrlQuery received(QString::fromLatin1(fake.requests()[0].rawQuery()));
    EXPECT_EQ(received.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), query);
    EXPECT_FALSE(fake.requests()[0].rawQuery().contains('+'));
}
