// The endpoint table's rows for the account and its settings, and the library.
#include "Client/AccountClient.h"
#include "Client/RecordingsClient.h"
#include "EndpointRows.h"

#include <QTimeZone>

namespace vell::test::endpoint_rows {

// Describes client calls as data: each row pairs an expected HTTP request with a canned reply and
// the value that should come out of it. The name, verb, path, content kind and body come first,
// then the reply, then op() with a lambda that makes the call and, where there is a result,
// another that picks one value from it, and last that value as text. The two functions share no
// state and send nothing themselves; a request is made only when the user of a row runs its
// lambda. Rows that repeat a name cover different optional arguments of the same method.
std::vector<Row> accountAndSettingsRows()
{
    // The fields are positional, so a new row must keep their order. A std::nullopt body means no
    // body at all, while "{}" is an empty JSON object: logout(std::nullopt) and updateIdentity
    // with two nullopts still send "{}", but deleteAccount sends nothing. The last field is the
    // text form of what the reader returns, so a true hasVoiceprint becomes "true" and an empty
    // fileSTT list becomes "0". The vector copies its rows out of the initializer list, so Row has
    // to stay copyable, lambdas included.
    return {
        { "register", "POST", "/api/auth/register", Content::json,
            R"({"email":"a@b.example","password":"pw","accepted_legal_terms":false,)"
            R"("legal_terms_version":"2026-05-22","legal_privacy_version":"2026-05-22"})",
            ok(kAuth),
            op(
                [](APIClient& c) {
                    // No version string is passed here, yet the expected body carries both legal
                    // version keys, so the client has to add them itself; when its versions
                    // change, this row must change too. The two nullopt arguments leave no key
                    // behind, whereas the explicit false is sent as "accepted_legal_terms":false.
                    // The trailing underscore in the method name is needed because register is a
                    // reserved word in C++.
                    return c.account().register_(
                        QStringLiteral("a@b.example"), QStringLiteral("pw"), std::nullopt, std::nullopt, false);
                },
                [](const AuthResponse& r) { return r.accessToken; }),
            "acc" },
        { "login", "POST", "/api/auth/login", Content::json, R"({"email":"a@b.example","password":"pw","locale":"ru"})",
            ok(kAuth),
            op(
                [](APIClient& c) {
                    // The third argument ends up in the body as "locale", next to the email and
                    // password. The reader takes tokenType rather than the access token, so this
                    // row covers a different field of the kAuth reply than the register row does.
                    return c.account().login(QStringLiteral("a@b.example"), QStringLiteral("pw"), QStringLiteral("ru"));
                },
                [](const AuthResponse& r) { return r.tokenType; }),
            "bearer" },
        { "requestMagicLink", "POST", "/api/auth/magic-link", Content::json, R"({"email":"a@b.example"})",
            ok(R"({"message":"sent"})"),
            op(
                [](APIClient& c) {
                    // With the six optional arguments left out, the body shrinks to the email
                    // alone. An absent option must be dropped rather than written as null or as an
                    // empty string, and the next row shows the same call with four of the six
                    // filled in.
                    return c.account().requestMagicLink(QStringLiteral("a@b.example"), std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt);
                },
                [](const MessageResponse& r) { return r.message; }),
            "sent" },
        { "requestMagicLink", "POST", "/api/auth/magic-link", Content::json,
            R"({"email":"a@b.example","client":"macos","region":"ru","locale":"ru","accepted_legal_terms":true})",
            ok(R"({"message":"sent"})"),
            op(
                [](APIClient& c) {
                    // The arguments map in order to client, region, locale and
                    // accepted_legal_terms, and the last two stay nullopt and add no key. Unlike
                    // register_, this call adds no legal version of its own, even though the terms
                    // are accepted: the body holds just the five values given here.
                    return c.account().requestMagicLink(QStringLiteral("a@b.example"), QStringLiteral("macos"),
                        QStringLiteral("ru"), QStringLiteral("ru"), true, std::nullopt, std::nullopt);
                },
                [](const MessageResponse& r) { return r.message; }),
            "sent" },
        { "requestPasswordReset", "POST", "/api/auth/forgot-password", Content::json, R"({"email":"a@b.example"})",
            ok(R"({"message":"mailed"})"),
            op(
                [](APIClient& c) {
                    // The wire path says forgot-password although the method is named
                    // requestPasswordReset, so the path can't be derived from the name. The
                    // nullopt second argument leaves only the email in the body.
                    return c.account().requestPasswordReset(QStringLiteral("a@b.example"), std::nullopt);
                },
                [](const MessageResponse& r) { return r.message; }),
            "mailed" },
        { "verifyMagicLink", "POST", "/api/auth/verify-magic", Content::json, R"({"token":"mt"})", ok(kAuth),
            op([](APIClient& c) { return c.account().verifyMagicLink(QStringLiteral("mt")); },
                [](const AuthResponse& r) { return r.accessToken; }),
            "acc" },
        { "getCurrentUser", "GET", "/api/auth/me", Content::json, std::nullopt,
            ok(R"({"id":"u1","email":"a@b.example","created_at":"2025-01-31T09:30:00Z"})"),
            op([](APIClient& c) { return c.account().getCurrentUser(); }, [](const User& r) { return r.email; }),
            "a@b.example" },
        { "changePassword", "POST", "/api/settings/change-password", Content::json,
            R"({"current_password":"old","new_password":"new"})", ok(R"({"message":"changed"})"),
            op([](APIClient& c) { return c.account().changePassword(QStringLiteral("old"), QStringLiteral("new")); },
                [](const MessageResponse& r) { return r.message; }),
            "changed" },
        { "logout", "POST", "/api/auth/logout", Content::json, "{}", ok(R"({"message":"bye"})"),
            op([](APIClient& c) { return c.account().logout(std::nullopt); },
                [](const MessageResponse& r) { return r.message; }),
            "bye" },
        { "deleteAccount", "DELETE", "/api/auth/me", Content::json, std::nullopt, ok(R"({"message":"deleted"})"),
            op([](APIClient& c) { return c.account().deleteAccount(); },
                [](const MessageResponse& r) { return r.message; }),
            "deleted" },
        { "getSettings", "GET", "/api/settings", Content::json, std::nullopt,
            ok(R"({"default_language":"ru","summary_language":"ru","summary_style":"short",)"
               R"("dictation_live_stt_provider":"d","dictation_live_stt_model":"m","recording_live_stt_provider":"d",)"
               R"("recording_live_stt_model":"m","file_stt_provider":"d","file_stt_model":"m",)"
               R"("dictation_post_filter_enabled":true,"dictation_cleanup_level":"light",)"
               R"("dictation_post_filter_provider":"p","dictation_post_filter_model":"pm"})"),
            op([](APIClient& c) { return c.account().getSettings(); },
                [](const UserSettings& r) { return r.dictationCleanupLevel; }),
            "light" },
        { "getTranscriptionOptions", "GET", "/api/settings/transcription-options", Content::json, std::nullopt,
            ok(R"({"dictation_live_stt":[],"recording_live_stt":[],"file_stt":[],"dictation_post_filter":[]})"),
            op([](APIClient& c) { return c.account().getTranscriptionOptions(); },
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
                    // Only the one field that changes is filled in. The remaining members keep
                    // their defaults and must not show up in the body, because in a PATCH a key
                    // that is present asks for a change, and a stray default would overwrite a
                    // setting the user never touched.
                    UpdateSettingsRequest update;
                    update.region = "ru";
                    // The reply is a full settings object, not just the changed region, so the
                    // result decodes into the same UserSettings type as getSettings. The reader
                    // returns "none" here where the getSettings row returns "light", which ties
                    // the value to this row's own reply.
                    return c.account().updateSettings(update);
                },
                [](const UserSettings& r) { return r.dictationCleanupLevel; }),
            "none" },
        { "getIdentity", "GET", "/api/settings/identity", Content::json, std::nullopt,
            ok(R"({"first_name":"Ann","has_voiceprint":true})"),
            op([](APIClient& c) { return c.account().getIdentity(); },
                [](const UserIdentity& r) { return r.hasVoiceprint; }),
            "true" },
        { "updateIdentity", "PATCH", "/api/settings/identity", Content::json, "{}", ok(R"({"has_voiceprint":false})"),
            op([](APIClient& c) { return c.account().updateIdentity(std::nullopt, std::nullopt); },
                [](const UserIdentity& r) { return r.hasVoiceprint; }),
            "false" },
        { "updateIdentity", "PATCH", "/api/settings/identity", Content::json,
            R"({"first_name":"Ann","last_name":"Lee"})", ok(R"({"has_voiceprint":false})"),
            op([](APIClient& c) { return c.account().updateIdentity(QStringLiteral("Ann"), QStringLiteral("Lee")); },
                [](const UserIdentity& r) { return r.hasVoiceprint; }),
            "false" },
        { "getVoiceSharing", "GET", "/api/settings/voice-sharing", Content::json, std::nullopt,
            ok(R"({"enabled":false,"can_enable":true,"has_first_name":true,"has_last_name":true,"has_voiceprint":true})"),
            op([](APIClient& c) { return c.account().getVoiceSharing(); },
                [](const VoiceSharingState& r) { return r.canEnable; }),
            "true" },
        { "enableVoiceSharing", "POST", "/api/settings/voice-sharing", Content::json, "{}",
            ok(R"({"enabled":true,"can_enable":true,"has_first_name":true,"has_last_name":true,"has_voiceprint":true})"),
            op([](APIClient& c) { return c.account().enableVoiceSharing(); },
                [](const VoiceSharingState& r) { return r.enabled; }),
            "true" },
        { "disableVoiceSharing", "DELETE", "/api/settings/voice-sharing", Content::json, std::nullopt,
            ok(R"({"enabled":false,"can_enable":true,"has_first_name":true,"has_last_name":true,"has_voiceprint":true})"),
            op([](APIClient& c) { return c.account().disableVoiceSharing(); },
                [](const VoiceSharingState& r) { return r.enabled; }),
            "false" },
    };
}

