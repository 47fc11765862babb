/*
 * Tests inbox pages and the rows inside them: decoding, encoding, equality and the texts of their
 * enums. A minimal row serves as the base, and the other cases add, replace or remove one member
 * of it. The page helper wraps row text in a complete reply, so the same row can be tested alone
 * or as part of a list.
 */
#include "Models/InboxResponse.h"
#include "Models/InboxRow.h"
#include "RecordsTestHelpers.h"

#include <chrono>
#include <gtest/gtest.h>
#include <vector>

using namespace vell;
using namespace vell::recordstest;
using Kind = json::DecodeError::Kind;

namespace {

// Contains the twelve required members plus unknown ones, both at the top and inside detail. One
// time has a fraction of a second and the other has none, so both forms must parse.
constexpr std::string_view kRow = R"({"id":"row1","source_kind":"recording","source_id":"r1",
    "detail":{"kind":"recording","id":"r1","extra":true},"source_label":"Запись 🎙","activity_at":"2025-01-31T09:30:00Z",
    "created_at":"2025-01-31T09:00:00.5Z","status":"ready","is_starred":false,"is_pinned":true,"is_archived":false,
    "is_trashed":false,"unknown":[1,2]})";

// Inserts the text unchanged, so several rows must already be separated by commas. The page it
// builds has a cursor.
std::string page(std::string_view rows)
{
    return "{\"rows\":[" + std::string(rows) + "],\"has_more\":true,\"next_cursor\":\"abc\"}";
}

} // namespace

TEST(InboxRecords, EmptyPageAndCursor)
{
    const auto empty = json::decode<InboxResponse>(R"({"rows":[],"has_more":false})");
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(empty.nextCursor, std::nullopt);
    EXPECT_EQ(encoded(empty), nlohmann::json::parse(R"({"rows":[],"has_more":false})"));
    // A null cursor and a missing cursor both mean an empty optional, so the two pages are equal.
    EXPECT_EQ(json::decode<InboxResponse>(R"({"rows":[],"has_more":false,"next_cursor":null})"), empty);
    EXPECT_EQ(json::decode<InboxResponse>(page(kRow)).nextCursor, "abc");
}

TEST(InboxRecords, MinimalRowWritesTwelveKeys)
{
    const auto row = json::decode<InboxRow>(kRow);
    // This tests presence, not content: hasSummary would count as set even if it held false.
    EXPECT_FALSE(row.title || row.sublabel || row.updatedAt || row.occurredAt || row.sourceStatus || row.error
        || row.folderId || row.durationSeconds || row.language || row.hasSummary);
    EXPECT_EQ(row.detail, (InboxDetailRef { InboxSourceKind::recording, "r1" }));
    EXPECT_TRUE(row.isPinned);
    EXPECT_EQ(encodedKeys(row),
        (std::set<std::string> { "id", "source_kind", "source_id", "detail", "source_label", "activity_at",
            "created_at", "status", "is_starred", "is_pinned", "is_archived", "is_trashed" }));
    // The extra member inside detail is dropped when the row is written back.
    EXPECT_EQ(encoded(row)["detail"], nlohmann::json::parse(R"({"kind":"recording","id":"r1"})"));
    EXPECT_EQ(encoded(row)["source_label"], "Запись 🎙");
}

TEST(InboxRecords, BadRowsFailTheWholePage)
{
    // Pairs a broken row with the path expected if that row came first in the page.
    struct Case {
        std::string row;
        std::string_view path;
    };
    // "needs_attention" is a valid filter but not a row status, and "Ready" fails on letter case.
    // The detail and error rows show that a failure in a nested object extends the path.
    const std::vector<Case> cases {
        { withoutMember(kRow, "is_pinned"), "rows[0].is_pinned" },
        { withoutMember(kRow, "is_trashed"), "rows[0].is_trashed" },
        { withMember(kRow, "status", R"("needs_attention")"), "rows[0].status" },
        { withMember(kRow, "status", R"("Ready")"), "rows[0].status" },
        { withMember(kRow, "source_kind", R"("email")"), "rows[0].source_kind" },
        { withMember(kRow, "detail", R"({"kind":"note","id":"x"})"), "rows[0].detail.kind" },
        { withMember(kRow, "error", R"({"code":"E"})"), "rows[0].error.message" },
        { withMember(kRow, "duration_seconds", "12.5"), "rows[0].duration_seconds" },
        { withMember(kRow, "has_summary", R"("yes")"), "rows[0].has_summary" },
        { withMember(kRow, "activity_at", R"("31/01/2025")"), "rows[0].activity_at" },
    };
    for (const Case& c : cases) {
        // A valid row goes first, which moves the broken one to index 1. "rows[" is five
        // characters long, so replacing the character at offset 5 turns rows[0] into rows[1] in
        // the expected path.
        const std::string text = page(std::string(kRow) + "," + c.row);
        const auto error = decodeFailure<InboxResponse>(text);
        EXPECT_EQ(error.path(), std::string(c.path).replace(5, 1, "1")) << c.row;
    }
    EXPECT_EQ(decodeFailure<InboxRow>(withMember(kRow, "status", R"("needs_attention")")).reason(),
        "Unknown InboxStatus value: 'needs_attention'");
}

TEST(InboxRecords, EqualityCoversEveryField)
{
    const auto row = json::decode<InboxRow>(kRow);
    const auto withoutSummary = row;
    const auto falseSummary = json::decode<InboxRow>(withMember(kRow, "has_summary", "false"));
    EXPECT_EQ(row, withoutSummary);
    // A missing has_summary and an explicit false are different values, so code must not treat
    // "unknown" as "no".
    EXPECT_NE(row, falseSummary);

    auto later = row;
    later.activityAt += std::chrono::seconds(1);
    EXPECT_NE(row, later);

    auto otherError = json::decode<InboxRow>(withMember(kRow, "error", R"({"code":"E","message":"m"})"));
    auto sameError = otherError;
    EXPECT_EQ(otherError, sameError);
    // The change is made inside the optional error, which shows that equality looks at the message
    // and not just at whether an error exists.
    sameError.error->message = "n";
    EXPECT_NE(otherError, sameError);

    const auto first = json::decode<InboxResponse>(page(kRow));
    auto second = first;
    EXPECT_EQ(first, second);
    second.rows.push_back(row);
    EXPECT_NE(first, second);
}

TEST(InboxRecords, RawStrings)
{
    // The filter and the row status are separate enums with different texts: needs_attention
    // belongs to the first, needs_input to the second, and neither accepts the other's.
    EXPECT_EQ(json::enumToString(InboxStatusFilter::needsAttention), "needs_attention");
    EXPECT_EQ(json::enumFromString<InboxStatusFilter>("needs_input"), std::nullopt);
    EXPECT_EQ(json::enumFromString<InboxStatus>("needs_input"), InboxStatus::needsInput);
    EXPECT_EQ(json::enumFromString<InboxStatus>("needs_attention"), std::nullopt);
    EXPECT_EQ(json::enumFromString<InboxSourceKind>("Chat"), std::nullopt);
    // Encoding gives JSON text with quotes, while enumToString gives the bare word.
    EXPECT_EQ(json::encode(InboxSourceKind::chat), R"("chat")");
}
