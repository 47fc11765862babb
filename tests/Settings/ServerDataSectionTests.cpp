// The server-and-data section's state: the two loads, the hosting label and
// counts, and the server check with its body rules and password wiping.
#include "Foundation/Json/JsonCodec.h"
#include "ServiceSectionsTestSupport.h"

namespace vell::test {
namespace {

// Adds nothing to the shared fixture and only gives these tests a suite name of their own. The
// fake service, the run, hits and lastBody helpers and the language object all come from the base.
class ServerDataSectionTest : public ServiceSectionsFixture { };

// Five entries spread over two lists. owned_exportable appears once under tables and once under
// artifacts, and so does reconnect_required, so a count of 2 for either class is reached only if
// both lists are counted.
const QByteArray kMap = R"({"audio_retention_policy":"keep","tables":[)"
    + ownershipEntry("recordings", "owned_exportable") + "," + ownershipEntry("sessions", "reconnect_required") + ","
    + ownershipEntry("auth", "hosted_control_plane") + R"(],"artifacts":[)"
    + ownershipEntry("audio", "owned_exportable") + "," + ownershipEntry("oauth", "reconnect_required") + "]}";

const QByteArray kProvisioned
    = R"({"job_id":"j1","status":"queued","vps_ip":"203.0.113.10","steps":[)"
      R"({"id":"ssh","label":"SSH","status":"manual_review_required"}],"message":"Checking"})";

TEST_F(ServerDataSectionTest, LoadsBothAndCountsByClass)
{
    fake.on("GET", "/api/system/info").reply(200, systemInfoJson("self_host"));
    fake.on("GET", "/api/system/data-map").reply(200, kMap);
    auto workspace = makeServiceSections();
    // Before a load there is no map at all, and the count must come back as 0 rather than fail.
    EXPECT_EQ(workspace->serverData().ownershipEntryCount(OwnershipClassification::ownedExportable), 0);
    run(workspace->loadServerData(false));
    EXPECT_FALSE(workspace->serverData().serverDataLoading());
    EXPECT_EQ(workspace->serverData().serverHostingLabel(), QStringLiteral("My server"));
    EXPECT_EQ(workspace->serverData().ownershipEntryCount(OwnershipClassification::ownedExportable), 2);
    EXPECT_EQ(workspace->serverData().ownershipEntryCount(OwnershipClassification::reconnectRequired), 2);
    // Looks at one list on its own: the totals above add up tables and artifacts, while artifacts
    // alone holds audio and oauth.
    EXPECT_EQ(workspace->serverData().serverDataMap()->artifacts.size(), 2u);
}

TEST_F(ServerDataSectionTest, FailedMapKeepsTheNewInfoAndTheOldMap)
{
    // Replies are used up in order, so the first load sees the default info and the second sees
    // "provisioning".
    fake.on("GET", "/api/system/info").reply(200, systemInfoJson()).reply(200, systemInfoJson("provisioning"));
    // The second map arrives with status 200, but tables is a string where a list is expected. The
    // load therefore fails in decoding, not in transport, while the info half of the same load
    // succeeds.
    fake.on("GET", "/api/system/data-map").reply(200, kMap).reply(200, R"({"tables":"not a list"})");
    auto workspace = makeServiceSections();
    run(workspace->loadServerData(false));
    // Passing true makes the load silent. The two halves are kept independently: the new info
    // replaces the old, and the unreadable map leaves the previous one standing.
    run(workspace->loadServerData(true));
    EXPECT_EQ(workspace->serverData().serverHostingLabel(), QStringLiteral("Provisioning"));
    EXPECT_FALSE(workspace->serverData().serverDataError()) << "a silent load shows nothing";
    EXPECT_EQ(workspace->serverData().ownershipEntryCount(OwnershipClassification::ownedExportable), 2);

    // Now the info half fails, in a load that is not silent, so the error has to surface. The
    // label must still come from the last info that decoded, the one from the second load.
    fake.on("GET", "/api/system/info").reply(500, R"({"detail":"boom"})");
    run(workspace->loadServerData(false));
    ASSERT_TRUE(workspace->serverData().serverDataError());
    // Only the fixed opening is compared, because the text after it depends on the failure.
    EXPECT_TRUE(workspace->serverData().serverDataError()->startsWith(QStringLiteral("Couldn't load server data: ")));
    EXPECT_FALSE(workspace->serverData().serverDataLoading());
    EXPECT_EQ(workspace->serverData().serverHostingLabel(), QStringLiteral("Provisioning"));
}

TEST_F(ServerDataSectionTest, HostingLabelFollowsTheServiceAddress)
{
    auto workspace = makeServiceSections();
    // Nothing has been loaded here, so the label can only come from the client's address: a plain
    // host is shown as it is, while the cloud host below gets a product name with the host in
    // brackets.
    EXPECT_EQ(workspace->serverData().serverHostingLabel(), QStringLiteral("127.0.0.1"));
    APIClient cloud(QUrl(QStringLiteral("https://api.velldesk.app")));
    // Takes the fixture's context and swaps only the client. The client is a local declared before
    // the context that points to it, so it outlives both the context and the temporary model.
    SettingsContext cloudContext = context();
    cloudContext.client = &cloud;
    EXPECT_EQ(ServerDataModel(cloudContext).serverHostingLabel(), QStringLiteral("Vell Cloud (api.velldesk.app)"));
}

TEST_F(ServerDataSectionTest, CheckSendsTrimmedFieldsThePasswordAsTypedAndWipesIt)
{
    // The first reply serves the successful check and the second the failing one at the end. Calls
    // that must send nothing would shift this order if they reached the service.
    fake.on("POST", "/api/self-host/provision").reply(200, kProvisioned).reply(502, R"({"detail":"SSH refused"})");
    auto workspace = makeServiceSections();
    workspace->serverData().setServerDataVPSAddress(QStringLiteral(" 203.0.113.10\n"));
    // A user name of spaces only counts as missing, even though address and password are filled
    // in.
    workspace->serverData().setServerDataSSHUser(QStringLiteral("  "));
    workspace->serverData().setServerDataSSHPassword(QStringLiteral(" secret "));
    EXPECT_FALSE(workspace->serverData().canCheckServerSetup());
    // Called despite the disabled state on purpose: checkServerSetup has to refuse an incomplete
    // form itself and not rely on the button being off. The zero hits below prove it.
    run(workspace->serverData().checkServerSetup());
    EXPECT_EQ(hits("POST", "/api/self-host/provision"), 0);

    workspace->serverData().setServerDataSSHUser(QStringLiteral(" admin "));
    // A key is filled in while the method is still password. It must stay out of the body, as only
    // the credential of the chosen method is sent.
    workspace->serverData().setServerDataSSHPublicKey(QStringLiteral("ssh-ed25519 AAAA"));
    // A blank domain has to drop the hostname field altogether instead of sending an empty string.
    workspace->serverData().setServerDataPublicDomain(QStringLiteral("   "));
    // The task is kept and not yet waited for. The submitting flag is already set when the call
    // returns, and that is what lets the next call see a check in progress and back out.
    auto check = workspace->serverData().checkServerSetup();
    EXPECT_TRUE(workspace->serverData().serverDataSubmitting());
    run(workspace->serverData().checkServerSetup()); // a second check while one runs does nothing
    run(std::move(check));
    EXPECT_EQ(hits("POST", "/api/self-host/provision"), 1);
    const QJsonObject body = lastBody("POST", "/api/self-host/provision");
    EXPECT_EQ(body.value("vps_ip").toString(), QStringLiteral("203.0.113.10"));
    EXPECT_EQ(body.value("ssh_username").toString(), QStringLiteral("admin"));
    EXPECT_EQ(body.value("auth_method").toString(), QStringLiteral("password"));
    // Unlike the address and the user name, the password keeps its outer spaces, since they may be
    // part of it.
    EXPECT_EQ(body.value("ssh_password").toString(), QStringLiteral(" secret "));
    EXPECT_FALSE(body.contains("ssh_public_key"));
    EXPECT_FALSE(body.contains("hostname"));
    EXPECT_TRUE(workspace->serverData().serverDataSSHPassword().isEmpty());
    // Address and user name are still filled in, so the wiped password alone is what turns the
    // check off.
    EXPECT_FALSE(workspace->serverData().canCheckServerSetup())
        << "the button stays off until a password is typed again";
    EXPECT_FALSE(workspace->serverData().serverDataSubmitting());
    ASSERT_TRUE(workspace->serverData().serverDataResult());
    EXPECT_EQ(workspace->serverData().serverDataResult()->steps.size(), 1u);
    // Trimming applies to the request only; the form keeps exactly what was typed, newline
    // included.
    EXPECT_EQ(workspace->serverData().serverDataVPSAddress(), QStringLiteral(" 203.0.113.10\n"));

    // A failure wipes the password too and keeps the rest of the form.
    workspace->serverData().setServerDataSSHPassword(QStringLiteral("again"));
    run(workspace->serverData().checkServerSetup());
    EXPECT_TRUE(workspace->serverData().serverDataSSHPassword().isEmpty());
    // The result of the earlier successful check must not remain beside the new error.
    EXPECT_FALSE(workspace->serverData().serverDataResult());
    ASSERT_TRUE(workspace->serverData().serverDataError());
    EXPECT_TRUE(workspace->serverData().serverDataError()->startsWith(QStringLiteral("Couldn't check this server: ")));
    EXPECT_EQ(workspace->serverData().serverDataSSHUser(), QStringLiteral(" admin "));
}

TEST_F(ServerDataSectionTest, CheckWithAKeySendsOnlyTheKeyAndKeepsBothTexts)
{
    // Status 200 with none of the expected fields, so the check fails only when the reply is
    // decoded.
    fake.on("POST", "/api/self-host/provision").reply(200, R"({"unexpected":true})");
    auto workspace = makeServiceSections();
    workspace->serverData().setServerDataVPSAddress(QStringLiteral("203.0.113.10"));
    workspace->serverData().setServerDataAuthMethod(SelfHostAuthMethod::sshKey);
    workspace->serverData().setServerDataSSHPassword(QStringLiteral("typed earlier"));
    EXPECT_FALSE(workspace->serverData().canCheckServerSetup()) << "the key is the credential now";
    // Only the outer whitespace goes; the spaces between key type, key and comment have to
    // survive.
    workspace->serverData().setServerDataSSHPublicKey(QStringLiteral("\n ssh-ed25519 AAAA me@host \n"));
    workspace->serverData().setServerDataPublicDomain(QStringLiteral(" vell.example.com "));
    run(workspace->serverData().checkServerSetup());
    const QJsonObject body = lastBody("POST", "/api/self-host/provision");
    EXPECT_EQ(body.value("auth_method").toString(), QStringLiteral("ssh_key"));
    EXPECT_EQ(body.value("ssh_public_key").toString(), QStringLiteral("ssh-ed25519 AAAA me@host"));
    EXPECT_EQ(body.value("hostname").toString(), QStringLiteral("vell.example.com"));
    EXPECT_FALSE(body.contains("ssh_password"));
    // The wipe belongs to checks that send the password. This one sent the key, so the password
    // typed earlier is still there if the user switches back.
    EXPECT_EQ(workspace->serverData().serverDataSSHPassword(), QStringLiteral("typed earlier"));
    EXPECT_FALSE(workspace->serverData().serverDataSSHPublicKey().isEmpty());
    EXPECT_TRUE(workspace->serverData().serverDataError()) << "a reply that does not decode is a failure";
}

TEST_F(ServerDataSectionTest, ThePasswordIsNeverPrinted)
{
    auto workspace = makeServiceSections();
    workspace->serverData().setServerDataVPSAddress(QStringLiteral("203.0.113.10"));
    workspace->serverData().setServerDataSSHPassword(QStringLiteral("hunter2-secret"));
    // Builds the request without sending it. Password is the default method, so the request
    // carries the secret and its printed form has to leave it out.
    const std::string printed = json::debugString(workspace->serverData().serverProvisionRequest());
    EXPECT_EQ(printed.find("hunter2-secret"), std::string::npos) << printed;
}

TEST_F(ServerDataSectionTest, StepStatusLabels)
{
    auto workspace = makeServiceSections();
    EXPECT_EQ(workspace->serverData().provisionStepStatusLabel(QStringLiteral("manual_review_required")),
        QStringLiteral("review"));
    // Matching is exact, including case: an unknown spelling is passed through unchanged instead
    // of being mapped to "review".
    EXPECT_EQ(workspace->serverData().provisionStepStatusLabel(QStringLiteral("Manual_Review_Required")),
        QStringLiteral("Manual_Review_Required"));
    EXPECT_EQ(workspace->serverData().provisionStepStatusLabel(QStringLiteral("done")), QStringLiteral("done"));
    // The model was created before the switch, so the labels must be looked up at each call and
    // not stored at construction.
    language->setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(workspace->serverData().provisionStepStatusLabel(QStringLiteral("blocked")), QStringLiteral("блок"));
    EXPECT_EQ(workspace->serverData().provisionStepStatusLabel(QStringLiteral("pending")), QStringLiteral("ожидает"));
}

} // namespace
} // namespace vell::test
