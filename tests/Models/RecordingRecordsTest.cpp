/*
 * Checks how recordings, folders, share links and bulk actions travel as JSON, and which texts a
 * recording shows to the user. The JSON tests decode small texts built around a minimal recording,
 * then look at the fields, the re-encoded value or the kind, path and reason of the error. The
 * label tests take that same minimal recording, set its status and sometimes a failure message,
 * and compare the English and Russian results with tables. Links that carry a token or signature
 * must survive encoding but stay out of the debug text.
 */
#include "Models/BulkRecordingAction.h"
#include "Models/BulkRecordingOperationResponse.h"
#include "Models/CreateRecordingRequest.h"
#include "Models/EnumCases.h"
#include "Models/Folder.h"
#include "Models/Recording.h"
#include "Models/RecordingShareLink.h"
#include "RecordsTestHelpers.h"

#include <QString>
#include <gtest/gtest.h>
#include <vector>

using namespace vell;
using namespace vell::recordstest;
using Kind = json::DecodeError::Kind;

namespace {

// Has no status on purpose: decoding must fill that one in by itself.
constexpr std::string_view kMinimalRecording = R"({"id":"r1","type":"meeting","created_at":"2025-01-31T09:30:00Z"})";

// Splices raw member text into the minimal recording. The text must not be empty, because the
// comma before it is already written and a trailing comma is not valid JSON.
std::string recordingWith(std::string_view extraMembers)
{
    return std::string(R"({"id":"r1","type":"meeting","created_at":"2025-01-31T09:30:00Z",)")
        + std::string(extraMembers) + "}";
}

// Everything but the status stays as the minimal JSON leaves it, so a label can depend only on the
// status and on what the test sets afterwards.
Recording recordingWithStatus(RecordingStatus status)
{
    Recording recording = json::decode<Recording>(kMinimalRecording);
    recording.status = status;
    return recording;
}

} // namespace

TEST(RecordingRecords, MinimalRecordingGetsPendingUploadAndWritesOnlyItsRequiredKeys)
{
    const auto recording = json::decode<Recording>(kMinimalRecording);
    EXPECT_EQ(recording.status, RecordingStatus::pendingUpload);
    EXPECT_FALSE(recording.title || recording.audioUrl || recording.failureCode || recording.failureMessage
        || recording.uploadedAt || recording.durationSeconds || recording.language || recording.folderId
        || recording.deletedAt || recording.starredAt);
    // The defaulted status is written back, so the output has one key more than the input; the
    // absent optional members are not written.
    EXPECT_EQ(encoded(recording),
        nlohmann::json::parse(
            R"({"id":"r1","type":"meeting","status":"pending_upload","created_at":"2025-01-31T09:30:00Z"})"));
}

TEST(RecordingRecords, StatusDecodingIsStrictWithItsOwnMessage)
{
    // A row with a status must decode to it, and its failure and reason are then not read. A row
    // without one must fail with the given kind; an empty reason means that the wording is not
    // compared.
    struct Case {
        std::string_view member;
        std::optional<RecordingStatus> status;
        Kind failure;
        std::string_view reason;
    };
    // Null counts as absent and gives the default, but an empty string is an unknown value. A
    // number fails earlier, as a type mismatch, before any enum text is looked up.
    const std::vector<Case> cases {
        { R"("status":null)", RecordingStatus::pendingUpload, {}, {} },
        { R"("status":"ready")", RecordingStatus::ready, {}, {} },
        { R"("status":"failed")", RecordingStatus::failed, {}, {} },
        { R"("status":"PROCESSING")", std::nullopt, Kind::invalidValue, "Unknown RecordingStatus value: 'PROCESSING'" },
        { R"("status":"deleted")", std::nullopt, Kind::invalidValue, "Unknown RecordingStatus value: 'deleted'" },
        { R"("status":"")", std::nullopt, Kind::invalidValue, "Unknown RecordingStatus value: ''" },
        { R"("status":3)", std::nullopt, Kind::typeMismatch, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member));
        const std::string text = recordingWith(c.member);
        if (c.status) {
            EXPECT_EQ(json::decode<Recording>(text).status, *c.status);
            continue;
        }
        const auto error = decodeFailure<Recording>(text);
        EXPECT_EQ(error.kind(), c.failure);
        EXPECT_EQ(error.path(), "status");
        if (!c.reason.empty()) {
            EXPECT_EQ(error.reason(), c.reason);
        }
    }
    EXPECT_EQ(encoded(json::decode<Recording>(recordingWith(R"("status":"ready")")))["status"], "ready");
}

