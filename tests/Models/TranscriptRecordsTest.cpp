/*
 * Checks the records behind a recording's detail view: transcript segments, speaker labels,
 * summaries, action items, the state of summary jobs and the detail that holds them together. The
 * JSON tests settle what is defaulted, what may be absent and what must fail, with the path to the
 * nested value. Others go through tables for the texts shown to users and for the choice between
 * English and Russian. The last test works on a fully filled detail and checks that its
 * with-methods return a changed copy and leave the source as it was.
 */
#include "Models/ActionItem.h"
#include "Models/EnumCases.h"
#include "Models/LanguagePreference.h"
#include "Models/RecordingDetail.h"
#include "Models/Segment.h"
#include "Models/SpeakerLabelText.h"
#include "Models/Summary.h"
#include "Models/SummaryAudioState.h"
#include "Models/SummaryGenerationState.h"
#include "RecordsTestHelpers.h"

#include <gtest/gtest.h>
#include <vector>

using namespace vell;
using namespace vell::recordstest;
using Kind = json::DecodeError::Kind;

namespace {

// Sets no end time, so a duration exists only once a test adds one.
Segment segmentStartingAt(std::optional<std::int64_t> startMs)
{
    Segment segment;
    segment.id = "s";
    segment.content = "text";
    segment.startMs = startMs;
    return segment;
}

constexpr std::string_view kMinimalDetail = R"({"id":"r1","type":"note","created_at":"2025-01-31T09:30:00Z"})";

// extraMembers must not be empty, since the comma before it is already written.
std::string detailWith(std::string_view extraMembers)
{
    return std::string(R"({"id":"r1","type":"note","created_at":"2025-01-31T09:30:00Z",)") + std::string(extraMembers)
        + "}";
}

// Has no job id, so the decoded state must leave that field absent.
constexpr std::string_view kGeneration
    = R"({"recording_id":"r1","status":"running","stage":"preparing_transcript","progress_percent":40,"message":"Working"})";
constexpr std::string_view kAudio
    = R"({"source_kind":"recording","source_id":"r1","status":"queued","stage":"queued","progress_percent":0,"message":"Queued"})";

} // namespace

TEST(TranscriptSegments, MinimalSegmentDefaultsAutoAssignedToFalse)
{
    const auto segment = json::decode<Segment>(R"({"id":"s1","content":"Привет 👋","extra":1})");
    EXPECT_FALSE(segment.autoAssigned);
    EXPECT_FALSE(segment.speaker || segment.rawLabel || segment.personId || segment.displayName
        || segment.matchConfidence || segment.startMs || segment.endMs || segment.confidence);
    // auto_assigned is written as false even though the input did not have it, while the other
    // absent members stay out.
    EXPECT_EQ(encoded(segment), nlohmann::json::parse(R"({"id":"s1","auto_assigned":false,"content":"Привет 👋"})"));

    EXPECT_FALSE(json::decode<Segment>(R"({"id":"s","content":"c","auto_assigned":null})").autoAssigned);
    EXPECT_EQ(roundTrip<Segment>(R"({"id":"s","content":"c","auto_assigned":true})")["auto_assigned"], true);
    EXPECT_EQ(decodeFailure<Segment>(R"({"id":"s","content":"c","start_ms":1.5})").path(), "start_ms");
    // A whole number is fine for the floating-point confidence, but the line above refuses a
    // fraction for the integer start_ms.
    EXPECT_EQ(json::decode<Segment>(R"({"id":"s","content":"c","confidence":1})").confidence, 1.0);
    // Null in a required member is reported as a missing key, not as a wrong type.
    EXPECT_EQ(decodeFailure<Segment>(R"({"id":"s","content":null})").kind(), Kind::missingKey);
}

