/*
 * Covers stored items, upload outcomes, item lists, two kinds of search reply, comparison tables
 * and ingestion connections. Most tests start from a small valid document, check what is decoded
 * and written back, then break one member and check the reported path. Several of the records keep
 * dates, addresses and status words as the text they arrived in, so odd values there must survive
 * unchanged. Others check their values strictly, and the tests mark where that line runs.
 */
#include "Models/ComparisonSet.h"
#include "Models/Item.h"
#include "Models/ItemListResponse.h"
#include "Models/ItemUploadOutcome.h"
#include "Models/McpIngestionConnection.h"
#include "Models/SearchResponse.h"
#include "Models/UnifiedSearchResponse.h"
#include "RecordsTestHelpers.h"

#include <gtest/gtest.h>
#include <vector>

using namespace vell;
using namespace vell::recordstest;
using Kind = json::DecodeError::Kind;

namespace {

// Has just the six required members. The creation time uses a space and has no zone, which is
// accepted because the field is kept as text.
constexpr std::string_view kMinimalItem
    = R"({"id":"i1","source":"url","kind":"article","state":"ready","status":"ready","created_at":"2025-01-31 09:30"})";

// Cuts off the closing brace, then appends a comma, the new members and a new brace. The argument
// must therefore hold at least one member, and it should not repeat a key of the base item,
// because nothing is replaced.
std::string itemWith(std::string_view extraMembers)
{
    return std::string(kMinimalItem.substr(0, kMinimalItem.size() - 1)) + "," + std::string(extraMembers) + "}";
}

// Eleven known members plus a token the record has no field for. The server address and transport
// are nonsense on purpose, to show that they are not checked.
constexpr std::string_view kConnection = R"({"id":"c1","server_label":"Заметки 📝","server_url":"not a url",
    "transport":"carrier-pigeon","auth_type":"pat","has_token":true,"privacy_level":"private",
    "sync_interval_minutes":60,"status":"error","enabled":true,"created_at":"whenever","token":"leaked"})";

} // namespace

