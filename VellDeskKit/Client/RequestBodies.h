/*
 * Pairs plain structs with a jsonFields() table that ties a JSON key to a member; the shared Codec
 * template works from that table, so a struct holds no encoding code of its own. The caller fills
 * the members, and the table decides which keys are required and which may be missing.
 * UpdateRecordingRequestBody is the exception: it has no table and gets a handwritten codec below
 * the structs. The extern declarations at the end keep sources that include this header from
 * compiling the table-driven codecs again.
 */
#pragma once

#include "Foundation/Json/JsonCodec.h"
#include "Models/BulkRecordingAction.h"
#include "Models/CompanionConversation.h"
#include "Models/DictationCleanupContext.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// The request and reply bodies that belong to the client itself. An absent
// optional is left out of the object, with one exception: a move writes
// "folder_id" as null to take a recording out of its folder.
namespace vell {

// Has no jsonFields(), since a table's optional knows two states and the folder needs three: leave
// it alone, clear it, or set it. The Codec specialisation further down writes this body.
struct UpdateRecordingRequestBody {
    std::optional<std::string> title;
    std::optional<std::string> type;
    // Ignored unless includeFolderId is true, so setting this alone moves nothing.
    std::optional<std::string> folderId;
    bool includeFolderId = false; // not written: decides whether "folder_id" is
};

// One action for a whole list of recordings. Unlike the single update above, an absent folderId
// leaves the key out here and is not written as null.
struct BulkRecordingOperationRequest {
    std::vector<std::string> recordingIds;
    // The key is required, so a caller that leaves this untouched sends a move.
    BulkRecordingAction action = BulkRecordingAction::move;
    std::optional<std::string> folderId;
    static auto jsonFields()
    {
        using R = BulkRecordingOperationRequest;
        // The strings are the names on the wire, separate from the member names: a member can be
        // renamed freely, a key only together with the service.
        return json::FieldTable { json::required("recording_ids", &R::recordingIds),
            json::required("action", &R::action), json::optional("folder_id", &R::folderId) };
    }
};

// Times are in milliseconds, while the transcript that holds the segments gives its length in
// seconds: a segment that ends at 90 s has endMs 90000 beside a durationSeconds of 90.
struct TranscriptSegmentRequest {
    std::string text;
    std::optional<std::string> speaker;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    // Absent means no figure was given, which is not the same as a confidence of 0.
    std::optional<double> confidence;
    static auto jsonFields()
    {
        using R = TranscriptSegmentRequest;
        return json::FieldTable { json::required("text", &R::text), json::optional("speaker", &R::speaker),
            json::required("start_ms", &R::startMs), json::required("end_ms", &R::endMs),
            json::optional("confidence", &R::confidence) };
    }
};

// Segments bring their own field table, so a new segment key belongs in TranscriptSegmentRequest
// and not here.
struct SaveTranscriptRequest {
    std::vector<TranscriptSegmentRequest> segments;
    std::int64_t durationSeconds = 0;
    static auto jsonFields()
    {
        return json::FieldTable { json::required("segments", &SaveTranscriptRequest::segments),
            json::required("duration_seconds", &SaveTranscriptRequest::durationSeconds) };
    }
};

struct CreatePersonRequestBody {
    std::string displayName;
    std::optional<std::string> color;
    static auto jsonFields()
    {
        return json::FieldTable { json::required("display_name", &CreatePersonRequestBody::displayName),
            json::optional("color", &CreatePersonRequestBody::color) };
    }
};

// Both fields are optional so that an update carries just what changed. An absent value leaves its
// key out, so this body can't send null; an empty string counts as present.
struct UpdatePersonRequestBody {
    std::optional<std::string> displayName;
    std::optional<std::string> color;
    static auto jsonFields()
    {
        return json::FieldTable { json::optional("display_name", &UpdatePersonRequestBody::displayName),
            json::optional("color", &UpdatePersonRequestBody::color) };
    }
};

// Carries only the person merged into; the one being merged has to be named outside the body.
struct MergePersonRequestBody {
    std::string intoPersonId;
    static auto jsonFields()
    {
        return json::FieldTable { json::required("into_person_id", &MergePersonRequestBody::intoPersonId) };
    }
};

// The label is required, and the person is given by id or by a new name. The struct accepts one,
// both or neither, so the choice rests with whoever fills it.
struct AssignSpeakerRequestBody {
    std::string rawLabel;
    std::optional<std::string> personId;
    std::optional<std::string> newDisplayName;
    static auto jsonFields()
    {
        using R = AssignSpeakerRequestBody;
        return json::FieldTable { json::required("raw_label", &R::rawLabel), json::optional("person_id", &R::personId),
            json::optional("new_display_name", &R::newDisplayName) };
    }
};

struct FolderNameRequest {
    std::string name;
    static auto jsonFields() { return json::FieldTable { json::required("name", &FolderNameRequest::name) }; }
};

// Source and kind are plain strings, not enums: a misspelt value compiles and is sent as it
// stands.
struct CreateItemRequest {
    std::string source;
    std::string kind;
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::optional<std::string> url;
    std::optional<std::string> folderId;
    static auto jsonFields()
    {
        using R = CreateItemRequest;
        return json::FieldTable { json::required("source", &R::source), json::required("kind", &R::kind),
            json::optional("title", &R::title), json::optional("body", &R::body), json::optional("url", &R::url),
            json::optional("folder_id", &R::folderId) };
    }
};

struct CreateComparisonRequest {
    std::vector<std::string> itemIds;
    std::optional<std::string> title;
    std::optional<std::string> intent;
    static auto jsonFields()
    {
        using R = CreateComparisonRequest;
        return json::FieldTable { json::required("item_ids", &R::itemIds), json::optional("title", &R::title),
            json::optional("intent", &R::intent) };
    }
};

struct CreateMcpConnectionRequest {
    std::string serverLabel;
    std::string serverUrl;
    std::string authType;
    std::optional<std::string> authToken;
    // Required, so the 0 is sent as 0 when the caller sets no interval; it is not left out.
    std::int64_t syncIntervalMinutes = 0;
    static auto jsonFields()
    {
        using R = CreateMcpConnectionRequest;
        // secret() applies to the token's entry alone, so it has to stay attached to that entry
        // when the table is reordered or extended.
        return json::FieldTable { json::required("server_label", &R::serverLabel),
            json::required("server_url", &R::serverUrl), json::required("auth_type", &R::authType),
            json::optional("auth_token", &R::authToken).secret(),
            json::required("sync_interval_minutes", &R::syncIntervalMinutes) };
    }
};

// An optional bool has three states: true and false are both written, and only an unset one leaves
// the key out. Switching a connection off therefore needs enabled set to false, not cleared.
struct UpdateMcpConnectionRequest {
    std::optional<bool> enabled;
    std::optional<std::int64_t> syncIntervalMinutes;
    static auto jsonFields()
    {
        return json::FieldTable { json::optional("enabled", &UpdateMcpConnectionRequest::enabled),
            json::optional("sync_interval_minutes", &UpdateMcpConnectionRequest::syncIntervalMinutes) };
    }
};

struct CancelBody {
    std::optional<std::string> reason;
    static auto jsonFields() { return json::FieldTable { json::optional("reason", &CancelBody::reason) }; }
};

// Gives requests without fields a type of their own, so they go through the same codec path as the
// others.
struct EmptyBody {
    static auto jsonFields() { return json::FieldTable {}; }
};

struct CreateCompanionChatBody {
    std::optional<CompanionScope> scope;
    static auto jsonFields() { return json::FieldTable { json::optional("scope", &CreateCompanionChatBody::scope) }; }
};

// Fields are independent: setting only pinned to false unpins the chat and sends no title, scope
// or archived key.
struct UpdateCompanionChatBody {
    std::optional<std::string> title;
    std::optional<CompanionScope> scope;
    std::optional<bool> pinned;
    std::optional<bool> archived;
    static auto jsonFields()
    {
        using R = UpdateCompanionChatBody;
        return json::FieldTable { json::optional("title", &R::title), json::optional("scope", &R::scope),
            json::optional("pinned", &R::pinned), json::optional("archived", &R::archived) };
    }
};

// Members are spelt like their JSON keys here, unlike in the other structs.
struct CompanionMessageBody {
    std::string content;
    std::string client_local_date;
    std::string client_timezone;
    std::optional<std::string> viewing_recording_id;
    std::optional<std::string> viewing_folder_id;
    // Required and not optional, so an empty list still belongs in the object.
    std::vector<std::string> client_capabilities;
    static auto jsonFields()
    {
        using R = CompanionMessageBody;
        return json::FieldTable { json::required("content", &R::content),
            json::required("client_local_date", &R::client_local_date),
            json::required("client_timezone", &R::client_timezone),
            json::optional("viewing_recording_id", &R::viewing_recording_id),
            json::optional("viewing_folder_id", &R::viewing_folder_id),
            json::required("client_capabilities", &R::client_capabilities) };
    }
};

// The vocabulary is an optional list so that it can be missing altogether; vocabularyField() in
// Vocabulary.h returns nullopt, not an empty list, when no term is left.
struct CleanupRequest {
    std::string text;
    std::optional<std::vector<std::string>> vocabulary;
    std::optional<DictationCleanupContext> context;
    static auto jsonFields()
    {
        return json::FieldTable { json::required("text", &CleanupRequest::text),
            json::optional("vocabulary", &CleanupRequest::vocabulary),
            json::optional("context", &CleanupRequest::context) };
    }
};

// Needs the language both as a code and as a name; the two are separate strings, and nothing here
// checks that they agree.
struct TranslationRequest {
    std::string text;
    std::string targetLanguageCode;
    std::string targetLanguageName;
    std::optional<std::vector<std::string>> vocabulary;
    std::optional<DictationCleanupContext> context;
    static auto jsonFields()
    {
        using R = TranslationRequest;
        return json::FieldTable { json::required("text", &R::text),
            json::required("target_language_code", &R::targetLanguageCode),
            json::required("target_language_name", &R::targetLanguageName),
            json::optional("vocabulary", &R::vocabulary), json::optional("context", &R::context) };
    }
};

struct CleanupResponse {
    std::string text;
    static auto jsonFields() { return json::FieldTable { json::required("text", &CleanupResponse::text) }; }
};

struct TranslationResponse {
    std::string text;
    static auto jsonFields() { return json::FieldTable { json::required("text", &TranslationResponse::text) }; }
};

// The status is kept as text, so the struct itself does not limit which values it can hold.
struct MediaProcessingMarker {
    std::string status;
    std::string recordingId;
    static auto jsonFields()
    {
        return json::FieldTable { json::required("status", &MediaProcessingMarker::status),
            json::required("recording_id", &MediaProcessingMarker::recordingId) };
    }
};

} // namespace vell

