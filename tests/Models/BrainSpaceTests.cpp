/*
 * Checks how spaces, pages, claims, review packs and export replies are decoded and encoded. Two
 * valid documents, a space and a page, serve as the base: tests parse one, remove or change a
 * single key, dump it and expect a failure, or splice it into a larger reply to check the nested
 * error path. Because so many tests build on them, a change to either base document affects cases
 * well away from it.
 */
#include "Models/BrainContextResponse.h"
#include "Models/BrainPage.h"
#include "Models/BrainReviewPack.h"
#include "Models/BrainSpace.h"
#include "Models/RecordsTestHelpers.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using recordstest::decodeFailure;
using recordstest::encoded;
using recordstest::encodedKeys;
using Keys = std::set<std::string>;

// The null description and the unknown "members" key are there to be dropped: neither may appear
// when the decoded space is encoded again.
const std::string kSpace
    = R"({"id":"s","owner_user_id":"u","name":"n","slug":"n","kind":"personal","engine_profile":"p",)"
      R"("visibility":"private","description":null,"members":[1],"created_at":"2025-01-31T09:30:00.123+02:00"})";

// Keep "claims" last and empty. A later test cuts the final three characters, "[]}", to put its
// own claim list there.
const std::string kPage = R"({"id":"p","space_id":"s","title":"T","slug":"t","kind":"wiki","status":"approved",)"
                          R"("markdown":"# T","frontmatter":{},"version":3,"claims":[]})";

TEST(BrainSpaceTest, KeepsTimestampTextAndTellsEmptyMetadataFromNone)
{
    const auto space = json::decode<BrainSpace>(kSpace);
    // The offset and milliseconds come back unchanged, because the time is held as text and not
    // converted to UTC.
    EXPECT_EQ(space.createdAt, "2025-01-31T09:30:00.123+02:00");
    EXPECT_EQ(encodedKeys(space),
        (Keys { "id", "owner_user_id", "name", "slug", "kind", "engine_profile", "visibility", "created_at" }));
    // Only metadata differs between the two copies: unset in one, an empty map in the other.
    // Equality has to tell them apart, and the empty map has to be encoded as an object.
    auto withMetadata = space;
    withMetadata.metadata = std::map<std::string, JSONValue> {};
    EXPECT_NE(space, withMetadata);
    EXPECT_EQ(encoded(withMetadata)["metadata"], nlohmann::json::object());

    auto numberTime = nlohmann::json::parse(kSpace);
    // Keeping the time as text does not make it free-form: a JSON number is still refused.
    numberTime["created_at"] = 5;
    decodeFailure<BrainSpace>(numberTime.dump());
    auto noVisibility = nlohmann::json::parse(kSpace);
    noVisibility.erase("visibility");
    // The same kind of omission is checked inside a list, so the path must carry the list key, the
    // index and the missing field.
    EXPECT_EQ(decodeFailure<BrainSpacesResponse>(R"({"spaces":[)" + noVisibility.dump() + "]}").path(),
        "spaces[0].visibility");
    decodeFailure<BrainSpacesResponse>("{}");
}

TEST(BrainSpaceTest, RequestsWriteWhatTheyHold)
{
    BrainSpaceCreateRequest create;
    create.name = "n";
    EXPECT_EQ(json::encode(create), R"({"name":"n"})");
    // Encoding does not validate: the empty email is written as it stands.
    EXPECT_EQ(json::encode(BrainSpaceMemberAddRequest { "", "viewer" }), R"({"email":"","role":"viewer"})");
    EXPECT_EQ(json::decode<BrainSpaceMember>(R"({"id":"m","space_id":"s","user_id":"u","role":"r","status":"active"})")
                  .invitedByUserId,
        std::nullopt);
    decodeFailure<BrainSpaceMember>(R"({"id":"m","space_id":"s","user_id":"u","role":"r"})");
    EXPECT_EQ(json::encode(BrainSpaceContextRequest {}), "{}");
    // The first member is unset and skipped, so the limit is written alone.
    EXPECT_EQ(json::encode(BrainSpaceContextRequest { std::nullopt, 5 }), R"({"limit":5})");
    EXPECT_EQ(json::encode(json::decode<BrainSpaceMatchRequest>(R"({"other_space_id":"o","x":1})")),
        R"({"other_space_id":"o"})");
}

