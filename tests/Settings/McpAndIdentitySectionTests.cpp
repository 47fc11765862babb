// The MCP setup guides and copy acknowledgement, the MCP sources' list, add,
// sync and delete, and the identity and voice section's state.
#include "ServiceSectionsTestSupport.h"
#include "Settings/IdentityAndVoiceModel.h"
#include "Settings/McpClientGuide.h"
#include "Settings/McpIngestionModel.h"
#include "support/InterfaceLanguage.h"

namespace vell::test {
namespace {

using namespace std::chrono_literals;

TEST(McpClientGuideTest, ClientsGuidesAndTheOneEndpoint)
{
    // A raw value is the label as shown, matched exactly: "Codex CLI" is found, while "codex", the
    // enumerator's own spelling, is not.
    EXPECT_EQ(mcpClientFromRawValue(QStringLiteral("Codex CLI")), McpClient::codex);
    EXPECT_FALSE(mcpClientFromRawValue(QStringLiteral("codex")));
    const QString endpoint = mcpEndpointAddress(QUrl(QStringLiteral("https://api.velldesk.app/v1/")));
    EXPECT_EQ(endpoint, QStringLiteral("https://api.velldesk.app/mcp"));
    for (McpClient client : allMcpClients) {
        const McpClientGuide guide = mcpClientGuide(client, endpoint);
        EXPECT_EQ(guide.externalLink.has_value(), client == McpClient::claudeAI) << rawValue(client).toStdString();
        EXPECT_EQ(guide.snippet.has_value(),
            client == McpClient::cursor || client == McpClient::claudeCode || client == McpClient::codex);
        if (guide.snippet) {
            // The snippet for claudeCode holds the address twice, the other two once. A snippet
            // that lost the address or kept a fixed one would fail here.
            EXPECT_EQ(guide.snippet->count(endpoint), client == McpClient::claudeCode ? 2 : 1);
            EXPECT_FALSE(guide.snippet->endsWith(u'\n'));
        }
    }
    // As no snippet ends in a newline, the parts of the split are exactly its lines, 7 here and 12
    // below, with no empty part at the end.
    EXPECT_EQ(mcpClientGuide(McpClient::cursor, endpoint).snippet->split(u'\n').size(), 7);
    EXPECT_EQ(mcpClientGuide(McpClient::claudeCode, endpoint).snippet->split(u'\n').size(), 12);
    const McpClientGuide english = mcpClientGuide(McpClient::claudeAI, endpoint);
    EXPECT_EQ(english.steps,
        QStringLiteral("Open Customize -> Connectors and click the + button, paste the URL, then approve the request "
                       "on api.velldesk.app when prompted."));
    EXPECT_EQ(english.externalLink->label, QStringLiteral("Open Connectors in Claude.ai"));
    // The language object lives only inside this lambda, and the guide is built while it exists.
    // The texts are thus chosen when the guide is made, and the English guide made earlier keeps
    // its own.
    const McpClientGuide russian = [&endpoint] {
        const InterfaceLanguage shown(SupportedLanguage::russian);
        return mcpClientGuide(McpClient::claudeAI, endpoint);
    }();
    EXPECT_EQ(russian.steps,
        QStringLiteral("Открой Customize -> Connectors, нажми +, вставь URL и подтверди запрос на api.velldesk.app."));
    EXPECT_EQ(russian.externalLink->label, QStringLiteral("Открыть Connectors в Claude.ai"));
    EXPECT_EQ(russian.snippet, english.snippet);
}

class McpSetupTest : public ServiceSectionsFixture { };

// Time moves only through advance(), so the moments are exact. The first copy is at 0 ms and its
// acknowledgement ends at 1500 ms.
TEST_F(McpSetupTest, CopyAcknowledgementEndsOneAndAHalfSecondsAfterTheFirstCopyOfARun)
{
    auto workspace = makeServiceSections();
    workspace->mcpSetup().copyToPasteboard(QStringLiteral("snippet text"), QStringLiteral("snippet"));
    EXPECT_EQ(presenter.copied.back(), QStringLiteral("snippet text"));
    EXPECT_EQ(workspace->mcpSetup().mcpCopiedField(), QStringLiteral("snippet"));
    advance(1000ms);
    // A second copy of the same field at 1000 ms does not extend the wait: the mark still shows at
    // 1499 ms and is gone at 1500 ms.
    workspace->mcpSetup().copyToPasteboard(QStringLiteral("snippet text"), QStringLiteral("snippet"));
    advance(499ms);
    EXPECT_EQ(workspace->mcpSetup().mcpCopiedField(), QStringLiteral("snippet"));
    advance(1ms);
    EXPECT_FALSE(workspace->mcpSetup().mcpCopiedField());
    // Takes the clock to 3500 ms, past 2500 ms, when a wait begun by the second copy would have
    // ended. The mark must not come back.
    advance(2s);
    EXPECT_FALSE(workspace->mcpSetup().mcpCopiedField());

    // Copying the other field moves the acknowledgement; the first clearing finds nothing to do.
    workspace->mcpSetup().copyToPasteboard(workspace->mcpSetup().mcpEndpoint(), QStringLiteral("endpoint"));
    advance(1000ms);
    workspace->mcpSetup().copyToPasteboard(QStringLiteral("s"), QStringLiteral("snippet"));
    // 1500 ms after the endpoint was copied its wait ends, but the mark belongs to the snippet by
    // then and has to stay.
    advance(500ms);
    EXPECT_EQ(workspace->mcpSetup().mcpCopiedField(), QStringLiteral("snippet"));
    // Now 2500 ms after the endpoint copy and 1500 ms after the snippet copy, so the snippet had
    // its full time.
    advance(1000ms);
    EXPECT_FALSE(workspace->mcpSetup().mcpCopiedField());

    // Settings closed while "Copied" still shows: its wait ends with the service sections.
    workspace->mcpSetup().copyToPasteboard(QStringLiteral("s"), QStringLiteral("snippet"));
    // The waits of the earlier copies have all ended, so the one pending is the wait of the copy
    // just made.
    EXPECT_EQ(clock.pendingCount(), 1u);
    workspace.reset();
    // No time passes; this gives the cancelled wait its turn to finish. A wait left on the clock
    // could otherwise run after its section is gone.
    advance(0ms);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

class McpIngestionTest : public ServiceSectionsFixture {
protected:
    std::unique_ptr<McpIngestionModel> made;
    // The base class must be set up first, because the model is made from the context that the
    // fixture provides.
    void SetUp() override
    {
        ServiceSectionsFixture::SetUp();
        made = std::make_unique<McpIngestionModel>(context());
    }
};

TEST_F(McpIngestionTest, AddTrimsSendsTokenOnlyWhenGivenAndReloads)
{
    // The first reply is for the load below, the second for the reload after the add. The new row
    // can therefore only come from that reload.
    fake.on("GET", "/api/mcp-connections").reply(200, "[]").reply(200, "[" + connectionJson("c1", "Notes") + "]");
    fake.on("POST", "/api/mcp-connections").reply(200, connectionJson("c1", "Notes"));
    EXPECT_TRUE(made->loading()) << "a new section starts with its spinner";
    run(made->load());
    EXPECT_FALSE(made->loading());
    made->openAddForm();
    // A label of blanks counts as empty, so the form cannot be submitted although its URL is
    // filled in.
    made->setLabel(QStringLiteral(" \t"));
    made->setUrl(QStringLiteral("https://mcp.example.com"));
    EXPECT_FALSE(made->canSubmit());
    made->setLabel(QStringLiteral("\t Notes "));
    made->setUrl(QStringLiteral("  https://mcp.example.com/sse "));
    // A token of nothing but white space counts as none: the request says auth_type "none" and has
    // no auth_token key at all, rather than an empty one.
    made->setToken(QStringLiteral(" \n "));
    run(made->submit());
    const QJsonObject body = lastBody("POST", "/api/mcp-connections");
    EXPECT_EQ(body.value("server_label").toString(), QStringLiteral("Notes"));
    EXPECT_EQ(body.value("server_url").toString(), QStringLiteral("https://mcp.example.com/sse"));
    EXPECT_EQ(body.value("auth_type").toString(), QStringLiteral("none"));
    EXPECT_FALSE(body.contains("auth_token"));
    // The test never sets an interval, so 60 minutes is what the model sends by itself.
    EXPECT_EQ(body.value("sync_interval_minutes").toInt(), 60);
    EXPECT_FALSE(made->showAddForm());
    EXPECT_TRUE(made->label().isEmpty());
    ASSERT_EQ(made->connections().size(), 1u);
    EXPECT_FALSE(made->submitting());

    made->openAddForm();
    made->setLabel(QStringLiteral("Docs"));
    made->setUrl(QStringLiteral("https://docs"));
    // With a real token the type becomes "pat", and the white space around it is removed: " pat-1
    // \n" is sent as "pat-1".
    made->setToken(QStringLiteral(" pat-1 \n"));
    run(made->submit());
    EXPECT_EQ(lastBody("POST", "/api/mcp-connections").value("auth_type").toString(), QStringLiteral("pat"));
    EXPECT_EQ(lastBody("POST", "/api/mcp-connections").value("auth_token").toString(), QStringLiteral("pat-1"));
}

TEST_F(McpIngestionTest, FailedAddKeepsTheFormAndASyncErrorOutlivesLoads)
{
    fake.on("GET", "/api/mcp-connections").reply(200, "[" + connectionJson("c1", "Notes") + "]");
    fake.on("POST", "/api/mcp-connections").reply(422, R"({"detail":"Bad URL"})");
    fake.on("POST", "/api/mcp-connections/c1/sync").reply(500, R"({"detail":"Sync failed"})");
    run(made->load());
    made->openAddForm();
    made->setLabel(QStringLiteral("X"));
    // The form lets this text through, as it is not empty; it is the service that refuses it with
    // 422.
    made->setUrl(QStringLiteral("nope"));
    run(made->submit());
    // After a refusal the form stays open with what was typed, so it can be corrected, and the
    // message includes the service's own detail. Cancelling the form removes the message.
    EXPECT_TRUE(made->showAddForm());
    EXPECT_EQ(made->url(), QStringLiteral("nope"));
    ASSERT_TRUE(made->error());
    EXPECT_TRUE(made->error()->contains(QStringLiteral("Bad URL")));
    made->cancelAddForm();
    EXPECT_FALSE(made->error());

    run(made->sync(QStringLiteral("c1")));
    ASSERT_TRUE(made->error());
    // This load succeeds, and the message of the failed sync must still be there afterwards.
    run(made->load());
    EXPECT_TRUE(made->error()) << "a load never clears the message";
}

TEST_F(McpIngestionTest, DeleteAsksFirstAndRemovesTheRowOnlyAfterTheReload)
{
    // The first list holds both connections, the second is the one fetched after the delete. The
    // id "c/2" has a slash in it, to show that such an id still reaches the right address.
    fake.on("GET", "/api/mcp-connections")
        .reply(200, "[" + connectionJson("c1", "Notes") + "," + connectionJson("c/2", "Docs") + "]")
        .reply(200, "[" + connectionJson("c1", "Notes") + "]");
    fake.on("DELETE", "/api/mcp-connections/c/2").reply(200, R"({"message":"ok"})");
    run(made->load());
    // A refused question must leave everything as it was: no DELETE goes out and both rows stay.
    // The question is marked destructive and names the connection by its label, not by its id.
    presenter.answer = false;
    run(made->deleteConnection(QStringLiteral("c/2")));
    ASSERT_EQ(presenter.questions.size(), 1u);
    EXPECT_TRUE(presenter.questions[0].destructive);
    EXPECT_TRUE(presenter.questions[0].message.contains(QStringLiteral("Docs")));
    EXPECT_TRUE(fake.requests("DELETE", QStringLiteral("/api/mcp-connections/c/2")).isEmpty());
    EXPECT_EQ(made->connections().size(), 2u);

    presenter.answer = true;
    run(made->deleteConnection(QStringLiteral("c/2")));
    EXPECT_EQ(fake.requests("DELETE", QStringLiteral("/api/mcp-connections/c/2")).size(), 1);
    // The row is gone because the second list no longer has it.
    EXPECT_EQ(made->connections().size(), 1u);
}

class IdentityTest : public ServiceSectionsFixture {
protected:
    std::unique_ptr<IdentityAndVoiceModel> made;
    void SetUp() override
    {
        ServiceSectionsFixture::SetUp();
        made = std::make_unique<IdentityAndVoiceModel>(context());
    }

    // Scripts both replies the identity section needs and loads it. The identity is the same each
    // time, Ann with a voice sample and no last name, so differences between cases come from the
    // sharing state passed in.
    void share(const char* json)
    {
        fake.on("GET", "/api/settings/identity").reply(200, R"({"first_name":"Ann","has_voiceprint":true})");
        fake.on("GET", "/api/settings/voice-sharing").reply(200, json);
        run(made->loadIdentity());
    }
};

TEST_F(IdentityTest, CaptionAndSwitchFollowTheServiceState)
{
    struct Case {
        const char* state;
        const char* caption;
        bool on;
        bool usable;
    };
    // Sharing that is on can be switched off even when can_enable is false, as in the first case.
    // Its caption ends in two full stops because the shared name "Ann L." brings its own. Without
    // a shared name the caption is just "On.". When a name is missing, the sentence asks for first
    // name, last name and sample together; when only the sample is missing, for that alone.
    const Case cases[] = {
        { R"({"enabled":true,"can_enable":false,"has_first_name":true,"has_last_name":true,"has_voiceprint":true,"shared_name":"Ann L."})",
            "Visible to others as Ann L..", true, true },
        { R"({"enabled":true,"can_enable":true,"has_first_name":true,"has_last_name":true,"has_voiceprint":true})",
            "On.", true, true },
        { R"({"enabled":false,"can_enable":true,"has_first_name":true,"has_last_name":true,"has_voiceprint":true})",
            "Off. Other users will not see your name in their recordings.", false, true },
        { R"({"enabled":false,"can_enable":false,"has_first_name":true,"has_last_name":false,"has_voiceprint":false})",
            "Add a first and last name and an enrolled voice sample to enable sharing.", false, false },
        { R"({"enabled":false,"can_enable":false,"has_first_name":true,"has_last_name":true,"has_voiceprint":false})",
            "Add an enrolled voice sample to enable sharing.", false, false },
    };
    // Before the first load nothing is known, so there is no caption and the switch cannot be
    // used.
    EXPECT_TRUE(made->sharingCaption().isEmpty());
    EXPECT_FALSE(made->sharingSwitchEnabled());
    for (const Case& c : cases) {
        share(c.state);
        EXPECT_EQ(made->sharingCaption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(made->sharingSwitchOn(), c.on);
        EXPECT_EQ(made->sharingSwitchEnabled(), c.usable);
    }
    // The last case is still loaded. Its caption is made anew in the current language, without
    // another request, and it asks for a voice sample because the sharing reply says there is
    // none, although the identity reply says there is.
    language->setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(made->sharingCaption(), QStringLiteral("Добавь образец голоса, чтобы включить шаринг."));
    EXPECT_EQ(made->firstName(), QStringLiteral("Ann"));
    EXPECT_TRUE(made->lastName().isEmpty());
}

TEST_F(IdentityTest, FailedFirstLoadLeavesEmptyFieldsAndADisabledSwitch)
{
    fake.on("GET", "/api/settings/identity").reply(200, R"({"first_name":"Ann","has_voiceprint":true})");
    // "enabled" is text here, not a boolean, so this reply cannot be read although the identity
    // reply is good.
    fake.on("GET", "/api/settings/voice-sharing").reply(200, R"({"enabled":"yes"})");
    run(made->loadIdentity());
    EXPECT_FALSE(made->loading());
    EXPECT_EQ(*made->error(), QStringLiteral("Could not load identity settings."));
    // The name "Ann" did arrive, but it is not shown: the section takes both replies or neither.
    EXPECT_TRUE(made->firstName().isEmpty());
    EXPECT_FALSE(made->sharingSwitchEnabled());
}

TEST_F(IdentityTest, ConsentComesBeforeSharingAndOffActsAtOnce)
{
    share(R"({"enabled":false,"can_enable":true,"has_first_name":true,"has_last_name":true,"has_voiceprint":true})");
    fake.on("POST", "/api/settings/voice-sharing")
        .reply(200,
            R"({"enabled":true,"can_enable":true,"has_first_name":true,"has_last_name":true,"has_voiceprint":true,"shared_name":"Ann"})");
    fake.on("DELETE", "/api/settings/voice-sharing")
        .reply(200,
            R"({"enabled":false,"can_enable":true,"has_first_name":true,"has_last_name":true,"has_voiceprint":true})");
    // The question shows the names trimmed and joined: "  Ann\t" and a blank last name give "Ann".
    made->setFirstName(QStringLiteral("  Ann\t"));
    made->setLastName(QStringLiteral(" "));
    presenter.answer = false;
    run(made->switchFlipped(true));
    ASSERT_EQ(presenter.questions.size(), 1u);
    EXPECT_EQ(presenter.questions[0].title, QStringLiteral("Share your voice in VellDesk?"));
    EXPECT_TRUE(presenter.questions[0].message.startsWith(QStringLiteral("Other VellDesk users will see \"Ann\" in")));
    // Refusing the question sends nothing, and the switch goes back to what the service last said.
    EXPECT_EQ(hits("POST", "/api/settings/voice-sharing"), 0);
    EXPECT_FALSE(made->sharingSwitchOn());

    presenter.answer = true;
    run(made->switchFlipped(true));
    EXPECT_TRUE(made->sharingSwitchOn());
    // The name in this caption is the shared_name of the POST reply, so the new state is taken
    // from the answer without another load.
    EXPECT_EQ(made->sharingCaption(), QStringLiteral("Visible to others as Ann."));

    run(made->switchFlipped(false));
    // The two questions counted are those of the refused and the accepted switching on.
    EXPECT_EQ(presenter.questions.size(), 2u) << "turning sharing off asks nothing";
    EXPECT_EQ(hits("DELETE", "/api/settings/voice-sharing"), 1);
    EXPECT_FALSE(made->sharingSwitchOn());

    // With the first name empty and the last name still blank there is no name to show, so the
    // question falls back to a phrase in the current language.
    made->setFirstName(QString());
    language->setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(made->confirmationName(), QStringLiteral("твоё имя"));
}

TEST_F(IdentityTest, SaveSendsNamesAsTypedOnceAndReloadsSharing)
{
    share(R"({"enabled":false,"can_enable":false,"has_first_name":true,"has_last_name":false,"has_voiceprint":true})");
    // The gate holds the reply back, so that the section can be looked at while a save is under
    // way.
    auto gate = std::make_shared<FakeGate>();
    fake.on("PATCH", "/api/settings/identity")
        .reply(FakeResponse::json(200, R"({"first_name":"Ann","last_name":"Lee","has_voiceprint":true})").after(gate));
    // Scripted after share() has loaded the old state. This reply, which allows sharing, is for
    // the reload that follows the save.
    fake.on("GET", "/api/settings/voice-sharing")
        .reply(200,
            R"({"enabled":false,"can_enable":true,"has_first_name":true,"has_last_name":true,"has_voiceprint":true})");
    made->setFirstName(QStringLiteral(" Ann "));
    made->setLastName(QStringLiteral("Lee"));
    auto saving = made->saveNames();
    EXPECT_TRUE(made->savingNames());
    // The first save is still held, so this one must return at once without a request. If it sent
    // its own, the count below would be two.
    run(made->saveNames());
    gate->open();
    run(std::move(saving));
    EXPECT_EQ(hits("PATCH", "/api/settings/identity"), 1);
    // The name is sent with the spaces as typed; the trimmed "Ann" shown afterwards is the one the
    // service answered with.
    EXPECT_EQ(lastBody("PATCH", "/api/settings/identity").value("first_name").toString(), QStringLiteral(" Ann "));
    EXPECT_EQ(made->firstName(), QStringLiteral("Ann"));
    // True only if the sharing state was fetched again after the save, since the state loaded at
    // the start did not allow it.
    EXPECT_TRUE(made->sharingSwitchEnabled());
    EXPECT_FALSE(made->savingNames());

    fake.on("PATCH", "/api/settings/identity").reply(500, R"({"detail":"x"})");
    made->setLastName(QStringLiteral("Typed"));
    run(made->saveNames());
    EXPECT_EQ(*made->error(), QStringLiteral("Could not save your name."));
    // A failed save leaves the typed name in its field, so it can be sent again without retyping.
    EXPECT_EQ(made->lastName(), QStringLiteral("Typed"));
}

} // namespace
} // namespace vell::test