// Has encode only, so this body can be written but not read. The specialisation must be declared
// before anything uses the codec for this type, or the general template would be picked first and
// the program would be ill-formed.
template <> struct vell::json::Codec<vell::UpdateRecordingRequestBody> {
    static nlohmann::ordered_json encode(const vell::UpdateRecordingRequestBody& body)
    {
        // Starting from an explicit object makes a body with nothing set come out as {}; a
        // default-constructed value would be null.
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        if (body.title)
            out["title"] = *body.title;
        if (body.type)
            out["type"] = *body.type;
        // With the flag set, a folderId of "f1" writes "f1" and an absent one writes null; with it
        // unset, no key appears, whatever folderId holds. Both branches are wrapped as JSON values
        // because the conditional needs one common type.
        if (body.includeFolderId)
            out["folder_id"] = body.folderId ? nlohmann::ordered_json(*body.folderId) : nlohmann::ordered_json(nullptr);
        return out;
    }
};

// Compiled once, in RequestBodies.cpp.
extern template struct vell::json::Codec<vell::BulkRecordingOperationRequest>;
extern template struct vell::json::Codec<vell::TranscriptSegmentRequest>;
extern template struct vell::json::Codec<vell::SaveTranscriptRequest>;
extern template struct vell::json::Codec<vell::CreatePersonRequestBody>;
extern template struct vell::json::Codec<vell::UpdatePersonRequestBody>;
extern template struct vell::json::Codec<vell::MergePersonRequestBody>;
extern template struct vell::json::Codec<vell::AssignSpeakerRequestBody>;
extern template struct vell::json::Codec<vell::FolderNameRequest>;
extern template struct vell::json::Codec<vell::CreateItemRequest>;
extern template struct vell::json::Codec<vell::CreateComparisonRequest>;
extern template struct vell::json::Codec<vell::CreateMcpConnectionRequest>;
extern template struct vell::json::Codec<vell::UpdateMcpConnectionRequest>;
extern template struct vell::json::Codec<vell::CancelBody>;
extern template struct vell::json::Codec<vell::EmptyBody>;
extern template struct vell::json::Codec<vell::CreateCompanionChatBody>;
extern template struct vell::json::Codec<vell::UpdateCompanionChatBody>;
extern template struct vell::json::Codec<vell::CompanionMessageBody>;
extern template struct vell::json::Codec<vell::CleanupRequest>;
extern template struct vell::json::Codec<vell::TranslationRequest>;
extern template struct vell::json::Codec<vell::CleanupResponse>;
extern template struct vell::json::Codec<vell::TranslationResponse>;
extern template struct vell::json::Codec<vell::MediaProcessingMarker>;
