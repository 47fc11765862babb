/*
 * Checks that a self-host migration contract survives decoding and encoding without loss, and that
 * a malformed group makes the whole contract fail. The texts come from one builder that varies the
 * owned group and leaves the other three empty. Results are compared as parsed JSON, so spacing
 * and key order do not matter.
 */
#include "Models/SelfHostMigrationContract.h"
#include "RecordsTestHelpers.h"

#include <gtest/gtest.h>

using namespace vell;
using namespace vell::recordstest;

namespace {

const std::string kEmptyGroup = R"({"tables":[],"artifacts":[]})";

// ownedGroup is inserted as raw JSON, which lets a test pass a group of the wrong shape.
std::string contractWithOwned(std::string_view ownedGroup)
{
    return R"({"schema_version":"1","archive_format":"tar.zst","requires_same_alembic_head":true,
        "preserve_user_ids":false,"collision_policy":"abort","secret_policy":"drop","owned_exportable":)"
        + std::string(ownedGroup) + R"(,"reconnect_required":)" + kEmptyGroup + R"(,"server_local":)" + kEmptyGroup
        + R"(,"excluded":)" + kEmptyGroup + "}";
}

} // namespace

TEST(SelfHostContractRecords, EmptyGroupsRoundTrip)
{
    const std::string text = contractWithOwned(kEmptyGroup);
    const auto contract = json::decode<SelfHostMigrationContract>(text);
    EXPECT_TRUE(contract.requiresSameAlembicHead);
    EXPECT_EQ(encoded(contract), nlohmann::json::parse(text));
}

TEST(SelfHostContractRecords, OpenObjectsAreKeptWholeNullsIncluded)
{
    // Mixes nested lists, null, non-ASCII text and 2^53 + 1, an integer that a double would round.
    // The artifact is an empty object, which must be kept as well.
    const std::string group = R"({"tables":[{"name":"recordings","nested":{"a":[1,2.5,true,null,"текст"]},
        "count":9007199254740993,"ratio":0.25,"flag":false,"gone":null}],"artifacts":[{}]})";
    const std::string text = contractWithOwned(group);
    const auto contract = json::decode<SelfHostMigrationContract>(text);
    EXPECT_EQ(encoded(contract), nlohmann::json::parse(text));
    // Inside these open objects a null member stays as a key and is not treated as absent.
    EXPECT_EQ(contract.ownedExportable.tables.at(0).count("gone"), 1U);

    const auto same = json::decode<SelfHostMigrationContract>(text);
    EXPECT_EQ(contract, same);
    // The first "2.5" is the one in the nested list, so a changed value two levels down must make
    // the contracts unequal.
    std::string changed = text;
    changed.replace(changed.find("2.5"), 3, "2.6");
    EXPECT_NE(json::decode<SelfHostMigrationContract>(changed), contract);
}

TEST(SelfHostContractRecords, MalformedGroupsFailTheContract)
{
    struct Case {
        std::string text;
        std::string_view path;
    };
    // Both lists are required in a group, and their elements must be objects: a string or a list
    // fails at its own index.
    const std::vector<Case> cases {
        { contractWithOwned(R"({"tables":[]})"), "owned_exportable.artifacts" },
        { contractWithOwned(R"({"tables":["recordings"],"artifacts":[]})"), "owned_exportable.tables[0]" },
        { contractWithOwned(R"({"tables":[[1]],"artifacts":[]})"), "owned_exportable.tables[0]" },
        { withoutMember(contractWithOwned(kEmptyGroup), "excluded"), "excluded" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailure<SelfHostMigrationContract>(c.text).path(), c.path) << c.text;
}