// Rows for folders, summaries and their audio, exports, people and speaker matching. Several of
// them fix that text passes through untouched: the folder name "  Work " keeps its two leading
// spaces and its trailing one, and an empty QString given to updateFolder is sent as "name":""
// instead of being dropped like a nullopt.
std::vector<Row> libraryRows()
{
    // The delete rows give op() a single lambda, since there is no result to read; their expected
    // text is "" and their reply is notJson(), so the call must succeed without decoding a body.
    // generateSummary answers "{}", which has to decode into a Summary with no text, hence "false"
    // from has_value(). The summary POSTs and rematchSpeakers carry no body, unlike the "{}" of
    // logout. In mergePerson the first id goes into the path and the second into the body as
    // into_person_id, so swapping them would merge the wrong way round.
    return {
        { "listFolders", "GET", "/api/folders", Content::json, std::nullopt,
            ok(R"([{"id":"f1","name":"Work","created_at":"2025-01-31T09:30:00Z"}])"),
            op([](APIClient& c) { return c.recordings().listFolders(); },
                [](const std::vector<Folder>& r) { return r.at(0).name; }),
            "Work" },
        { "createFolder", "POST", "/api/folders", Content::json, R"({"name":"  Work "})",
            ok(R"({"id":"f1","name":"  Work ","created_at":"2025-01-31T09:30:00Z"})"),
            op([](APIClient& c) { return c.recordings().createFolder(QStringLiteral("  Work ")); },
                [](const Folder& r) { return r.id; }),
            "f1" },
        { "updateFolder", "PATCH", "/api/folders/f1", Content::json, R"({"name":""})",
            ok(R"({"id":"f1","name":"","created_at":"2025-01-31T09:30:00Z"})"),
            op([](APIClient& c) { return c.recordings().updateFolder(QStringLiteral("f1"), QString()); },
                [](const Folder& r) { return r.id; }),
            "f1" },
        { "deleteFolder", "DELETE", "/api/folders/f1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.recordings().deleteFolder(QStringLiteral("f1")); }), "" },
        { "getSummary", "GET", "/api/recordings/r1/summary", Content::json, std::nullopt, ok(R"({"summary":"Short"})"),
            op([](APIClient& c) { return c.recordings().getSummary(QStringLiteral("r1")); },
                [](const Summary& r) { return r.summary.value_or(""); }),
            "Short" },
        { "generateSummary", "POST", "/api/recordings/r1/generate-summary", Content::json, std::nullopt, ok("{}"),
            op([](APIClient& c) { return c.recordings().generateSummary(QStringLiteral("r1")); },
                [](const Summary& r) { return r.summary.has_value(); }),
            "false" },
        { "getSummaryGeneration", "GET", "/api/recordings/r1/summary-generation", Content::json, std::nullopt,
            ok(kGeneration),
            op([](APIClient& c) { return c.recordings().getSummaryGeneration(QStringLiteral("r1")); },
                [](const SummaryGenerationState& r) { return r.progressPercent; }),
            "40" },
        { "startSummaryGeneration", "POST", "/api/recordings/r1/summary-generation", Content::json, std::nullopt,
            ok(kGeneration),
            op([](APIClient& c) { return c.recordings().startSummaryGeneration(QStringLiteral("r1")); },
                [](const SummaryGenerationState& r) { return r.stage; }),
            "llm" },
        { "getSummaryAudio", "GET", "/api/recordings/r1/summary/audio", Content::json, std::nullopt, ok(kSummaryAudio),
            op([](APIClient& c) { return c.recordings().getSummaryAudio(QStringLiteral("r1")); },
                [](const SummaryAudioState& r) { return r.status; }),
            "ready" },
        { "generateSummaryAudio", "POST", "/api/recordings/r1/summary/audio", Content::json, std::nullopt,
            ok(kSummaryAudio),
            op([](APIClient& c) { return c.recordings().generateSummaryAudio(QStringLiteral("r1")); },
                [](const SummaryAudioState& r) { return r.sourceId; }),
            "r1" },
        { "downloadSummaryAudio", "GET", "/api/recordings/r1/summary/audio/file", Content::json, std::nullopt,
            FakeResponse::text(200, "ID3audio", "audio/mpeg"),
            op([](APIClient& c) { return c.recordings().downloadSummaryAudio(QStringLiteral("r1")); },
                [](const QByteArray& r) { return r; }),
            "ID3audio" },
        { "exportRecording", "GET", "/api/recordings/r1/export?format=markdown&locale=ru", Content::none, std::nullopt,
            FakeResponse::text(200, "# Встреча", "text/markdown"),
            op(
                [](APIClient& c) {
                    // Both options travel in the query string, format before locale, and
                    // Content::none is expected where the JSON calls have Content::json. The reply
                    // is plain text with Cyrillic letters, so it must be decoded as UTF-8 on its
                    // way into the QString; a Latin-1 decoding would garble the heading and miss
                    // the expected text.
                    return c.recordings().exportRecording(
                        QStringLiteral("r1"), QStringLiteral("markdown"), QStringLiteral("ru"));
                },
                [](const QString& r) { return r; }),
            "# Встреча" },
        { "exportRecording", "GET", "/api/recordings/r1/export?format=srt", Content::none, std::nullopt,
            FakeResponse::text(200, ""),
            op(
                [](APIClient& c) {
                    // Without a locale the query ends after format=srt, with no empty "locale="
                    // left over. An empty 200 reply is a valid export and not an error. The reader
                    // turns it into the word "empty", so that the expected text differs from the
                    // "" used by rows that have no result.
                    return c.recordings().exportRecording(QStringLiteral("r1"), QStringLiteral("srt"), std::nullopt);
                },
                [](const QString& r) { return r.isEmpty() ? QStringLiteral("empty") : r; }),
            "empty" },
        { "listPeople", "GET", "/api/people", Content::json, std::nullopt, ok("[]"),
            op([](APIClient& c) { return c.recordings().listPeople(); },
                [](const std::vector<Person>& r) { return std::int64_t(r.size()); }),
            "0" },
        { "createPerson", "POST", "/api/people", Content::json, R"({"display_name":"Ann"})", ok(kPerson),
            op([](APIClient& c) { return c.recordings().createPerson(QStringLiteral("Ann"), std::nullopt); },
                [](const Person& r) { return r.displayName; }),
            "Ann" },
        { "updatePerson", "PATCH", "/api/people/p1", Content::json, "{}", ok(kPerson),
            op(
                [](APIClient& c) {
                    // Nothing is changed, but the request still goes out with "{}" as its body,
                    // not without one. The person id appears in the path alone.
                    return c.recordings().updatePerson(QStringLiteral("p1"), std::nullopt, std::nullopt);
                },
                [](const Person& r) { return r.id; }),
            "p1" },
        { "updatePerson", "PATCH", "/api/people/p1", Content::json, R"({"display_name":"Anna"})", ok(kPerson),
            op(
                [](APIClient& c) {
                    // The reply is the fixed kPerson, which doesn't echo the new name: the
                    // createPerson row reads "Ann" from the same constant. For that reason the
                    // reader checks voiceprintCount, and "Anna" matters only in the request body.
                    return c.recordings().updatePerson(QStringLiteral("p1"), QStringLiteral("Anna"), std::nullopt);
                },
                [](const Person& r) { return r.voiceprintCount; }),
            "1" },
        { "deletePerson", "DELETE", "/api/people/p1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.recordings().deletePerson(QStringLiteral("p1")); }), "" },
        { "mergePerson", "POST", "/api/people/p1/merge", Content::json, R"({"into_person_id":"p2"})", ok(kPerson),
            op([](APIClient& c) { return c.recordings().mergePerson(QStringLiteral("p1"), QStringLiteral("p2")); },
                [](const Person& r) { return r.id; }),
            "p1" },
        { "assignSpeaker", "POST", "/api/recordings/r1/assign-speaker", Content::json,
            R"({"raw_label":"S1","new_display_name":"Bob"})", ok(kRecording),
            op(
                [](APIClient& c) {
                    // The recording id goes into the path, and the label and the new name go into
                    // the body. The nullopt between them adds no key, so the name must stay in the
                    // fourth position to be sent as new_display_name.
                    return c.recordings().assignSpeaker(
                        QStringLiteral("r1"), QStringLiteral("S1"), std::nullopt, QStringLiteral("Bob"));
                },
                [](const RecordingDetail& r) { return r.id; }),
            "r1" },
        { "assignSpeaker", "POST", "/api/recordings/r1/assign-speaker", Content::json, R"({"raw_label":"S1"})",
            ok(kRecording),
            op(
                [](APIClient& c) {
                    // With both ways of naming the speaker left out, raw_label is still sent, so
                    // the body never falls back to "{}" here. The reply is a whole
                    // RecordingDetail, as in the row above, and its id is read back as "r1".
                    return c.recordings().assignSpeaker(
                        QStringLiteral("r1"), QStringLiteral("S1"), std::nullopt, std::nullopt);
                },
                [](const RecordingDetail& r) { return r.id; }),
            "r1" },
        { "rematchSpeakers", "POST", "/api/recordings/r1/rematch", Content::json, std::nullopt,
            ok(R"({"recording_id":"r1","updated_clusters":2,"matched_clusters":1})"),
            op([](APIClient& c) { return c.recordings().rematchSpeakers(QStringLiteral("r1")); },
                [](const RematchSpeakersResponse& r) { return r.updatedClusters; }),
            "2" },
    };
}

} // namespace vell::test::endpoint_rows