TEST(RecordingRecords, OneBadRecordFailsTheWholeList)
{
    // The first record is valid and the second has an unknown type. The error path must therefore
    // hold the zero-based index 1 as well as the key, and the good record is not returned on its
    // own.
    const std::string list = "[" + std::string(kMinimalRecording)
        + R"(,{"id":"r2","type":"interview","created_at":"2025-01-31T09:30:00Z"}])";
    const auto error = decodeFailure<std::vector<Recording>>(list);
    EXPECT_NE(error.path().find("type"), std::string::npos) << error.path();
    EXPECT_NE(error.path().find("1"), std::string::npos) << error.path();

    // Unlike status, type has no default, so leaving it out is an error.
    EXPECT_EQ(decodeFailure<Recording>(R"({"id":"r1","created_at":"2025-01-31T09:30:00Z"})").kind(), Kind::missingKey);
    EXPECT_EQ(decodeFailure<Recording>(recordingWith(R"("duration_seconds":"95")")).kind(), Kind::typeMismatch);
    EXPECT_EQ(decodeFailure<Recording>(recordingWith(R"("title":7)")).path(), "title");
    EXPECT_EQ(json::decode<Recording>(recordingWith(R"("duration_seconds":95)")).durationSeconds, 95);
}

TEST(RecordingRecords, TextPassesThroughUnchangedAndUnknownKeysAreDropped)
{
    // The title mixes Cyrillic with an emoji, which lies outside the 16-bit range of Unicode, so
    // both must pass through decoding and encoding byte for byte. The null folder_id becomes an
    // absent value and is therefore not written again.
    const auto recording = json::decode<Recording>(
        R"({"id":"3f2b8c1e-9a4d-4e7f-b1c2-d3e4f5a6b7c8","type":"note","title":"Планёрка 🎙","created_at":"2025-01-31T09:30:00Z","extra":{"x":1},"folder_id":null})");
    EXPECT_EQ(recording.id, "3f2b8c1e-9a4d-4e7f-b1c2-d3e4f5a6b7c8");
    EXPECT_EQ(recording.title, "Планёрка 🎙");
    const auto out = encoded(recording);
    EXPECT_EQ(out["id"], "3f2b8c1e-9a4d-4e7f-b1c2-d3e4f5a6b7c8");
    EXPECT_EQ(out["title"], "Планёрка 🎙");
    EXPECT_FALSE(out.contains("extra"));
    EXPECT_FALSE(out.contains("folder_id"));

    // This time has no zone suffix, and the folder must decode all the same.
    const auto folder = json::decode<Folder>(R"({"id":"f","name":"Встречи","created_at":"2025-01-31T09:30:00"})");
    EXPECT_EQ(encoded(folder)["name"], "Встречи");
    EXPECT_EQ(decodeFailure<Folder>(R"({"id":"f","created_at":"2025-01-31T09:30:00Z"})").path(), "name");
}

TEST(RecordingRecords, RequestAndBulkRecords)
{
    CreateRecordingRequest request;
    request.type = RecordingType::note;
    request.language = "multi";
    // Members of the request that were not assigned must not appear, not even as null.
    EXPECT_EQ(encoded(request), nlohmann::json::parse(R"({"type":"note","language":"multi"})"));

    const auto bulk = json::decode<BulkRecordingOperationResponse>(R"({"processed":3,"failed":0})");
    EXPECT_EQ(bulk.processed, 3);
    EXPECT_EQ(bulk.failed, 0);
    // A missing count is an error and is not read as zero.
    EXPECT_EQ(decodeFailure<BulkRecordingOperationResponse>(R"({"processed":3})").path(), "failed");

    EXPECT_EQ(json::encode(BulkRecordingAction::move), R"("move")");
    // The underscore exists only in C++, where delete is a keyword; the JSON text has none.
    EXPECT_EQ(json::encode(BulkRecordingAction::delete_), R"("delete")");
    EXPECT_EQ(json::decode<BulkRecordingAction>(R"("delete")"), BulkRecordingAction::delete_);
    EXPECT_EQ(decodeFailure<BulkRecordingAction>(R"("MOVE")").kind(), Kind::invalidValue);
}

