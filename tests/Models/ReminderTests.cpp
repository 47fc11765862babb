/*
 * Checks how times are written as UTC text and how the reminder and dictation records use them.
 * The first test pins the text format itself, and later ones rely on the same formatter and on a
 * helper that builds instants from calendar parts. Reminder times are parsed into instants,
 * whereas the dictation requests carry their time as ready text and write it unchanged. Malformed
 * replies must fail, and where it matters the path to the bad value is checked.
 */
#include "Models/DictationEntryDTO.h"
#include "Models/InternetDateTime.h"
#include "Models/RecordsTestHelpers.h"
#include "Models/Reminder.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using namespace std::chrono;
using recordstest::decodeFailure;

// sys_days counts days from 1970-01-01 without any time zone, so the sum is a UTC instant whatever
// zone the machine uses.
Timestamp utc(int y, unsigned mo, unsigned d, int h, int mi, int s)
{
    return Timestamp(sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s));
}

TEST(InternetDateTimeTest, WritesUtcWholeSeconds)
{
    EXPECT_EQ(internetDateTimeText(utc(2026, 3, 1, 14, 5, 9)), "2026-03-01T14:05:09Z");
    // 16:05:09 at two hours ahead of UTC is the same instant.
    EXPECT_EQ(
        internetDateTimeText(Timestamp(sys_days(year(2026) / 3 / 1) + hours(16) + minutes(5) + seconds(9)) - hours(2)),
        "2026-03-01T14:05:09Z");
    // Fractions are dropped, not rounded: 9.999999 seconds still gives 09.
    EXPECT_EQ(internetDateTimeText(utc(2026, 3, 1, 14, 5, 9) + microseconds(999999)), "2026-03-01T14:05:09Z");
    // This instant is half a second before 1970, or -0.5 s. Rounding down gives -1 s and so
    // 23:59:59; cutting towards zero would give 1970-01-01T00:00:00Z.
    EXPECT_EQ(internetDateTimeText(utc(1969, 12, 31, 23, 59, 59) + microseconds(500000)), "1969-12-31T23:59:59Z");
}

TEST(ReminderCreateRequestTest, WritesItsDueTimeAsUtcText)
{
    const ReminderCreateRequest request { "Call", utc(2026, 3, 1, 21, 30, 0) + milliseconds(250), std::nullopt,
        std::nullopt };
    // The 250 ms are lost in the text, and the two absent members are left out.
    EXPECT_EQ(json::encode(request), R"({"text":"Call","due_at":"2026-03-01T21:30:00Z"})");
    // 23:30 at two hours ahead of UTC is 21:30 UTC, so the offset is applied while reading.
    const auto back = json::decode<ReminderCreateRequest>(R"({"text":"Call","due_at":"2026-03-01T23:30:00+02:00"})");
    EXPECT_EQ(back.dueAt, utc(2026, 3, 1, 21, 30, 0));
    // Everything but the last member is equal, so the difference comes from an absent map against
    // an empty one.
    EXPECT_NE(
        request, (ReminderCreateRequest { "Call", request.dueAt, std::nullopt, std::map<std::string, JSONValue> {} }));
}

TEST(ReminderTest, MetadataIsRequiredAndOptionalTimesMayBeNull)
{
    // Lacks metadata and the braces, so that the same text can serve both the passing and the
    // failing case.
    constexpr const char* base
        = R"("id":"r","text":"t","due_at":"2026-03-01T14:05:09Z","status":"whatever","source":"chat",)"
          R"("created_at":"2026-03-01T14:05:09Z","updated_at":"2026-03-01T14:05:09Z")";
    const auto reminder = json::decode<Reminder>(
        "{" + std::string(base) + R"(,"metadata":{},"sent_at":null,"failed_at":null,"source_ref":null,"error":null})");
    EXPECT_EQ(reminder.status, "whatever");
    EXPECT_TRUE(reminder.metadata.empty());
    EXPECT_EQ(reminder.sentAt, std::nullopt);
    EXPECT_EQ(decodeFailure<Reminder>("{" + std::string(base) + "}").path(), "metadata");
    // An empty list is a valid answer, but the reminders key itself must be there.
    EXPECT_TRUE(json::decode<ReminderListResponse>(R"({"reminders":[]})").reminders.empty());
    decodeFailure<ReminderListResponse>("{}");
}

TEST(DictationSyncTest, RequestsWriteTheirTextTimeUnchangedAndLeaveOutAbsentParts)
{
    const auto id = *Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    const CreateDictationEntryRequest entry { id, "raw", std::nullopt, 2.5, 1,
        internetDateTimeText(utc(2026, 3, 1, 14, 5, 9)) };
    // The id is read in lower case and written in upper case. The absent third member leaves no
    // key.
    EXPECT_EQ(json::encode(entry),
        R"({"client_entry_id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","raw_text":"raw",)"
        R"("duration_seconds":2.5,"word_count":1,"occurred_at":"2026-03-01T14:05:09Z"})");
    // The time is plain text here, so even a text that is no date must be encoded without an
    // error.
    const CreateDictionaryWordRequest word { id, "Vell", std::nullopt, "not parsed" };
    EXPECT_EQ(recordstest::encodedKeys(word), (std::set<std::string> { "client_word_id", "word", "occurred_at" }));
}

TEST(DictationSyncTest, ReturnedEntriesDecodeStrictly)
{
    const auto entry = json::decode<DictationEntryDTO>(R"({"client_entry_id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8",
        "raw_text":"","cleaned_text":null,"duration_seconds":3,"word_count":0,"occurred_at":"2026-03-01T14:05:09Z"})");
    // Ids are equal by value, whatever the letter case of the text they were read from.
    EXPECT_EQ(entry.clientEntryID, *Uuid::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    // A whole number in JSON is accepted for this floating-point field.
    EXPECT_EQ(entry.durationSeconds, 3.0);
    EXPECT_EQ(entry.cleanedText, std::nullopt);
    EXPECT_EQ(decodeFailure<std::vector<DictationEntryDTO>>(R"([{"client_entry_id":"nope","raw_text":"",
        "duration_seconds":3,"word_count":0,"occurred_at":"2026-03-01T14:05:09Z"}])")
                  .path(),
        "[0].client_entry_id");
    // Digits inside a string do not count as a number.
    decodeFailure<DictationEntryDTO>(R"({"client_entry_id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8",
        "raw_text":"","duration_seconds":3,"word_count":"0","occurred_at":"2026-03-01T14:05:09Z"})");
}

} // namespace
} // namespace vell
