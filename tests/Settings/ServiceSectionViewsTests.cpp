// The service sections on screen (offscreen), found by object name, against
// the fake service; the Telegram QR code read back with zbarimg; and the
// development service's workspace routes end to end.
#include "Client/AccountClient.h"
#include "Design/DesignSystem.h"
#include "ServiceSectionsTestSupport.h"
#include "Settings/IdentityAndVoiceModel.h"
#include "Settings/IdentityAndVoiceSection.h"
#include "Settings/McpIngestionModel.h"
#include "Settings/McpIngestionSection.h"
#include "Settings/TelegramQRCode.h"
#include "support/DevService.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace vell::test {
namespace {

using namespace std::chrono_literals;

// What zbarimg reads from the image, or the reason it could not.
QString decodeQR(const QImage& image, const QString& folder)
{
    // zbarimg reads from a path, so the image goes to disk first. The name is fixed, and a later
    // call with the same folder overwrites the earlier picture.
    const QString path = folder + QStringLiteral("/qr.png");
    if (!image.save(path))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), { QStringLiteral("--quiet"), QStringLiteral("--raw"), path });
    // Also false when the program could not be started. Failures come back as marker text, so that
    // the caller's comparison prints the reason next to the expected link.
    if (!zbar.waitForFinished(10000))
        return QStringLiteral("<zbarimg did not finish>");
    // With --raw the output is the bare content without a symbol-type prefix; trimming removes the
    // line end that follows it.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// Hosts the sections in one real window so that tests can click, type and read labels as a user
// would. As a member of the derived class, window is destroyed before the members of the base
// fixture.
class ServiceSectionsViewTest : public ServiceSectionsFixture {
protected:
    std::unique_ptr<QWidget> window;

