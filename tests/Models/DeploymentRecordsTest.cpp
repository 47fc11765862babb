/*
 * Checks how deployment and self-hosting records cross the JSON boundary. The tests decode a fixed
 * document into a struct, compare fields, then encode it again and inspect which keys come out.
 * Failure cases change one member of a fixture and look at the path or kind of the resulting
 * DecodeError. The fixtures are constants, and the tests share no mutable state, so they can run
 * in any order.
 */
#include "Models/DataOwnershipMap.h"
#include "Models/EnumCases.h"
#include "Models/SelfHostProvision.h"
#include "Models/SystemInfo.h"
#include "RecordsTestHelpers.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using namespace vell;
using namespace vell::recordstest;
using Kind = json::DecodeError::Kind;

namespace {

// Holds nine members: git_sha is left out on purpose, and build_host is a key the record does not
// know. The cloud address is deliberately not a URL, which shows that addresses are kept as plain
// text.
constexpr std::string_view kInfo
    = R"({"app_name":"Vell","deployment_mode":"provisioning","public_base_url":"https://me.example",
    "cloud_base_url":"::not a url::","mcp_url":"https://me.example/mcp","git_dirty":false,
    "audio_retention_policy":"Аудио хранится 30 дней","self_hosting_available":true,"build_host":"ci-7"})";

// Carries the five members an entry needs; the optional table and path hint are absent, so a test
// can tell "not sent" from "sent".
constexpr std::string_view kEntry = R"({"name":"Записи é","classification":"self_host_local","reason":"Причина",
    "contains_user_content":true,"requires_reconnect":false})";

} // namespace

TEST(DeploymentRecords, SystemInfo)
{
    const auto info = json::decode<SystemInfo>(kInfo);
    EXPECT_EQ(info.deploymentMode, DeploymentMode::provisioning);
    EXPECT_EQ(info.gitSHA, std::nullopt);
    EXPECT_EQ(info.cloudBaseURL, "::not a url::");
    const auto keys = encodedKeys(info);
    // Nine members went in and build_host was dropped, so eight come out. The absent git_sha is
    // not written as null.
    EXPECT_EQ(keys.size(), 8U);
    EXPECT_FALSE(keys.count("git_sha") || keys.count("build_host"));
    // An explicit null decodes to the same value as a missing key. Arguments to withMember are raw
    // JSON text, which is why null stands bare while "abc" brings its own quotes.
    EXPECT_EQ(json::decode<SystemInfo>(withMember(kInfo, "git_sha", "null")), info);
    EXPECT_NE(json::decode<SystemInfo>(withMember(kInfo, "git_sha", R"("abc")")), info);
    EXPECT_EQ(encoded(info)["audio_retention_policy"], "Аудио хранится 30 дней");

    // Enum texts must match exactly: another letter case or an unknown word is refused, with no
    // fallback mode.
    for (std::string_view mode : { R"("PROVISIONING")", R"("self_host_v2")", R"("")" }) {
        const auto error = decodeFailure<SystemInfo>(withMember(kInfo, "deployment_mode", mode));
        EXPECT_EQ(error.path(), "deployment_mode") << mode;
        EXPECT_EQ(error.kind(), Kind::invalidValue) << mode;
    }
    // A string where a boolean belongs is a typeMismatch, while an unlisted text in an enum member
    // is an invalidValue.
    EXPECT_EQ(decodeFailure<SystemInfo>(withMember(kInfo, "git_dirty", R"("no")")).kind(), Kind::typeMismatch);
    EXPECT_EQ(json::enumFromString<DeploymentMode>("vell_cloud"), DeploymentMode::vellCloud);
    EXPECT_EQ(json::enumToString(DeploymentMode::selfHost), "self_host");
}

TEST(DeploymentRecords, DataOwnershipMap)
{
    const auto entry = json::decode<OwnershipEntry>(kEntry);
    EXPECT_FALSE(entry.table || entry.pathHint);
    EXPECT_EQ(encodedKeys(entry).size(), 5U);
    EXPECT_EQ(encoded(entry)["name"], "Записи é");
    // Changing one optional field on a copy is enough to make the entries unequal, so equality
    // must include pathHint.
    auto hinted = entry;
    hinted.pathHint = "/srv/audio";
    EXPECT_NE(hinted, entry);
    EXPECT_EQ(hinted.name, entry.name);

    const auto empty = json::decode<DataOwnershipMap>(R"({"audio_retention_policy":"p","tables":[],"artifacts":[]})");
    EXPECT_TRUE(empty.tables.empty() && empty.artifacts.empty());
    EXPECT_EQ(encoded(empty), nlohmann::json::parse(R"({"audio_retention_policy":"p","tables":[],"artifacts":[]})"));

    // One good table entry, one good artifact, then an artifact with an unlisted classification.
    // The expected path, artifacts[1].classification, shows that indexes count from zero and
    // restart for each list.
    const std::string map = R"({"audio_retention_policy":"p","tables":[)" + std::string(kEntry) + R"(],"artifacts":[)"
        + std::string(kEntry) + "," + withMember(kEntry, "classification", R"("exportable")") + "]}";
    EXPECT_EQ(decodeFailure<DataOwnershipMap>(map).path(), "artifacts[1].classification");
    // An empty object is not accepted in place of an empty array.
    EXPECT_EQ(decodeFailure<DataOwnershipMap>(R"({"audio_retention_policy":"p","tables":{},"artifacts":[]})").kind(),
        Kind::typeMismatch);
    // Adding or removing a classification changes this count, so the test has to be updated along
    // with the enum.
    EXPECT_EQ(allCases<OwnershipClassification>().size(), 5U);
}