TEST(ItemRecords, OptionalFieldsAbsentOrNullAndRequiredKeys)
{
    const auto item = json::decode<Item>(kMinimalItem);
    EXPECT_FALSE(item.sourceRef || item.url || item.title || item.body || item.occurredAt || item.error || item.folderId
        || item.summary || item.summaryAudio);
    EXPECT_EQ(encodedKeys(item), (std::set<std::string> { "id", "source", "kind", "state", "status", "created_at" }));
    EXPECT_EQ(encoded(item)["created_at"], "2025-01-31 09:30");

    const auto nulls = json::decode<Item>(itemWith(R"("source_ref":null,"url":null,"title":null,"body":null,
        "occurred_at":null,"error":null,"folder_id":null,"summary":null,"summary_audio":null)"));
    // Nine explicit nulls lead to the same six keys as the minimal item: null is read as absent
    // and is not written back.
    EXPECT_EQ(encodedKeys(nulls), encodedKeys(item));

    // Removing one required key at a time must report missingKey with that key as the path.
    for (std::string_view key : { "id", "source", "kind", "state", "status", "created_at" }) {
        const auto error = decodeFailure<Item>(withoutMember(kMinimalItem, key));
        EXPECT_EQ(error.kind(), Kind::missingKey);
        EXPECT_EQ(error.path(), key);
    }
    // The path runs through the optional summary into its list. The moment lacks why_it_matters;
    // the next check supplies it, so that the text in start_ms is the one thing left to fail.
    EXPECT_EQ(decodeFailure<Item>(itemWith(R"("summary":{"key_moments":[{"moment":"m","importance":"high"}]})")).path(),
        "summary.key_moments[0].why_it_matters");
    EXPECT_EQ(
        decodeFailure<Item>(
            itemWith(
                R"("summary":{"key_moments":[{"moment":"m","why_it_matters":"w","importance":"i","start_ms":"5"}]})"))
            .path(),
        "summary.key_moments[0].start_ms");
}

TEST(ItemRecords, EmptyObjectIsOnlyAValidSummary)
{
    // A summary has no required keys, so an empty object is valid and encodes back to an empty
    // object. The three records below each need at least one key.
    EXPECT_EQ(encoded(json::decode<ItemSummary>("{}")), nlohmann::json::object());
    (void)decodeFailure<ItemErrorReport>("{}");
    (void)decodeFailure<KeyMoment>("{}");
    (void)decodeFailure<Item>("{}");
}

TEST(ItemRecords, KeyMomentIdentityAndSummaryAudioCopy)
{
    const auto withTime
        = json::decode<KeyMoment>(R"({"timestamp":"01:02","moment":"Решение","why_it_matters":"w","importance":"x"})");
    // Differs from the first moment in its missing timestamp and in two other texts, of which only
    // the timestamp affects the identity.
    const auto withoutTime
        = json::decode<KeyMoment>(R"({"moment":"Решение","why_it_matters":"other","importance":"y"})");
    EXPECT_EQ(withTime.id(), "01:02-Решение");
    // The identity joins timestamp and moment with a dash. Without a timestamp the dash stays in
    // front, and two such moments with the same text share one identity, as the twin below shows.
    EXPECT_EQ(withoutTime.id(), "-Решение");
    auto twin = withoutTime;
    twin.whyItMatters = "different";
    EXPECT_EQ(twin.id(), withoutTime.id());

    const auto item = json::decode<Item>(itemWith(R"("title":"🚀 Запуск","error":{"code":"E","message":"m"},
        "summary":{"summary":"s"},"summary_audio":{"source_kind":"item","source_id":"i1","status":"succeeded",
        "stage":"done","progress_percent":100,"message":"ok"})"));
    // Returns a changed copy: the audio is gone from the copy, while the original item still has
    // it. Error, summary and title must carry over, so a field added to Item has to survive this
    // call as well.
    const auto cleared = item.withSummaryAudio(std::nullopt);
    EXPECT_FALSE(cleared.summaryAudio);
    EXPECT_TRUE(item.summaryAudio);
    // Comparing the encoded forms covers every written member of the error without naming each
    // one.
    EXPECT_EQ(encoded(cleared)["error"], encoded(item)["error"]);
    EXPECT_EQ(encoded(cleared)["summary"], encoded(item)["summary"]);
    EXPECT_EQ(encoded(cleared)["title"], "🚀 Запуск");
}

TEST(ItemRecords, UploadOutcomeCases)
{
    const auto item = ItemUploadOutcome::item(json::decode<Item>(kMinimalItem));
    // Stops the test here if the case is wrong, because the next line dereferences the returned
    // pointer.
    ASSERT_TRUE(item.isItem());
    EXPECT_EQ(item.itemValue()->id, "i1");
    // Asking for the case that is not held gives a null pointer, so callers must check the case or
    // the pointer before using it.
    EXPECT_EQ(item.recordingValue(), nullptr);

    // The status comes first and the id second. Both are strings, so swapped arguments would
    // compile without complaint.
    const auto recording = ItemUploadOutcome::recording("processing", "r9");
    ASSERT_TRUE(recording.isRecording());
    EXPECT_EQ(recording.recordingValue()->recordingId, "r9");
    EXPECT_EQ(recording.recordingValue()->status, "processing");
}

TEST(ItemListRecords, EntriesAndPages)
{
    constexpr std::string_view entry
        = R"({"id":"i1","source":"paste","kind":"note","state":"ready","status":"ready","created_at":"t","has_summary":false})";
    // The total is taken from the reply and not from the list: one item arrives with a total of 7.
    const auto page = json::decode<ItemListResponse>("{\"items\":[" + std::string(entry) + "],\"total\":7}");
    EXPECT_EQ(page.items.size(), 1U);
    EXPECT_FALSE(page.items[0].hasSummary);
    EXPECT_EQ(page.total, 7);
    EXPECT_TRUE(json::decode<ItemListResponse>(R"({"items":[],"total":0})").items.empty());

    EXPECT_EQ(
        decodeFailure<ItemListResponse>("{\"items\":[" + withoutMember(entry, "has_summary") + "],\"total\":1}").path(),
        "items[0].has_summary");
    // A null in a required member is reported as missingKey, not as a type mismatch.
    EXPECT_EQ(decodeFailure<ItemListEntry>(withMember(entry, "has_summary", "null")).kind(), Kind::missingKey);
    // Adds an error object by the same brace-cutting step as itemWith. The error itself is
    // optional, but once present it must have a message.
    const std::string badError = std::string(entry.substr(0, entry.size() - 1)) + R"(,"error":{"code":"x"}})";
    EXPECT_EQ(decodeFailure<ItemListEntry>(badError).path(), "error.message");
    EXPECT_EQ(decodeFailure<ItemListResponse>(R"({"total":0})").path(), "items");
    EXPECT_EQ(decodeFailure<ItemListResponse>(R"({"items":[]})").path(), "total");
}

TEST(UnifiedSearchRecords, HitsAndTotals)
{
    // The score is written as an integer, so the test also shows that a whole number is accepted
    // for a floating-point field.
    constexpr std::string_view hit
        = R"({"source_kind":"recording","parent_id":"r1","chunk_id":"c1","kind":"transcript","snippet":"…привет…","score":2})";
    const auto reply = json::decode<UnifiedSearchResponse>("{\"results\":[" + std::string(hit) + "],\"total\":40}");
    EXPECT_EQ(reply.total, 40);
    const UnifiedHit& first = reply.results.at(0);
    EXPECT_EQ(first.score, 2.0);
    // A hit is identified by its chunk, not by its parent, because several hits may come from one
    // recording.
    EXPECT_EQ(first.id(), "c1");
    EXPECT_FALSE(first.title || first.createdAt);
    EXPECT_EQ(encoded(first)["snippet"], "…привет…");

    // Each removed key must show up in the path behind the hit's position, for example
    // results[0].score.
    for (std::string_view key : { "score", "snippet", "kind" })
        EXPECT_EQ(
            decodeFailure<UnifiedSearchResponse>("{\"results\":[" + withoutMember(hit, key) + "],\"total\":1}").path(),
            "results[0]." + std::string(key));
    const std::string textScore
        = R"({"source_kind":"x","parent_id":"p","chunk_id":"c","kind":"k","snippet":"s","score":"1"})";
    // A score sent as text is refused even when the text looks like a number.
    EXPECT_EQ(decodeFailure<UnifiedHit>(textScore).kind(), Kind::typeMismatch);
}

TEST(TranscriptSearchRecords, HitsKeepWhatTheServiceSent)
{
    // The null recording title must behave like the missing speaker and times: empty after
    // decoding and absent from the encoded keys.
    constexpr std::string_view hit
        = R"({"recording_id":"r1","recording_type":"meeting","segment_id":"s1","content":"Да","score":0.5,"recording_title":null})";
    const auto result = json::decode<SearchResult>(hit);
    EXPECT_FALSE(result.recordingTitle || result.speaker || result.startMs || result.endMs);
    EXPECT_EQ(result.id(), "s1");
    EXPECT_EQ(encodedKeys(result),
        (std::set<std::string> { "recording_id", "recording_type", "segment_id", "content", "score" }));

    // The same hit three times, with one segment id. All three are kept, so decoding does not
    // remove duplicates, and the total of 57 again stands apart from the list size.
    const std::string three
        = "{\"results\":[" + std::string(hit) + "," + std::string(hit) + "," + std::string(hit) + "],\"total\":57}";
    const auto reply = json::decode<SearchResponse>(three);
    EXPECT_EQ(reply.results.size(), 3U);
    EXPECT_EQ(reply.total, 57);
    EXPECT_TRUE(json::decode<SearchResponse>(R"({"results":[],"total":0})").results.empty());
    EXPECT_EQ(decodeFailure<SearchResponse>(R"({"results":[]})").path(), "total");
    EXPECT_EQ(decodeFailure<SearchResponse>("{\"results\":[" + withoutMember(hit, "score") + "],\"total\":1}").path(),
        "results[0].score");
    // Unlike the plain source_kind text in the unified hits, the recording type is limited to
    // known values.
    EXPECT_EQ(decodeFailure<SearchResult>(withMember(hit, "recording_type", R"("call")")).path(), "recording_type");
    // Keys are read in table order: the first failing one is reported.
    EXPECT_EQ(decodeFailure<SearchResult>(R"({"recording_id":"r","recording_title":5,"segment_id":7})").path(),
        "recording_title");
}

TEST(ComparisonRecords, NullCellsAreKeptAndWrittenBack)
{
    // The status and creation time are arbitrary words, kept and written back unchanged. An empty
    // item list is valid, and the four optional members stay unset.
    const auto set
        = json::decode<ComparisonSet>(R"({"id":"c","item_ids":[],"status":"brand-new","created_at":"nope"})");
    EXPECT_TRUE(set.itemIds.empty());
    EXPECT_FALSE(set.title || set.columns || set.rows || set.schemaRationale);
    EXPECT_EQ(encodedKeys(set), (std::set<std::string> { "id", "item_ids", "status", "created_at" }));
    EXPECT_EQ(encoded(set)["created_at"], "nope");

    // Covers three cell states: a null value, a text value and, in the second row, no cells at
    // all.
    const auto full = json::decode<ComparisonSet>(R"({"id":"c","item_ids":["a"],"status":"ready","created_at":"t",
        "columns":[{"name":"Цена","type":"money"}],
        "rows":[{"item_id":"a","title":"A","values":{"Цена":null,"Срок":"2 дня 🚚"}},{"item_id":"b","title":"B","values":{}}]})");
    const ComparisonRow& row = full.rows->at(0);
    ASSERT_EQ(row.values.size(), 2U);
    // A null cell keeps its column name with an empty value, so the lookup finds the key. This
    // differs from optional members elsewhere, where null and missing become the same.
    EXPECT_EQ(row.values.at("Цена"), std::nullopt);
    EXPECT_EQ(row.values.at("Срок"), "2 дня 🚚");
    EXPECT_TRUE(full.rows->at(1).values.empty());
    // The null is written back too. Dropping it would lose the fact that the column exists for
    // this row.
    EXPECT_EQ(encoded(row)["values"], nlohmann::json::parse(R"({"Цена":null,"Срок":"2 дня 🚚"})"));

    // Cells must be text or null. For a map the path uses the key after a dot, here values.x,
    // instead of a bracketed index.
    EXPECT_EQ(
        decodeFailure<ComparisonSet>(
            R"({"id":"c","item_ids":[],"status":"s","created_at":"t","rows":[{"item_id":"a","title":"A","values":{"x":3}}]})")
            .path(),
        "rows[0].values.x");
    EXPECT_EQ(decodeFailure<ComparisonSet>(
                  R"({"id":"c","item_ids":[],"status":"s","created_at":"t","rows":[{"item_id":"a","title":"A"}]})")
                  .path(),
        "rows[0].values");
    // A count with a fraction is refused, not rounded.
    EXPECT_EQ(decodeFailure<ComparisonListEntry>(R"({"id":"c","item_count":1.5,"status":"s","created_at":"t"})").path(),
        "item_count");
    // The list of comparisons is a bare JSON array with no wrapping object, so it decodes directly
    // into a vector.
    EXPECT_EQ(
        json::decode<std::vector<ComparisonListEntry>>(R"([{"id":"c","item_count":2,"status":"s","created_at":"t"}])")
            .at(0)
            .itemCount,
        2);
}

TEST(McpConnectionRecords, TextsStayAsSentAndUnknownKeysAreDropped)
{
    const auto connection = json::decode<McpIngestionConnection>(kConnection);
    EXPECT_EQ(connection.serverUrl, "not a url");
    EXPECT_EQ(connection.transport, "carrier-pigeon");
    EXPECT_FALSE(connection.allowedTools || connection.lastSyncAt || connection.lastError);
    const auto keys = encodedKeys(connection);
    // Twelve members went in and the token was dropped, leaving eleven. Because it has no field, a
    // token sent by mistake cannot be passed on when the record is encoded.
    EXPECT_EQ(keys.size(), 11U);
    EXPECT_FALSE(keys.count("token"));
    EXPECT_EQ(encoded(connection)["server_label"], "Заметки 📝");

    // An empty tool list is different from no list: it decodes to a set optional and is written
    // back as an empty array.
    const std::string emptyTools
        = std::string(kConnection.substr(0, kConnection.size() - 1)) + R"(,"allowed_tools":[],"last_error":null})";
    const auto withTools = json::decode<McpIngestionConnection>(emptyTools);
    ASSERT_TRUE(withTools.allowedTools);
    EXPECT_EQ(encoded(withTools)["allowed_tools"], nlohmann::json::array());
    EXPECT_TRUE(json::decode<std::vector<McpIngestionConnection>>("[]").empty());

    // The values are raw JSON: text and a number where booleans belong, a fraction for whole
    // minutes, and a list whose second element is not text.
    const std::vector<std::pair<std::string_view, std::string_view>> wrongTypes {
        { "has_token", R"("yes")" },
        { "enabled", "1" },
        { "sync_interval_minutes", "1.5" },
        { "allowed_tools", R"(["a",2])" },
    };
    for (const auto& [key, value] : wrongTypes) {
        SCOPED_TRACE(std::string(key));
        // Just the start of the path is compared, because a bad array element can add its index
        // after allowed_tools.
        EXPECT_EQ(
            decodeFailure<McpIngestionConnection>(withMember(kConnection, key, value)).path().substr(0, key.size()),
            key);
    }
}