    // Searches the whole tree below window and also demands the type, so a wrong W counts as not
    // found. The check is not fatal and null is still returned, which a caller would then
    // dereference. To assert that a widget is absent, call findChild directly.
    template <class W = QWidget> W* find(const char* name) const
    {
        W* widget = window->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Handling one event can queue another, for instance when a model change makes a view rebuild
    // itself, so a single pass may not be enough. The number of rounds is fixed; this does not
    // wait for a condition.
    void settle()
    {
        for (int i = 0; i < 10; ++i)
            VirtualClock::drainEvents();
    }
    void show(std::vector<QWidget*> sections)
    {
        for (QWidget* section : sections)
            window->layout()->addWidget(section);
        // isVisible() is true only if every ancestor is shown as well, so without this call the
        // visibility checks would fail for every section.
        window->show();
    }
    void SetUp() override
    {
        ServiceSectionsFixture::SetUp();
        window = std::make_unique<QWidget>();
        // The layout installs itself on the widget passed to it and is owned by it, which is why
        // the pointer is not kept. show() reaches it through window->layout().
        new QVBoxLayout(window.get());
    }
};

TEST(TelegramQRCodeTest, EncodesTheWebLinkAtEightPixelsAModule)
{
    // An empty link gives no image, rather than a code with nothing in it.
    EXPECT_FALSE(telegramQRCodeImage(QString()));
    const QString link = QStringLiteral("https://t.me/VellDeskBot?start=pair-123");
    const auto image = telegramQRCodeImage(link);
    ASSERT_TRUE(image);
    // The width has to be a whole number of modules. At 8 pixels each, 264 pixels would be 33
    // modules with no remainder.
    EXPECT_EQ(image->width() % kTelegramQRPixelsPerModule, 0);
    // Checked beforehand so that a missing tool is reported as such and not as a wrong code.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        << "scripts/setup installs zbar-tools";
    QTemporaryDir dir;
    EXPECT_EQ(decodeQR(*image, dir.path()), link);
}

TEST_F(ServiceSectionsViewTest, TelegramConnectShowsTheQRCodeOpensTelegramAndTheLinkedViewFollowsThePoll)
{
    // The first status answers the explicit load and the second the poll that runs after pairing
    // has started.
    fake.on("GET", "/api/telegram/link")
        .reply(200, telegramStatusJson(false))
        .reply(200, telegramStatusJson(true, R"(,"username":"ann")"));
    fake.on("POST", "/api/telegram/link/start").reply(200, pairingJson("2027-01-15T08:05:00Z"));
    auto workspace = makeServiceSections();
    show(workspace->makeInboxAndSourcesSections(window.get()));
    EXPECT_FALSE(find<QLabel>("settings-telegram-header")->text().isEmpty());
    run(workspace->loadTelegramStatus(false));
    EXPECT_TRUE(find("settings-telegram-not-linked")->isVisible());
    EXPECT_FALSE(find("settings-telegram-pairing")->isVisible());
    EXPECT_FALSE(find<QLabel>("settings-telegram-footer")->text().isEmpty());

    // The code field sits behind this toggle and has to be visible before keys are typed into it.
    find<QAbstractButton>("settings-telegram-code-disclosure-toggle")->click();
    QLineEdit* code = find<QLineEdit>("settings-telegram-code-field");
    EXPECT_TRUE(code->isVisible());
    // Spaces alone do not count as a code, so the claim button stays off. The spaces are left in
    // place for the last check of this test.
    QTest::keyClicks(code, QStringLiteral("   "));
    EXPECT_FALSE(find<QPushButton>("settings-telegram-claim-code-button")->isEnabled());

    find<QPushButton>("settings-telegram-link-button")->click();
    // The click gives back nothing to wait on, so the test watches the model instead. The pairing
    // being set does not yet mean the views have caught up, hence the extra event rounds.
    ASSERT_TRUE(FakeService::waitUntil([&] { return workspace->telegram().telegramPairing().has_value(); }));
    settle();
    QLabel* qr = find<QLabel>("settings-telegram-qr");
    ASSERT_TRUE(qr->isVisible());
    EXPECT_EQ(qr->pixmap().size(), QSize(132, 132));
    // The shown image at its own scale (8 px a module) reads back as the web link.
    const auto shown = telegramQRCodeImage(QString::fromStdString(workspace->telegram().telegramPairing()->webLink));
    EXPECT_EQ(decodeQR(*shown, dir.path()), QStringLiteral("https://t.me/VellDeskBot?start=pair-123"));
    // The label holds a smaller picture, 132 pixels wide. Doubling it to 264 before decoding shows
    // that the reduced version has kept enough detail to be read.
    EXPECT_EQ(decodeQR(qr->pixmap().toImage().scaled(264, 264), dir.path()),
        QStringLiteral("https://t.me/VellDeskBot?start=pair-123"));

    find<QPushButton>("settings-telegram-open-button")->click();
    ASSERT_EQ(presenter.opened.size(), 1u);
    EXPECT_EQ(presenter.opened[0].toString(), QStringLiteral("tg://resolve?domain=VellDeskBot&start=pair-123"));

    // Moving test time forward lets the poll fetch the second status. No further click happens, so
    // the linked view has to appear by itself.
    advance(2s, 3);
    EXPECT_TRUE(find("settings-telegram-linked")->isVisible());
    EXPECT_EQ(find<QLabel>("settings-telegram-account")->text(), QStringLiteral("@ann"));
    // Linking clears the code field, which still held the three spaces typed earlier.
    EXPECT_TRUE(code->text().isEmpty());
}

TEST_F(ServiceSectionsViewTest, ServerFormEnablesTheCheckSendsItAndEmptiesThePasswordField)
{
    // The reply is held until the gate opens, giving the test a stable moment in which to inspect
    // the busy form.
    auto gate = std::make_shared<FakeGate>();
    fake.on("POST", "/api/self-host/provision")
        .reply(FakeResponse::json(200,
            R"({"job_id":"j","status":"queued","vps_ip":"203.0.113.10","steps":[{"id":"ssh","label":"SSH","status":"manual_review_required"},{"id":"dns","label":"DNS","status":"Done"}],"message":"Checking <b>now</b>"})")
                   .after(gate));
    auto workspace = makeServiceSections();
    show(workspace->makeInboxAndSourcesSections(window.get()));
    QPushButton* check = find<QPushButton>("settings-server-data-check-button");
    EXPECT_FALSE(check->isEnabled());
    QTest::keyClicks(find<QLineEdit>("settings-server-data-vps-ip-field"), QStringLiteral("203.0.113.10"));
    QLineEdit* password = find<QLineEdit>("settings-server-data-ssh-password-field");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::keyClicks(password, QStringLiteral(" pw "));
    // Only the address and the password were typed. A blank user name would keep the check off, so
    // that field must start with a value.
    EXPECT_TRUE(check->isEnabled());
    EXPECT_FALSE(find("settings-server-data-ssh-public-key-field")->isVisible());

    check->click();
    // Once the request has arrived and the reply is held back, the form is certain to be in its
    // submitting state.
    ASSERT_TRUE(fake.waitForRequests(1));
    EXPECT_EQ(check->text(), QStringLiteral("Checking..."));
    EXPECT_FALSE(check->isEnabled());
    EXPECT_TRUE(find("settings-server-data-check-spinner")->isVisible());
    // The password field is locked while the check runs, so nothing can be typed that the wipe
    // afterwards would lose.
    EXPECT_FALSE(password->isEnabled());
    gate->open();
    ASSERT_TRUE(FakeService::waitUntil([&] { return !workspace->serverData().serverDataSubmitting(); }));
    EXPECT_EQ(lastBody("POST", "/api/self-host/provision").value("ssh_password").toString(), QStringLiteral(" pw "));
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_FALSE(check->isEnabled());
    EXPECT_TRUE(find("settings-server-data-result")->isVisible());
    EXPECT_EQ(find<QLabel>("settings-server-data-result-headline")->text(), QStringLiteral("203.0.113.10"));
    // The message comes from the service and contains tags. Plain text format shows <b> literally
    // instead of letting the label interpret it.
    EXPECT_EQ(find<QLabel>("settings-server-data-result-message")->textFormat(), Qt::PlainText);
    EXPECT_EQ(find<QLabel>("settings-server-data-step-ssh-status")->text(), QStringLiteral("review"));
    // "Done" is not a status with its own label, so it appears exactly as received, while the ssh
    // step above is mapped.
    EXPECT_EQ(find<QLabel>("settings-server-data-step-dns-status")->text(), QStringLiteral("Done"));

    // The picker's object names end in the value sent as auth_method. Choosing the key swaps the
    // two credential fields.
    find<QAbstractButton>("settings-server-data-auth-method-picker-ssh_key")->click();
    EXPECT_TRUE(find("settings-server-data-ssh-public-key-field")->isVisible());
    EXPECT_FALSE(password->isVisible());
}

TEST_F(ServiceSectionsViewTest, McpSetupCopiesAndShowsTheChosenGuide)
{
    auto workspace = makeServiceSections();
    show(workspace->makeInboxAndSourcesSections(window.get()));
    QPushButton* copy = find<QPushButton>("settings-mcp-copy-endpoint");
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    copy->click();
    EXPECT_EQ(presenter.copied.back(), workspace->mcpSetup().mcpEndpoint());
    EXPECT_TRUE(workspace->mcpSetup().mcpEndpoint().endsWith(QStringLiteral("/mcp")));
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    // The "Copied" label is temporary. The test moves its clock past that period instead of really
    // waiting.
    advance(1500ms);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));

    // The guide chosen at the start offers a link and no command; picking codex reverses that.
    EXPECT_TRUE(find("settings-mcp-link")->isVisible());
    EXPECT_FALSE(find("settings-mcp-copy-snippet")->isVisible());
    find<QAbstractButton>("settings-mcp-client-picker-codex")->click();
    EXPECT_TRUE(find("settings-mcp-copy-snippet")->isVisible());
    EXPECT_FALSE(find("settings-mcp-link")->isVisible());
    find<QPushButton>("settings-mcp-copy-snippet")->click();
    // Only the start of the command is compared, as the address after it depends on the service in
    // use.
    EXPECT_TRUE(presenter.copied.back().startsWith(QStringLiteral("codex mcp add velldesk --url ")));
    find<QAbstractButton>("settings-mcp-client-picker-chatGPT")->click();
    // This guide has no command to copy, but the endpoint stays on screen whichever client is
    // picked.
    EXPECT_FALSE(find("settings-mcp-copy-snippet")->isVisible());
    EXPECT_TRUE(find("settings-mcp-endpoint")->isVisible());
}