TEST(RecordingRecords, RawValuesAndCaseLists)
{
    // The lookup needs the exact text, including case and underscore, and answers an unknown text
    // with nullopt instead of throwing.
    EXPECT_EQ(json::enumFromString<RecordingStatus>("pending_upload"), RecordingStatus::pendingUpload);
    EXPECT_EQ(json::enumFromString<RecordingStatus>("Pending_upload"), std::nullopt);
    EXPECT_EQ(json::enumFromString<RecordingStatus>("pending-upload"), std::nullopt);
    EXPECT_EQ(json::enumToString(RecordingType::reflection), "reflection");
    // The arrays are compared element by element, so the order of the cases is checked along with
    // their number.
    EXPECT_EQ(allCases<RecordingType>(),
        (std::array { RecordingType::meeting, RecordingType::note, RecordingType::reflection }));
    EXPECT_EQ(allCases<RecordingStatus>(),
        (std::array { RecordingStatus::pendingUpload, RecordingStatus::uploading, RecordingStatus::processing,
            RecordingStatus::ready, RecordingStatus::failed }));
}

TEST(RecordingRecords, ShareLinkNeedsAValidUrlAndIsNeverPrinted)
{
    // The secret stands both in the token and inside the URL, so the single search in the debug
    // text below covers the two places.
    constexpr std::string_view link
        = R"({"recording_id":"r1","token":"tok-SECRET","url":"https://vell.example/s/tok-SECRET","created_at":"2025-01-31T09:30:00.123456Z"})";
    const auto decoded = json::decode<RecordingShareLink>(link);
    EXPECT_EQ(decoded.url.toString(), "https://vell.example/s/tok-SECRET");
    // Hiding applies to the debug text alone; the encoded record still has to carry the full link.
    EXPECT_EQ(encoded(decoded)["url"], "https://vell.example/s/tok-SECRET");
    EXPECT_EQ(json::debugString(decoded).find("tok-SECRET"), std::string::npos) << json::debugString(decoded);

    // An empty URL and a malformed one, with a space in the host and a stray bracket, are both
    // decode errors on the url key.
    for (std::string_view url : { R"("")", R"("http://exa mple.com/[")" }) {
        SCOPED_TRACE(std::string(url));
        const std::string text = R"({"recording_id":"r1","token":"t","url":)" + std::string(url)
            + R"(,"created_at":"2025-01-31T09:30:00Z"})";
        EXPECT_EQ(decodeFailure<RecordingShareLink>(text).path(), "url");
    }
}

TEST(RecordingRecords, SignedAudioUrlIsNeverPrinted)
{
    const auto recording
        = json::decode<Recording>(recordingWith(R"("audio_url":"https://cdn.example/a.m4a?X-Amz-Signature=abc123")"));
    EXPECT_EQ(json::debugString(recording).find("abc123"), std::string::npos);
    // The signature is missing from the debug text but must stay in the JSON, or the link would
    // stop working after a round trip.
    EXPECT_EQ(encoded(recording)["audio_url"], "https://cdn.example/a.m4a?X-Amz-Signature=abc123");
}

// Builds 20 rows: three flag combinations for each of the five statuses, and then five rows
// without flags, where the status alone decides. A permanent failure outranks everything else, a
// failed status outranks the local backup, and the local backup outranks the remaining statuses.
TEST(RecordingStatusLabel, FlagsTakePrecedenceOverStatus)
{
    using S = RecordingStatus;
    // An absent label means that the recording shows no status text.
    struct Case {
        bool permanentFailure;
        bool localBackup;
        S status;
        std::optional<std::string> english;
        std::optional<std::string> russian;
    };
    std::vector<Case> cases;
    for (S status : allCases<S>()) {
        cases.push_back({ true, true, status, "Needs attention", "Нужно внимание" });
        cases.push_back({ true, false, status, "Needs attention", "Нужно внимание" });
        // A local copy does not hide a failure: with the backup flag set, failed still asks for
        // attention, while ready, for example, becomes "Saved locally".
        if (status == S::failed)
            cases.push_back({ false, true, status, "Needs attention", "Нужно внимание" });
        else
            cases.push_back({ false, true, status, "Saved locally", "Сохранено локально" });
    }
    cases.push_back({ false, false, S::pendingUpload, "Waiting to sync", "Ждет синхронизации" });
    cases.push_back({ false, false, S::uploading, "Syncing in background", "Синхронизируется в фоне" });
    cases.push_back({ false, false, S::processing, "Processing", "Обрабатывается" });
    // With no flag set, ready is the one status without a label.
    cases.push_back({ false, false, S::ready, std::nullopt, std::nullopt });
    cases.push_back({ false, false, S::failed, "Needs attention", "Нужно внимание" });

    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "permanent=" << c.permanentFailure << " backup=" << c.localBackup
                                          << " status=" << json::enumToString(c.status));
        const Recording recording = recordingWithStatus(c.status);
        EXPECT_EQ(recording.statusLabel(c.localBackup, c.permanentFailure, "en"), c.english);
        EXPECT_EQ(recording.statusLabel(c.localBackup, c.permanentFailure, "ru"), c.russian);
        // englishStatusLabel takes no flags, so it can be compared only with the rows in which
        // both are false.
        if (!c.permanentFailure && !c.localBackup) {
            EXPECT_EQ(recording.englishStatusLabel(), c.english);
        }
    }
}

TEST(RecordingStatusLabel, DisplayTitleIsTitleCaseAndNamesReady)
{
    // Unlike the row label, the title exists for ready too.
    const std::vector<std::pair<RecordingStatus, std::string_view>> titles {
        { RecordingStatus::pendingUpload, "Waiting to Sync" },
        { RecordingStatus::uploading, "Syncing in Background" },
        { RecordingStatus::processing, "Processing" },
        { RecordingStatus::ready, "Ready" },
        { RecordingStatus::failed, "Needs Attention" },
    };
    for (const auto& [status, title] : titles) {
        EXPECT_EQ(displayTitle(status), title);
        // isFailed must be true for the failed status and false for the other four.
        EXPECT_EQ(recordingWithStatus(status).isFailed(), status == RecordingStatus::failed);
    }
    // The row label and the title differ in their capitals.
    EXPECT_NE(recordingWithStatus(RecordingStatus::failed).englishStatusLabel(),
        std::string(displayTitle(RecordingStatus::failed)));
}

TEST(RecordingStatusLabel, LanguageCodes)
{
    const Recording recording = recordingWithStatus(RecordingStatus::processing);
    // Neither letter case nor a region after an underscore changes the language: RU and ru_RU both
    // select Russian.
    for (std::optional<std::string_view> code : { std::optional<std::string_view>("ru"),
             std::optional<std::string_view>("RU"), std::optional<std::string_view>("ru_RU") })
        EXPECT_EQ(recording.statusLabel(false, false, code), "Обрабатывается") << *code;
    // An empty or absent code falls back to English, and so does "System" with a capital S.
    for (std::optional<std::string_view> code : { std::optional<std::string_view>("en"),
             std::optional<std::string_view>("en_US"), std::optional<std::string_view>(""),
             std::optional<std::string_view>(), std::optional<std::string_view>("System") })
        EXPECT_EQ(recording.statusLabel(false, false, code), "Processing") << code.value_or("<none>");
}

// Covers the ways a stored message can end up on screen: not at all, trimmed, shortened, or
// replaced by one fixed sentence when it is technical or very long.
TEST(RecordingStatusLabel, FailureMessageIsShownSafelyAndShort)
{
    const std::string sentence = "We couldn't finish saving your recording right now. Please try again in a moment.";
    // The two lengths fall on different sides of a limit: 150 characters are shortened to 87 plus
    // three dots, 90 in all, while 200 characters are replaced by the sentence.
    const std::string plain150(150, 'a');
    const std::string plain200(200, 'b');
    // Each of these letters takes two bytes in UTF-8, so the text has 150 characters but 300
    // bytes. It must be shortened like the 150 Latin letters, which shows that length is counted
    // in characters. A cut after 87 bytes would also split a letter.
    QString cyrillic150;
    for (int i = 0; i < 150; ++i)
        cyrillic150 += QChar(0x0436); // ж
    const std::string cyrillicCut = QString(cyrillic150.left(87) + QStringLiteral("...")).toStdString();

    struct Case {
        std::optional<std::string> message;
        std::optional<std::string> shown;
    };
    // Blank text counts as no message, outer spaces are trimmed and an inner line break becomes a
    // space. The rows about a socket, JSON and a timeout must give the fixed sentence instead of
    // their own words.
    const std::vector<Case> cases {
        { std::nullopt, std::nullopt },
        { " \n\t ", std::nullopt },
        { "  Audio was too short.  ", "Audio was too short." },
        { "Socket closed by peer", sentence },
        { "Invalid JSON in transcript", sentence },
        { "Upload timed out", sentence },
        { "First line\nsecond line", "First line second line" },
        { plain150, plain150.substr(0, 87) + "..." },
        { plain200, sentence },
        { cyrillic150.toStdString(), cyrillicCut },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.value_or("<none>"));
        Recording recording = recordingWithStatus(RecordingStatus::failed);
        recording.failureMessage = c.message;
        EXPECT_EQ(recording.userFacingFailureMessage(), c.shown);
        // The yes-or-no check must agree with whether a text is returned, including for blank
        // messages, which are present but show nothing.
        EXPECT_EQ(recording.hasUserFacingFailureMessage(), c.shown.has_value());
    }
    // At 81 characters the sentence stays within the 90 that a shortened message takes.
    EXPECT_EQ(sentence.size(), 81U);
}