TEST(TranscriptSegments, FormattedStartTime)
{
    // Part seconds are dropped, so 59'999 ms gives 00:59. Minutes never roll over into hours:
    // 3'723'000 ms is 3723 s, or 62 minutes and 3 seconds. 6'000'000'000 ms does not fit in 32
    // bits and must still give 100000 minutes.
    const std::vector<std::pair<std::optional<std::int64_t>, std::string>> cases {
        { std::nullopt, "--:--" },
        { 0, "00:00" },
        { 59'999, "00:59" },
        { 60'000, "01:00" },
        { 125'000, "02:05" },
        { 3'723'000, "62:03" },
        { 6'000'000'000, "100000:00" },
        // Before the start of the recording nothing counts down: 00:00, not "00:-1".
        { -1'000, "00:00" },
        { -61'000, "00:00" },
    };
    // The -999 only marks the absent start in the failure output.
    for (const auto& [start, text] : cases)
        EXPECT_EQ(segmentStartingAt(start).formattedStartTime(), text) << start.value_or(-999);
}

TEST(TranscriptSegments, Duration)
{
    Segment segment = segmentStartingAt(1'000);
    // With the end missing there is no duration, rather than zero.
    EXPECT_EQ(segment.durationMs(), std::nullopt);
    segment.endMs = 4'500;
    EXPECT_EQ(segment.durationMs(), 3'500);
}

TEST(SpeakerLabels, DisplayLabelInBothLanguages)
{
    // An absent result means that no label is shown, which differs from an unknown label passed
    // through as it is.
    struct Case {
        std::optional<std::string> label;
        std::optional<std::string> english;
        std::optional<std::string> russian;
    };
    // Outer blanks are trimmed, and "you" and "speaker" match in any letter case. After an
    // underscore, a space or a hyphen the rest is kept as text, so 01 keeps its zero. "speaker_"
    // has nothing after the separator and "speakers" has no separator, so both are returned as
    // they are, like real names.
    const std::vector<Case> cases {
        { std::nullopt, std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
        { " \n\t", std::nullopt, std::nullopt },
        { "you", "You", "Ты" },
        { "  You \n", "You", "Ты" },
        { "YOU", "You", "Ты" },
        { "speaker", "Speaker", "Говорящий" },
        { "SPEAKER", "Speaker", "Говорящий" },
        { "speaker_0", "Speaker 0", "Говорящий 0" },
        { "SPEAKER_01", "Speaker 01", "Говорящий 01" },
        { "speaker 2", "Speaker 2", "Говорящий 2" },
        { "Speaker-B", "Speaker B", "Говорящий B" },
        { "SPEAKER_A", "Speaker A", "Говорящий A" },
        { "speaker_ 3", "Speaker 3", "Говорящий 3" },
        { "speaker_", "speaker_", "speaker_" },
        { "speakers", "speakers", "speakers" },
        { "  Host  ", "Host", "Host" },
        { "Анна", "Анна", "Анна" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.value_or("<absent>"));
        EXPECT_EQ(SpeakerLabelText::displayLabel(c.label, "en"), c.english);
        EXPECT_EQ(SpeakerLabelText::displayLabel(c.label, "ru_RU"), c.russian);
    }
}

TEST(SpeakerLabels, SegmentPicksByPresenceOnly)
{
    // display_name is present but empty. It is still the one chosen, and being blank it gives no
    // label, with no fallback to raw_label.
    auto segment = json::decode<Segment>(R"({"id":"s","content":"c","display_name":"","raw_label":"speaker_1"})");
    EXPECT_EQ(segment.speakerDisplayLabel("en"), std::nullopt);
    // raw_label goes before speaker, even though speaker is there too.
    segment = json::decode<Segment>(R"({"id":"s","content":"c","raw_label":"speaker_2","speaker":"speaker_1"})");
    EXPECT_EQ(segment.speakerDisplayLabel("en"), "Speaker 2");
    segment = json::decode<Segment>(R"({"id":"s","content":"c","speaker":"speaker_1"})");
    EXPECT_EQ(segment.speakerDisplayLabel("ru"), "Говорящий 1");
    segment = json::decode<Segment>(R"({"id":"s","content":"c"})");
    EXPECT_EQ(segment.speakerDisplayLabel("en"), std::nullopt);
    // "System" with a capital S is handled as English.
    EXPECT_EQ(SpeakerLabelText::displayLabel("speaker_0", "System"), "Speaker 0");
}

TEST(LanguagePreferenceTest, PrefersRussian)
{
    // Both lists contain Russian, but in different places, which shows that only the first entry
    // decides.
    const std::vector<std::string> russianSystem { "ru-RU", "en-US" };
    const std::vector<std::string> englishSystem { "en-GB", "ru-RU" };
    // system points at one of the lists above, which must therefore outlive the table.
    struct Case {
        std::optional<std::string_view> code;
        const std::vector<std::string>* system;
        bool russian;
    };
    // The system list matters only for the exact word "system": an absent or empty code is not
    // Russian even on a Russian system. Codes ignore case and region, but "r" alone is not enough.
    const std::vector<Case> cases {
        { std::nullopt, &russianSystem, false },
        { "", &russianSystem, false },
        { "ru", &englishSystem, true },
        { "RU", &englishSystem, true },
        { "ru_RU", &englishSystem, true },
        { "en", &russianSystem, false },
        { "en_US", &russianSystem, false },
        { "r", &russianSystem, false },
        { "system", &russianSystem, true },
        { "system", &englishSystem, false },
        { "System", &russianSystem, false },
    };
    const std::vector<std::string> noLanguages;
    for (const Case& c : cases)
        EXPECT_EQ(prefersRussian(c.code, *c.system), c.russian) << c.code.value_or("<none>");
    // An empty list of system languages must be handled without reading a first entry.
    EXPECT_FALSE(prefersRussian("system", noLanguages));
}

TEST(SummaryRecords, SummaryListsAbsentDifferFromEmpty)
{
    const auto empty = json::decode<Summary>("{}");
    EXPECT_FALSE(empty.summary || empty.keyPoints || empty.decisions || empty.topics || empty.peopleMentioned
        || empty.sentiment);
    EXPECT_EQ(encoded(empty), nlohmann::json::object());

    // An empty list is written back as an empty list, but null becomes absent and the key
    // disappears.
    EXPECT_EQ(roundTrip<Summary>(R"({"decisions":[]})"), nlohmann::json::parse(R"({"decisions":[]})"));
    EXPECT_EQ(roundTrip<Summary>(R"({"decisions":null})"), nlohmann::json::object());
    const auto decision = json::decode<Summary>(R"({"decisions":[{"decision":"Ship it"}]})");
    EXPECT_EQ(decision.decisions->at(0).context, std::nullopt);
    // Empty strings inside a list are kept and not filtered out.
    EXPECT_EQ(json::decode<Summary>(R"({"topics":["", "a"]})").topics, (std::vector<std::string> { "", "a" }));
    // A whole list may be null, but its elements may not, and a decision needs its own text even
    // when it has a context.
    for (std::string_view bad : { R"({"key_points":["a",null]})", R"({"topics":[null]})",
             R"({"people_mentioned":[null]})", R"({"decisions":[{"context":"c"}]})" }) {
        SCOPED_TRACE(std::string(bad));
        (void)decodeFailure<Summary>(bad);
    }
}

TEST(SummaryRecords, ActionItemEnumsAreExact)
{
    // Ends in a comma with the object still open, so every use must add at least one member and
    // the closing brace.
    constexpr std::string_view base = R"({"id":"a1","task":"Send notes","status":"in_progress",)";
    const auto item
        = json::decode<ActionItem>(std::string(base) + R"("due_date":"31.01.2025","created_at":"yesterday"})");
    EXPECT_EQ(item.status, ActionItemStatus::inProgress);
    EXPECT_EQ(item.priority, std::nullopt);
    const auto out = encoded(item);
    EXPECT_EQ(out["status"], "in_progress");
    // Both times are kept as plain text, so neither the dotted date nor the word "yesterday" is an
    // error.
    EXPECT_EQ(out["due_date"], "31.01.2025");
    EXPECT_EQ(out["created_at"], "yesterday");

    EXPECT_EQ(json::decode<ActionItem>(std::string(base) + R"("priority":null})").priority, std::nullopt);
    EXPECT_EQ(json::decode<ActionItem>(std::string(base) + R"("priority":"high"})").priority, ActionItemPriority::high);
    // An absent or null priority is allowed, but an unknown text is an error and does not turn
    // into an absent value.
    for (std::string_view priority : { R"("High")", R"("urgent")" })
        EXPECT_EQ(decodeFailure<ActionItem>(std::string(base) + R"("priority":)" + std::string(priority) + "}").path(),
            "priority");
    EXPECT_EQ(decodeFailure<ActionItem>(R"({"id":"a","task":"t","status":"done"})").path(), "status");
    EXPECT_EQ(decodeFailure<ActionItem>(R"({"id":"a","status":"pending"})").path(), "task");
    EXPECT_EQ(allCases<ActionItemStatus>(),
        (std::array { ActionItemStatus::pending, ActionItemStatus::inProgress, ActionItemStatus::completed,
            ActionItemStatus::cancelled }));
    // This compares with ActionItemPriority values, so both names must stand for the same type.
    EXPECT_EQ(allCases<ActionItem::Priority>(),
        (std::array { ActionItemPriority::high, ActionItemPriority::medium, ActionItemPriority::low }));
}

TEST(SummaryJobStates, DecodeAndStatusChecks)
{
    const auto generation = json::decode<SummaryGenerationState>(kGeneration);
    EXPECT_EQ(generation.jobId, std::nullopt);
    // Encoding must give back exactly the input keys, with no null for the absent job id.
    EXPECT_EQ(encoded(generation), nlohmann::json::parse(kGeneration));
    EXPECT_EQ(decodeFailure<SummaryGenerationState>(
                  R"({"recording_id":"r1","status":"running","stage":"s","progress_percent":40})")
                  .path(),
        "message");
    // 40.5 is refused and not rounded to a whole percent.
    EXPECT_EQ(decodeFailure<SummaryGenerationState>(
                  R"({"recording_id":"r1","status":"running","stage":"s","progress_percent":40.5,"message":"m"})")
                  .path(),
        "progress_percent");

    // The flags are the expected answers of the three checks, and at most one is true in a row.
    struct Case {
        std::string status;
        bool inProgress, failed, succeeded;
    };
    // The status is plain text compared exactly, so "Running" and the empty text match none of the
    // checks.
    for (const Case& c : std::vector<Case> { { "queued", true, false, false }, { "running", true, false, false },
             { "succeeded", false, false, true }, { "failed", false, true, false }, { "Running", false, false, false },
             { "", false, false, false } }) {
        SCOPED_TRACE(c.status);
        // Only the status changes from row to row, so nothing else in the record can explain a
        // different answer.
        SummaryAudioState audio = json::decode<SummaryAudioState>(kAudio);
        audio.status = c.status;
        EXPECT_EQ(audio.isInProgress(), c.inProgress);
        EXPECT_EQ(audio.isFailed(), c.failed);
        EXPECT_EQ(audio.isSucceeded(), c.succeeded);
        SummaryGenerationState state = generation;
        state.status = c.status;
        EXPECT_EQ(state.isInProgress(), c.inProgress);
        EXPECT_EQ(state.isFailed(), c.failed);
    }
}

TEST(SummaryJobStates, EqualityCoversEveryField)
{
    const auto audio = json::decode<SummaryAudioState>(kAudio);
    auto failedLater = audio;
    EXPECT_EQ(audio, failedLater);
    // The default timestamp is 1970-01-01, a present value, and so must differ from an absent one.
    failedLater.failedAt = Timestamp {};
    EXPECT_NE(audio, failedLater);

    // Cuts off the closing brace, appends two null members and closes the object again.
    const std::string withNulls
        = std::string(kAudio.substr(0, kAudio.size() - 1)) + R"(,"byte_size":null,"duration_seconds":null})";
    const auto nulls = json::decode<SummaryAudioState>(withNulls);
    EXPECT_EQ(nulls.byteSize, std::nullopt);
    // Null and absent members decode to equal records.
    EXPECT_EQ(nulls, audio);
}

TEST(RecordingDetailRecords, MinimalDetailHasEmptyListsAndWritesThem)
{
    // The three lists of a detail are plain lists, unlike the optional ones in a summary: absent
    // and null both become empty, and empty ones are written.
    const auto detail = json::decode<RecordingDetail>(kMinimalDetail);
    EXPECT_EQ(detail.status, RecordingStatus::pendingUpload);
    EXPECT_TRUE(detail.segments.empty() && detail.actionItems.empty() && detail.highlights.empty());
    EXPECT_FALSE(detail.summary || detail.summaryGeneration || detail.summaryAudio || detail.title);
    EXPECT_EQ(encoded(detail),
        nlohmann::json::parse(R"({"id":"r1","type":"note","status":"pending_upload","created_at":"2025-01-31T09:30:00Z",
            "segments":[],"action_items":[],"highlights":[]})"));

    const auto nulls = json::decode<RecordingDetail>(
        detailWith(R"("segments":null,"action_items":null,"highlights":null,"status":null)"));
    EXPECT_TRUE(nulls.segments.empty() && nulls.actionItems.empty() && nulls.highlights.empty());
    EXPECT_EQ(nulls.status, RecordingStatus::pendingUpload);
}

TEST(RecordingDetailRecords, NestedFailuresFailTheDetail)
{
    struct Case {
        std::string_view members;
        std::string_view path;
    };
    // Each row has one fault, and the path must lead to it through the parent. In the segments row
    // the first two are valid, so the index has to be 2.
    const std::vector<Case> cases {
        { R"("status":"archived")", "status" },
        { R"("summary_generation":{"recording_id":"r1","status":"running","stage":"s","progress_percent":1})",
            "summary_generation.message" },
        { R"("segments":[{"id":"a","content":"x"},{"id":"b","content":"y"},{"id":"c","content":"z","start_ms":"0"}])",
            "segments[2].start_ms" },
        { R"("highlights":[{"id":"h","recording_id":"r1","category":"c","title":"t"}])", "highlights[0].importance" },
    };
    for (const Case& c : cases) {
        const auto error = decodeFailure<RecordingDetail>(detailWith(c.members));
        EXPECT_EQ(error.path(), c.path) << c.members;
    }
    // The reason has the same wording as for a plain recording.
    EXPECT_EQ(decodeFailure<RecordingDetail>(detailWith(R"("status":"archived")")).reason(),
        "Unknown RecordingStatus value: 'archived'");

    // The same highlight as in the failing row, now with its importance, decodes and leaves its
    // start time absent.
    const auto highlight = json::decode<RecordingDetail>(
        detailWith(R"("highlights":[{"id":"h","recording_id":"r1","category":"c","title":"t","importance":"high"}])"));
    EXPECT_EQ(highlight.highlights.at(0).startMs, std::nullopt);
}

TEST(RecordingDetailRecords, CopyWithReplacesOneField)
{
    // Fills the title, the summary, both job states and one segment, so that a copy losing any of
    // these would show up below.
    const auto detail
        = json::decode<RecordingDetail>(detailWith(std::string(R"("title":"Sync","summary":{"summary":"S"},)")
            + R"("summary_generation":)" + std::string(kGeneration) + R"(,"summary_audio":)" + std::string(kAudio)
            + R"(,"segments":[{"id":"s","content":"c"}])"));

    // Passing nullopt clears the field; it does not mean "leave unchanged".
    const auto cleared = detail.withSummaryGeneration(std::nullopt);
    EXPECT_FALSE(cleared.summaryGeneration);
    // The source keeps its value, so the change went into a copy.
    EXPECT_TRUE(detail.summaryGeneration);
    EXPECT_EQ(cleared.summaryAudio, detail.summaryAudio);
    EXPECT_EQ(cleared.summary->summary, "S");
    EXPECT_EQ(cleared.segments.size(), 1U);

    const auto untitled = detail.withTitle(std::nullopt);
    EXPECT_FALSE(encoded(untitled).contains("title"));
    EXPECT_EQ(detail.title, "Sync");

    // Copies the state out first, so that changing it does not touch the detail.
    auto state = *detail.summaryAudio;
    state.status = "succeeded";
    EXPECT_EQ(detail.withSummaryAudio(state).summaryAudio, state);
    EXPECT_FALSE(detail.withSummary(std::nullopt).summary);
    Summary replacement;
    replacement.summary = "New";
    EXPECT_EQ(detail.withSummary(replacement).summary->summary, "New");
}