TEST_F(ServiceSectionsViewTest, McpSourcesListColoursAddAndConfirmedDelete)
{
    // The first list holds three connections in three states; the second is the list after the
    // delete, without c2.
    fake.on("GET", "/api/mcp-connections")
        .reply(200,
            "[" + connectionJson("c1", "Notes", "error", true, "Token <i>expired</i>") + ","
                + connectionJson("c2", "Docs", "paused", false) + "," + connectionJson("c3", "Wiki") + "]")
        .reply(200, "[" + connectionJson("c1", "Notes", "error") + "," + connectionJson("c3", "Wiki") + "]");
    fake.on("DELETE", "/api/mcp-connections/c2").reply(200, R"({"message":"ok"})");
    // Built directly rather than through the workspace, so the test can reach the model by the
    // section's own type. The window is the parent and owns it.
    auto* section = new McpIngestionSection(context(), window.get());
    show({ section });
    EXPECT_TRUE(find("settings-mcp-ingestion-spinner")->isVisible());
    // While the first load runs the list is empty only because nothing has arrived, so the "empty"
    // text must not show.
    EXPECT_FALSE(find("settings-mcp-ingestion-empty")->isVisible());
    ASSERT_TRUE(FakeService::waitUntil([&] { return !section->model().loading(); }));
    settle();
    QLabel* errorStatus = find<QLabel>("settings-mcp-ingestion-row-c1-status");
    EXPECT_EQ(errorStatus->text(), QStringLiteral("Error"));
    EXPECT_EQ(errorStatus->palette().color(QPalette::WindowText), design::red());
    // The error text comes from outside and contains tags, so it has to be shown literally.
    EXPECT_EQ(find<QLabel>("settings-mcp-ingestion-row-c1-last-error")->textFormat(), Qt::PlainText);
    EXPECT_EQ(find<QLabel>("settings-mcp-ingestion-row-c2-status")->palette().color(QPalette::WindowText),
        design::textTertiary(section->palette()));
    // Only requires that a healthy connection is not greyed out like the paused one; its exact
    // colour is left open.
    EXPECT_NE(find<QLabel>("settings-mcp-ingestion-row-c3-status")->palette().color(QPalette::WindowText),
        design::textTertiary(section->palette()));

    // Set before the click, because the confirmation is asked while the delete is being handled.
    presenter.answer = true;
    find<QAbstractButton>("settings-mcp-ingestion-delete-c2")->click();
    ASSERT_TRUE(FakeService::waitUntil([&] { return section->model().connections().size() == 2; }));
    settle();
    EXPECT_EQ(presenter.questions.size(), 1u);
    // Uses findChild directly, since find() would record a failure for the very absence being
    // tested.
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("settings-mcp-ingestion-row-c2")), nullptr);

    find<QPushButton>("settings-mcp-ingestion-add-button")->click();
    EXPECT_TRUE(find("settings-mcp-ingestion-form")->isVisible());
    QPushButton* submit = find<QPushButton>("settings-mcp-ingestion-submit-button");
    EXPECT_FALSE(submit->isEnabled());
    QTest::keyClicks(find<QLineEdit>("settings-mcp-ingestion-name-field"), QStringLiteral("X"));
    QTest::keyClicks(find<QLineEdit>("settings-mcp-ingestion-url-field"), QStringLiteral("https://x"));
    // A name and an address are enough. The token field is still empty, so it must not be needed
    // to submit.
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_EQ(find<QLineEdit>("settings-mcp-ingestion-token-field")->echoMode(), QLineEdit::Password);
    find<QPushButton>("settings-mcp-ingestion-cancel-button")->click();
    EXPECT_FALSE(find("settings-mcp-ingestion-form")->isVisible());
}

