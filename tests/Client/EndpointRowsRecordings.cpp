// The endpoint table's rows for recordings, their sessions, transcripts and dictation, and chats.
#include "Client/AssistantClient.h"
#include "Client/DictationClient.h"
#include "Client/RecordingsClient.h"
#include "EndpointRows.h"

#include <QTimeZone>

namespace vell::test::endpoint_rows {

// Builds table rows that pair a client call with the HTTP request expected from it and the canned
// reply it receives. A row reads from left to right: call name, method, path with query, content
// kind, expected body or nullopt, reply, operation and expected text. The operation's first lambda
// makes the call on the APIClient, and a second one picks the value to compare; deletes have no
// second lambda and expect empty text. A name can occur in several rows with different arguments,
// so it is not a unique key. Row order matters, because the fields are filled by position.
std::vector<Row> recordingRows()
{
    // An absent filter and an empty one differ here. With std::nullopt for type and folder, the
    // first row has neither key in its query, while QString() in the second still yields
    // "folder_id=". Booleans vary by call: trashed=false is spelled out, but deleteRecording adds
    // "permanent" only when it is true. The id "a/b" must arrive as "a%2Fb", since a bare slash
    // would split it into two path segments. Sizes are cast to std::int64_t to give the unsigned
    // count a fixed signed type.
    return {
        { "listRecordings", "GET", "/api/recordings?skip=0&limit=100&trashed=false", Content::json, std::nullopt,
            ok("[" + kRecording + "]"),
            op([](APIClient& c) { return c.recordings().listRecordings(0, 100, std::nullopt, std::nullopt, false); },
                [](const std::vector<Recording>& r) { return r.at(0).id; }),
            "r1" },
        { "listRecordings", "GET", "/api/recordings?skip=20&limit=3&trashed=true&type=note&folder_id=", Content::json,
            std::nullopt, ok("[]"),
            op([](APIClient& c) { return c.recordings().listRecordings(20, 3, RecordingType::note, QString(), true); },
                [](const std::vector<Recording>& r) { return std::int64_t(r.size()); }),
            "0" },
        { "createRecording", "POST", "/api/recordings", Content::json,
            R"({"type":"note","language":"en","folder_id":"f1"})", ok(kRecording),
            op(
                [](APIClient& c) {
                    // The first argument is std::nullopt and has no key in the expected body,
                    // which holds just type, language and folder_id. Sending it as null would be a
                    // different request.
                    return c.recordings().createRecording(
                        std::nullopt, RecordingType::note, QStringLiteral("en"), QStringLiteral("f1"));
                },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "getRecording", "GET", "/api/recordings/a%2Fb", Content::json, std::nullopt, ok(kRecording),
            op([](APIClient& c) { return c.recordings().getRecording(QStringLiteral("a/b")); },
                [](const RecordingDetail& r) { return r.id; }),
            "r1" },
        { "updateRecording", "PATCH", "/api/recordings/r1", Content::json, R"({"title":"Standup"})", ok(kRecording),
            op(
                [](APIClient& c) {
                    // The recording id goes into the path and stays out of the body. The last
                    // optional is unset, so the patch names the title and nothing else.
                    return c.recordings().updateRecording(
                        QStringLiteral("r1"), QStringLiteral("Standup"), std::nullopt);
                },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "updateRecording", "PATCH", "/api/recordings/r1", Content::json, "{}", ok(kRecording),
            op(
                [](APIClient& c) {
                    // With both optionals unset the request still carries an empty object, not a
                    // missing body. The moveRecording rows below use the same method and path but
                    // treat std::nullopt differently: there it becomes an explicit
                    // "folder_id":null. Merging the two calls' body building would lose the
                    // difference between a field left out and a field set to null.
                    return c.recordings().updateRecording(QStringLiteral("r1"), std::nullopt, std::nullopt);
                },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "moveRecording", "PATCH", "/api/recordings/r1", Content::json, R"({"folder_id":null})", ok(kRecording),
            op([](APIClient& c) { return c.recordings().moveRecording(QStringLiteral("r1"), std::nullopt); },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "moveRecording", "PATCH", "/api/recordings/r1", Content::json, R"({"folder_id":"f2"})", ok(kRecording),
            op([](APIClient& c) { return c.recordings().moveRecording(QStringLiteral("r1"), QStringLiteral("f2")); },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "deleteRecording", "DELETE", "/api/recordings/r1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.recordings().deleteRecording(QStringLiteral("r1"), false); }), "" },
        { "deleteRecording", "DELETE", "/api/recordings/r1?permanent=true", Content::json, std::nullopt,
            FakeResponse::text(204, ""),
            op([](APIClient& c) { return c.recordings().deleteRecording(QStringLiteral("r1"), true); }), "" },
        { "restoreRecording", "POST", "/api/recordings/r1/restore", Content::json, std::nullopt, ok(kRecording),
            op([](APIClient& c) { return c.recordings().restoreRecording(QStringLiteral("r1")); },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "performBulkRecordingOperation", "POST", "/api/recordings/bulk", Content::json,
            R"({"recording_ids":["r1","r2"],"action":"move"})", ok(R"({"processed":2,"failed":0})"),
            op(
                [](APIClient& c) {
                    // An unset folder is left out even for a move, unlike in moveRecording, which
                    // writes null. The expected "2" is read from the reply's processed field; it
                    // is not counted from the two ids sent.
                    return c.recordings().performBulkRecordingOperation(
                        { QStringLiteral("r1"), QStringLiteral("r2") }, BulkRecordingAction::move, std::nullopt);
                },
                [](const BulkRecordingOperationResponse& r) { return r.processed; }),
            "2" },
        { "performBulkRecordingOperation", "POST", "/api/recordings/bulk", Content::json,
            R"({"recording_ids":[],"action":"delete","folder_id":"f1"})", ok(R"({"processed":0,"failed":0})"),
            op(
                [](APIClient& c) {
                    // An empty id list is still posted, as [], so the client must not return early
                    // on it. The enumerator has a trailing underscore because delete is a C++
                    // keyword, but its wire form is plain "delete". The folder is passed along
                    // although the action is not a move.
                    return c.recordings().performBulkRecordingOperation(
                        {}, BulkRecordingAction::delete_, QStringLiteral("f1"));
                },
                [](const BulkRecordingOperationResponse& r) { return r.failed; }),
            "0" },
        { "shareRecording", "POST", "/api/recordings/r1/share", Content::json, std::nullopt,
            ok(R"({"recording_id":"r1","token":"t","url":"https://vell.example/s/t","created_at":"2025-01-31T09:30:00Z"})"),
            op([](APIClient& c) { return c.recordings().shareRecording(QStringLiteral("r1")); },
                [](const RecordingShareLink& r) { return r.token; }),
            "t" },
        { "getTranscript", "GET", "/api/recordings/r1/transcript", Content::json, std::nullopt,
            ok(R"([{"id":"s1","content":"Hello"}])"),
            op([](APIClient& c) { return c.recordings().getTranscript(QStringLiteral("r1")); },
                [](const std::vector<Segment>& r) { return r.at(0).content; }),
            "Hello" },
        { "starRecording", "POST", "/api/recordings/r1/star", Content::json, std::nullopt, ok(kRecording),
            op([](APIClient& c) { return c.recordings().starRecording(QStringLiteral("r1")); },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "unstarRecording", "DELETE", "/api/recordings/r1/star", Content::json, std::nullopt, ok(kRecording),
            op([](APIClient& c) { return c.recordings().unstarRecording(QStringLiteral("r1")); },
                [](const Recording& r) { return r.id; }),
            "r1" },
        { "listStarredRecordings", "GET", "/api/recordings?starred=true", Content::json, std::nullopt, ok("[]"),
            op([](APIClient& c) { return c.recordings().listStarredRecordings(); },
                [](const std::vector<Recording>& r) { return std::int64_t(r.size()); }),
            "0" },
    };
}

// Covers calls spread over three client objects: recordings(), assistant() and dictation().
// Besides plain JSON exchanges it has a multipart upload and an event stream, whose request body
// is still JSON. For that stream the content kind therefore describes something other than the
// format of the body sent.
std::vector<Row> sessionTranscriptAndDictationRows()
{
    // Long JSON texts are split into adjacent raw literals, which the compiler joins without
    // adding a character, so the comma between two keys has to sit inside one of the pieces.
    // Requests and replies are independent: the first row sends an empty language and gets "ru"
    // back.
    return {
        { "createTranscriptionSession", "POST", "/api/transcription/session", Content::json,
            R"({"language":"","channels":2,"purpose":"dictation"})",
            ok(R"({"provider":"deepgram","token":"tok","expires_in_seconds":60,"sample_rate":16000,)"
               R"("audio_format":"linear16","language":"ru","channels":2,"model":"nova-3"})"),
            op(
                [](APIClient& c) {
                    // The null QString is written as "language":"" and is not dropped, because
                    // here it is a value and not an unset optional. The channel count goes out as
                    // a JSON number.
                    return c.recordings().createTranscriptionSession(
                        QString(), 2, RealtimeTranscriptionPurpose::dictation);
                },
                [](const RealtimeTranscriptionSessionConfig& r) { return r.model; }),
            "nova-3" },
        { "createVoiceSession", "POST", "/api/voice/session", Content::json,
            R"({"mode":"conversation","include_conversation_id":false})",
            ok(R"({"provider":"p","mode":"conversation","agent_id":"ag","signed_url":"wss://x","expires_in_seconds":60})"),
            op(
                [](APIClient& c) {
                    // Three unset optionals leave no trace in the body, but the plain bool is
                    // written even when false. Skipping false values would break this row.
                    return c.assistant().createVoiceSession(
                        RealtimeVoiceMode::conversation, std::nullopt, false, std::nullopt, std::nullopt);
                },
                [](const RealtimeVoiceSession& r) { return r.agentId; }),
            "ag" },
        { "createVoiceSession", "POST", "/api/voice/session", Content::json,
            R"({"mode":"recording","agent_id":"ag","include_conversation_id":true,"branch_id":"b","environment":"dev"})",
            ok(R"({"provider":"p","mode":"recording","agent_id":"ag","signed_url":"wss://x","expires_in_seconds":30})"),
            op(
                [](APIClient& c) {
                    // With the optionals filled in, agent_id, branch_id and environment join the
                    // body. The checked value is the reply's integer 30, rendered as text.
                    return c.assistant().createVoiceSession(RealtimeVoiceMode::recording, QStringLiteral("ag"), true,
                        QStringLiteral("b"), QStringLiteral("dev"));
                },
                [](const RealtimeVoiceSession& r) { return r.expiresInSeconds; }),
            "30" },
        { "saveTranscript", "POST", "/api/recordings/r1/transcript", Content::json,
            R"({"segments":[{"text":"Hi","start_ms":0,"end_ms":900,"confidence":0.5}],"duration_seconds":3})",
            ok(kRecording),
            op(
                [](APIClient& c) {
                    // The six values fill the segment by position, so reordering its fields would
                    // change what this row sends. The body carries four of them: text, start_ms,
                    // end_ms and confidence. The unset second value and the true flag have no key
                    // there. 0.5 is exact in binary, which keeps its JSON text short.
                    std::vector<LiveTranscriptSegment> segments { { "Hi", std::nullopt, true, 0, 900, 0.5 } };
                    // The duration is a separate argument and is not derived from the segments:
                    // the last one ends at 900 ms, yet 3 is sent. The next row shows that an empty
                    // transcript is still posted, with [] and a duration of 0.
                    return c.recordings().saveTranscript(QStringLiteral("r1"), segments, 3);
                },
                [](const RecordingDetail& r) { return r.id; }),
            "r1" },
        { "saveTranscript", "POST", "/api/recordings/r1/transcript", Content::json,
            R"({"segments":[],"duration_seconds":0})", ok(kRecording),
            op([](APIClient& c) { return c.recordings().saveTranscript(QStringLiteral("r1"), {}, 0); },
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
                    // The expected body fixes the order of the parts: duration, file, then size.
                    // The call passes 7 as the duration but no size; the 8 is the byte length of
                    // "RIFFdata". No media type is passed either, yet the file part must say
                    // audio/wav. {B} marks the places of the multipart boundary, and the last one
                    // is followed by two dashes to close the body.
                    return c.recordings().uploadRecordingAudio(
                        QStringLiteral("r1"), fixtureFile(QStringLiteral("take.wav"), "RIFFdata"), 7);
                },
                [](const RecordingDetail& r) { return r.id; }),
            "r1" },
        { "cleanupDictation", "POST", "/api/dictation/cleanup", Content::json, R"({"text":"um hi"})",
            ok(R"({"text":" Hi. "})"),
            op(
                [](APIClient& c) {
                    // A vocabulary holding nothing but a blank entry counts as empty, and an empty
                    // vocabulary has no key in the body. The trimming does not extend to the
                    // answer: " Hi. " must come back with both spaces.
                    return c.dictation().cleanupDictation(QStringLiteral("um hi"), { QStringLiteral("  ") });
                },
                [](const QString& r) { return r; }),
            " Hi. " },
        { "translateDictation", "POST", "/api/dictation/translate", Content::json,
            R"({"text":"привет","target_language_code":"en","target_language_name":"English","vocabulary":["Vell"]})",
            ok(R"({"text":"hello"})"),
            op(
                [](APIClient& c) {
                    // Vocabulary entries are trimmed and then compared without regard to case, and
                    // the first spelling wins: " Vell " becomes "Vell", "vell" is dropped as its
                    // duplicate, and one entry is sent.
                    return c.dictation().translateDictation(QStringLiteral("привет"), QStringLiteral("en"),
                        QStringLiteral("English"), { QStringLiteral(" Vell "), QStringLiteral("vell") });
                },
                [](const QString& r) { return r; }),
            "hello" },
        { "streamDictationCleanup", "POST", "/api/dictation/cleanup/stream", Content::eventStream,
            R"({"text":"um hi"})", FakeResponse::eventStream({ "event: token\ndata: {\"text\":\"Hi\"}\n\n" }),
            op([](APIClient& c) { return c.dictation().streamDictationCleanup(QStringLiteral("um hi"), {}); },
                [](AsyncStream<DictationCleanupStreamEvent> stream) -> QCoro::Task<QString> {
                    // Reads just the first event. The stream is a by-value parameter, so it lives
                    // in the coroutine frame and survives the suspension here; a reference could
                    // dangle.
                    const auto event = co_await stream.next();
                    // Two cases lead to a null token: the stream ended without an event, or the
                    // event is of another kind. The event stays in a named local so that the token
                    // can still be read below.
                    const auto* token = event ? event->as<DictationCleanupStreamEvent::Token>() : nullptr;
                    // The fallback text differs from the expected "Hi", so a missing token shows
                    // up as a readable mismatch and not as a null dereference.
                    co_return token ? text(token->text) : QStringLiteral("no token");
                }),
            "Hi" },
    };
}

// The shared kChat text is a JSON object left open on purpose of reuse: a row must close it with
// "}" or first append further keys, as the detail reply does with "messages". Using it bare would
// give invalid JSON.
std::vector<Row> chatRows()
{
    // Creating a chat without its optional argument still posts {}. For the list, two unset
    // optionals give a path with no question mark at all, while 20 and "c9" give
    // "?limit=20&before=c9".
    return {
        { "createCompanionChat", "POST", "/api/companion/chats", Content::json, "{}", ok(kChat + "}"),
            op([](APIClient& c) { return c.assistant().createCompanionChat(std::nullopt); },
                [](const CompanionConversation& r) { return r.id; }),
            "c1" },
        { "listCompanionChats", "GET", "/api/companion/chats", Content::json, std::nullopt,
            ok(R"({"chats":[)" + kChat + "}]}"),
            op([](APIClient& c) { return c.assistant().listCompanionChats(std::nullopt, std::nullopt); },
                [](const CompanionConversationList& r) { return r.chats.at(0).id; }),
            "c1" },
        { "listCompanionChats", "GET", "/api/companion/chats?limit=20&before=c9", Content::json, std::nullopt,
            ok(R"({"chats":[]})"),
            op([](APIClient& c) { return c.assistant().listCompanionChats(20, QStringLiteral("c9")); },
                [](const CompanionConversationList& r) { return std::int64_t(r.chats.size()); }),
            "0" },
        { "getCompanionChat", "GET", "/api/companion/chats/c1?before_message_id=m5", Content::json, std::nullopt,
            ok(kChat + R"(,"messages":[]})"),
            op(
                [](APIClient& c) {
                    // The middle optional is unset and missing from the query, so
                    // before_message_id has to follow the question mark directly, without a stray
                    // ampersand.
                    return c.assistant().getCompanionChat(QStringLiteral("c1"), std::nullopt, QStringLiteral("m5"));
                },
                [](const CompanionConversationDetail& r) { return r.id; }),
            "c1" },
        { "updateCompanionChat", "PATCH", "/api/companion/chats/c1", Content::json, R"({"pinned":false})",
            ok(kChat + "}"),
            op(
                [](APIClient& c) {
                    // The one optional that is set holds false, and it must be sent. Code that
                    // tested the value instead of whether the optional is filled would produce {}
                    // here.
                    return c.assistant().updateCompanionChat(
                        QStringLiteral("c1"), std::nullopt, std::nullopt, false, std::nullopt);
                },
                [](const CompanionConversation& r) { return r.id; }),
            "c1" },
        { "deleteCompanionChat", "DELETE", "/api/companion/chats/c1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.assistant().deleteCompanionChat(QStringLiteral("c1")); }), "" },
        { "sendCompanionMessage", "POST", "/api/companion/chats/c1/messages", Content::eventStream,
            R"({"content":"Hi","client_local_date":"2025-02-01","client_timezone":"Asia/Tokyo",)"
            R"("client_capabilities":["actions_v1"]})",
            FakeResponse::eventStream({ "event: token\ndata: {\"text\":\"Hel\"}\n\n" }),
            op(
                [](APIClient& c) {
                    // The local date depends on the passed instant and time zone together, not on
                    // the machine's clock. Tokyo is nine hours ahead of UTC, so 20:00 UTC on 31
                    // January, for instance, is already 05:00 on 1 February there. Taking the date
                    // in UTC could therefore be a day behind the expected 2025-02-01. The two
                    // unset optionals add no keys.
                    return c.assistant().sendCompanionMessage(QStringLiteral("c1"), QStringLiteral("Hi"), std::nullopt,
                        std::nullopt, { QStringLiteral("actions_v1") }, lateEveningUtc(), QTimeZone("Asia/Tokyo"));
                },
                [](AsyncStream<CompanionStreamEvent> stream) -> QCoro::Task<QString> {
                    // "Hel" is what the first token event carries; the check does not wait for
                    // more text or for the stream to end.
                    const auto event = co_await stream.next();
                    const auto* token = event ? event->as<CompanionStreamEvent::Token>() : nullptr;
                    co_return token ? text(token->text) : QStringLiteral("no token");
                }),
            "Hel" },
    };
}

} // namespace vell::test::endpoint_rows