TEST(BrainPageTest, ClaimsAndPagesNeedTheirLists)
{
    // A whole number is accepted for confidence and read as 1.0. The "title" key is not part of a
    // claim, and the key check below shows it is not carried along.
    const std::string claim
        = R"({"id":"c","space_id":"s","kind":"fact","status":"ok","text":"t","confidence":1,)"
          R"("authority":"user","evidence":[],"source_refs":[{"recording_id":"r"}],"title":"ignored"})";
    const auto decoded = json::decode<BrainClaim>(claim);
    EXPECT_EQ(decoded.confidence, 1.0);
    EXPECT_EQ(encodedKeys(decoded),
        (Keys { "id", "space_id", "kind", "status", "text", "confidence", "authority", "evidence", "source_refs" }));
    auto noEvidence = nlohmann::json::parse(claim);
    noEvidence.erase("evidence");
    // Dropping the last three characters of the page removes its empty claim list and closing
    // brace. The faulty claim is then put in a new list, which gives a page whose only fault is at
    // claims[0].
    EXPECT_EQ(decodeFailure<BrainPage>(kPage.substr(0, kPage.size() - 3) + "[" + noEvidence.dump() + "]}").path(),
        "claims[0].evidence");

    EXPECT_TRUE(json::decode<BrainPage>(kPage).claims.empty());
    auto fractional = nlohmann::json::parse(kPage);
    fractional["version"] = 3.5;
    decodeFailure<BrainPage>(fractional.dump());
    auto noFrontmatter = nlohmann::json::parse(kPage);
    // An empty frontmatter object is fine, as the base page shows, but the key itself must be
    // there.
    noFrontmatter.erase("frontmatter");
    decodeFailure<BrainPage>(noFrontmatter.dump());

    BrainClaimInput bare;
    bare.kind = "fact";
    bare.text = "t";
    EXPECT_EQ(json::encode(bare), R"({"kind":"fact","text":"t"})");
    BrainClaimInput withEvidence = bare;
    // An empty evidence list is a set value, so the input no longer equals the one with evidence
    // unset.
    withEvidence.evidence = std::vector<JSONValue> {};
    EXPECT_NE(withEvidence, bare);
    BrainSpacePageCreateRequest page;
    page.title = "T";
    // The claim list is written even when empty, while the optional fields left unset are omitted.
    EXPECT_EQ(json::encode(page), R"({"title":"T","claims":[]})");
}

TEST(BrainReviewPackTest, PacksAndSpaceHome)
{
    const std::string pack = R"({"id":"r","space_id":"s","kind":"k","risk":"low","status":"pending","title":"t",)"
                             R"("summary":"s","proposals":[]})";
    const auto decoded
        = json::decode<BrainReviewPacksResponse>(R"({"review_packs":[)" + pack + R"(],"pending_count":0})");
    EXPECT_EQ(decoded.reviewPacks[0].evidence, std::nullopt);
    EXPECT_EQ(encodedKeys(decoded.reviewPacks[0]),
        (Keys { "id", "space_id", "kind", "risk", "status", "title", "summary", "proposals" }));
    auto nullProposals = nlohmann::json::parse(pack);
    // Null does not stand in for a required list, although the optional evidence may be missing
    // altogether.
    nullProposals["proposals"] = nullptr;
    decodeFailure<BrainReviewPack>(nullProposals.dump());
    decodeFailure<BrainReviewPacksResponse>(R"({"review_packs":[]})");

    // Both arguments are raw JSON text, so a caller can vary the claim counts or the space while
    // the rest of the reply stays valid.
    const auto home = [&](const std::string& claimCounts, const std::string& space) {
        return R"({"space":)" + space + R"(,"page_count":1,"source_count":2,"claim_counts":)" + claimCounts
            + R"(,"source_counts":{},"pending_review_count":0,"recent_pages":[)" + kPage + R"(],"engine_profiles":[]})";
    };
    const auto decodedHome = json::decode<BrainSpaceHome>(home("{}", kSpace));
    EXPECT_TRUE(decodedHome.claimCounts.empty());
    EXPECT_EQ(encoded(decodedHome)["source_counts"], nlohmann::json::object());
    decodeFailure<BrainSpaceHome>(home(R"({"fact":2.5})", kSpace));
    auto noSlug = nlohmann::json::parse(kSpace);
    noSlug.erase("slug");
    // The fault lies in the space and not in the home reply itself, so the path has to lead into
    // the nested object.
    EXPECT_EQ(decodeFailure<BrainSpaceHome>(home("{}", noSlug.dump())).path(), "space.slug");
}

TEST(BrainExportTest, FilesCompareInOrder)
{
    const auto reply = [&](const std::string& files) {
        return json::decode<BrainExportResponse>(
            R"({"space":)" + kSpace + R"(,"profile":"obsidian","files":)" + files + "}");
    };
    EXPECT_TRUE(reply("[]").files.empty());
    const std::string a = R"({"path":"a.md","markdown":"A","x":1})";
    const std::string b = R"({"path":"b.md","markdown":"B"})";
    // Both replies hold the same two files and differ only in their order, which is enough to make
    // them unequal. The unknown "x" in the first file is ignored on decoding.
    EXPECT_NE(reply("[" + a + "," + b + "]"), reply("[" + b + "," + a + "]"));
    decodeFailure<BrainExportResponse>(R"({"space":)" + kSpace + R"(,"profile":"p"})");
    decodeFailure<BrainContextResponse>(R"({"space":)" + kSpace + R"(,"markdown":"m"})");
}

} // namespace
} // namespace vell