TEST_F(ServiceSectionsViewTest, IdentitySwitchAsksForConsentAndFollowsTheService)
{
    // The service permits sharing here but it is off, so the switch can be used and the click
    // below is an attempt to turn it on.
    fake.on("GET", "/api/settings/identity")
        .reply(200, R"({"first_name":"Ann","last_name":"Lee","has_voiceprint":true})");
    fake.on("GET", "/api/settings/voice-sharing")
        .reply(200,
            R"({"enabled":false,"can_enable":true,"has_first_name":true,"has_last_name":true,"has_voiceprint":true})");
    auto workspace = makeServiceSections();
    show({ workspace->makeIdentityAndVoiceSection(window.get()) });
    EXPECT_TRUE(find("settings-identity-spinner")->isVisible());
    EXPECT_FALSE(find("settings-identity-first-name")->isVisible());
    auto* section = window->findChild<IdentityAndVoiceSection*>();
    ASSERT_TRUE(FakeService::waitUntil([&] { return !section->model().loading(); }));
    EXPECT_EQ(find<QLineEdit>("settings-identity-first-name")->text(), QStringLiteral("Ann"));
    QCheckBox* toggle = find<QCheckBox>("settings-voice-sharing-toggle");
    ASSERT_TRUE(toggle->isEnabled());
    // The user declines. A click flips a checkbox at once, so the section has to set it back to
    // the service's value and send no POST.
    presenter.answer = false;
    toggle->click();
    settle();
    ASSERT_EQ(presenter.questions.size(), 1u);
    // The consent text must name the person as others would see them, joined from the two parts
    // loaded above.
    EXPECT_TRUE(presenter.questions[0].message.contains(QStringLiteral("\"Ann Lee\"")));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(hits("POST", "/api/settings/voice-sharing"), 0);
    EXPECT_EQ(find<QLabel>("settings-voice-sharing-caption")->text(),
        QStringLiteral("Off. Other users will not see your name in their recordings."));
}