TEST(DeploymentRecords, ProvisionRequestSendsOnlyTheChosenCredential)
{
    // Fields are filled by position: hostname, address, user name, method, public key, password.
    // Both credentials are optional strings, so swapping the last two would still compile and send
    // the value under the wrong key.
    SelfHostProvisionRequest byPassword { std::nullopt, "203.0.113.7", "root", SelfHostAuthMethod::password,
        std::nullopt, "ssh-SECRET" };
    EXPECT_EQ(encoded(byPassword),
        nlohmann::json::parse(
            R"({"vps_ip":"203.0.113.7","ssh_username":"root","auth_method":"password","ssh_password":"ssh-SECRET"})"));
    std::ostringstream printed;
    // GoogleTest calls PrintTo when it shows a value in a failure message. The password must stay
    // out of that text, or a failing comparison would put it in the test log.
    PrintTo(byPassword, &printed);
    EXPECT_EQ(printed.str().find("ssh-SECRET"), std::string::npos) << printed.str();

    SelfHostProvisionRequest byKey { "me.example", "203.0.113.7", "root", SelfHostAuthMethod::sshKey,
        "ssh-ed25519 AAAA", std::nullopt };
    EXPECT_EQ(encodedKeys(byKey),
        (std::set<std::string> { "hostname", "vps_ip", "ssh_username", "auth_method", "ssh_public_key" }));
    EXPECT_EQ(encoded(byKey)["auth_method"], "ssh_key");

    // Encoding does not require a credential to match the method: with neither set, just the
    // address, user name and method are written.
    SelfHostProvisionRequest neither { std::nullopt, "203.0.113.7", "root", SelfHostAuthMethod::sshKey, std::nullopt,
        std::nullopt };
    EXPECT_EQ(encodedKeys(neither).size(), 3U);

    EXPECT_EQ(
        allCases<SelfHostAuthMethod>(), (std::array { SelfHostAuthMethod::password, SelfHostAuthMethod::sshKey }));
    EXPECT_EQ(
        decodeFailure<SelfHostProvisionRequest>(R"({"vps_ip":"1","ssh_username":"u","auth_method":"SSH_KEY"})").path(),
        "auth_method");
    // A null password is accepted even with the password method, and reads as an empty optional.
    EXPECT_FALSE(json::decode<SelfHostProvisionRequest>(
        R"({"vps_ip":"1","ssh_username":"u","auth_method":"password","ssh_password":null,"hostname":null})")
                     .sshPassword);
}

TEST(DeploymentRecords, ProvisionResponse)
{
    constexpr std::string_view reply
        = R"({"job_id":"j","status":"queued","vps_ip":"203.0.113.7","steps":[],"message":"Готовим сервер"})";
    const auto response = json::decode<SelfHostProvisionResponse>(reply);
    EXPECT_TRUE(response.steps.empty());
    EXPECT_EQ(encodedKeys(response).size(), 5U);
    // An empty step list is still written as an array, unlike an empty optional, whose key is left
    // out.
    EXPECT_EQ(encoded(response)["steps"], nlohmann::json::array());
    EXPECT_EQ(encoded(response)["message"], "Готовим сервер");

    const auto withSteps = json::decode<SelfHostProvisionResponse>(
        withMember(reply, "steps", R"([{"id":"dns","label":"Настройка DNS","status":"done"}])"));
    EXPECT_EQ(withSteps.steps.at(0), (SelfHostProvisionStep { "dns", "Настройка DNS", "done" }));
    EXPECT_NE(withSteps, response);
    // A step without its label fails the whole reply, and the path names the step by its position.
    EXPECT_EQ(decodeFailure<SelfHostProvisionResponse>(withMember(reply, "steps", R"([{"id":"dns","status":"done"}])"))
                  .path(),
        "steps[0].label");
}