// Uses the real client against the running development service, with no fake replies. The steps
// share one account and build on each other, so their order matters.
TEST(DevServiceWorkspaceTest, TelegramClaimMcpSourcesAndSharingRoundTrip)
{
    DevService service;
    APIClient client(service.baseUrl());
    const auto account = service.seededAccount();
    const auto tokens = awaitTask(client.account().login(account.email, account.password, std::nullopt));
    // Login returns the token but the test has to hand it to the client, before the account calls
    // that follow.
    client.setAccessToken(QString::fromStdString(tokens.accessToken));

    EXPECT_FALSE(awaitTask(client.account().getTelegramLink()).linked);
    const TelegramPairing pairing = awaitTask(client.account().startTelegramLink());
    EXPECT_TRUE(QString::fromStdString(pairing.deepLink).startsWith(QStringLiteral("tg://")));
    EXPECT_THROW(awaitTask(client.account().claimTelegramLink(QStringLiteral("WRONG"))), APIError);
    // No claim has succeeded, so this also covers unlinking an account that is not linked: it must
    // complete without throwing.
    awaitTask(client.account().deleteTelegramLink());
    EXPECT_FALSE(awaitTask(client.account().getTelegramLink()).linked);

    // The service refuses an address whose scheme is ftp, and the client reports that as an
    // APIError.
    EXPECT_THROW(awaitTask(client.account().createMcpConnection(
                     QStringLiteral("X"), QStringLiteral("ftp://x"), QStringLiteral("none"), std::nullopt, 60)),
        APIError);
    const auto created = awaitTask(client.account().createMcpConnection(QStringLiteral("Notes"),
        QStringLiteral("https://mcp.example.com"), QStringLiteral("pat"), QStringLiteral("t"), 60));
    // The token "t" was sent on creation; the reply is asked only whether one is stored.
    EXPECT_TRUE(created.hasToken);
    awaitTask(client.account().syncMcpConnection(QString::fromStdString(created.id)));
    // at(0) throws on an empty list, so a connection that was not saved fails here instead of
    // reading out of range.
    EXPECT_EQ(awaitTask(client.account().listMcpConnections()).at(0).status, "active");
    awaitTask(client.account().deleteMcpConnection(QString::fromStdString(created.id)));
    EXPECT_TRUE(awaitTask(client.account().listMcpConnections()).empty());

    // Sharing needs a name first. Enabling it too early must be refused by the service itself, not
    // merely discouraged by the canEnable flag.
    EXPECT_FALSE(awaitTask(client.account().getVoiceSharing()).canEnable);
    EXPECT_THROW(awaitTask(client.account().enableVoiceSharing()), APIError);
    awaitTask(client.account().updateIdentity(QStringLiteral(" Ann "), QStringLiteral("Lee")));
    EXPECT_TRUE(awaitTask(client.account().enableVoiceSharing()).enabled);
    // The first name was sent as " Ann ", so "Ann Lee" with a single space shows that the outer
    // spaces were removed on the way.
    EXPECT_EQ(awaitTask(client.account().getVoiceSharing()).sharedName, "Ann Lee");

    // Filled in by hand without the form model, so this covers the encoding of the request and the
    // decoding of the service's real reply.
    SelfHostProvisionRequest provision;
    provision.vpsIP = "203.0.113.10";
    provision.sshUsername = "root";
    provision.authMethod = SelfHostAuthMethod::password;
    provision.sshPassword = "pw";
    EXPECT_FALSE(awaitTask(client.account().provisionSelfHost(provision)).steps.empty());
    EXPECT_FALSE(awaitTask(client.account().getSystemDataMap()).tables.empty());
}

} // namespace
} // namespace vell::test
