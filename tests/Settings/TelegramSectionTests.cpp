// The Telegram section's state: status loads, pairing with its poll on
// virtual time, claiming a code, unlinking, and opening the deep link.
#include "ServiceSectionsTestSupport.h"

namespace vell::test {
namespace {

using namespace std::chrono_literals;

// Drives the Telegram part of a workspace against a fake service and a clock the tests move by
// hand. Each test first scripts the replies, then makes the workspace, starts an action and reads
// the state it leaves: status, pairing, typed code, error and loading flag. Starting a pairing
// also starts a poll of the status route, which ends on expiry, on a linked status, on a failed
// new start or when told to stop. The fixture adds nothing to its base; the name only groups the
// tests.
class TelegramSectionTest : public ServiceSectionsFixture { };

TEST_F(TelegramSectionTest, VisibleLoadIsSingleAndSilentLoadLeavesFlagAndErrorsAlone)
{
    auto gate = std::make_shared<FakeGate>();
    // The gate holds the answers back, so both loads are still in flight while the flag and the
    // request count are checked.
    fake.on("GET", "/api/telegram/link").reply(FakeResponse::json(200, telegramStatusJson(false)).after(gate));
    auto workspace = makeServiceSections();
    // The load starts at the call and not when it is run, which is why the flag can be checked on
    // the next line.
    auto first = workspace->loadTelegramStatus(false);
    EXPECT_TRUE(workspace->telegram().telegramLoading());
    run(workspace->loadTelegramStatus(false)); // returns at once: a visible load runs
    auto silent = workspace->loadTelegramStatus(true);
    // Two requests, not three: the first visible load and the silent one. The second visible load
    // sent none, while a silent load is not held back by a visible one.
    ASSERT_TRUE(fake.waitForRequests(2));
    gate->open();
    run(std::move(first));
    run(std::move(silent));
    EXPECT_EQ(hits("GET", "/api/telegram/link"), 2);
    EXPECT_FALSE(workspace->telegram().telegramLoading());
    ASSERT_TRUE(workspace->telegram().telegramStatus());

    fake.on("GET", "/api/telegram/link").reply(503, R"({"detail":"down"})");
    // The same 503 is met twice. The silent load must leave no error behind, and the visible one
    // after it must set one.
    run(workspace->loadTelegramStatus(true));
    EXPECT_FALSE(workspace->telegram().telegramError());
    EXPECT_TRUE(workspace->telegram().telegramStatus()) << "a failed load keeps the last status";
    run(workspace->loadTelegramStatus(false));
    ASSERT_TRUE(workspace->telegram().telegramError());
    EXPECT_TRUE(workspace->telegram().telegramError()->startsWith(QStringLiteral("Couldn't load Telegram status: ")));
    EXPECT_FALSE(workspace->telegram().telegramLoading());
}

TEST_F(TelegramSectionTest, PollAsksEveryTwoSecondsUntilExpiryAndKeepsThePairing)
{
    // The virtual clock starts at 08:00:00, so this pairing runs out 7 s into the test.
    fake.on("POST", "/api/telegram/link/start").reply(200, pairingJson("2027-01-15T08:00:07Z"));
    fake.on("GET", "/api/telegram/link").reply(200, telegramStatusJson(false));
    auto workspace = makeServiceSections();
    run(workspace->telegram().connectTelegram());
    ASSERT_TRUE(workspace->telegram().telegramPairing());
    EXPECT_TRUE(workspace->telegram().isTelegramLinkPolling());
    EXPECT_FALSE(workspace->telegram().telegramLoading());

    advance(1900ms);
    EXPECT_EQ(hits("GET", "/api/telegram/link"), 0) << "the first status request comes 2 s after the start";
    for (int expected = 1; expected <= 4; ++expected) {
        // The first step only completes the 2 s begun by the 1900 ms above; the later ones are
        // whole periods, giving loads at 2, 4, 6 and 8 s. The second argument equals the requests
        // made by then: the one start POST plus the status GETs.
        advance(expected == 1 ? 100ms : 2000ms, expected + 1);
        EXPECT_EQ(hits("GET", "/api/telegram/link"), expected);
        EXPECT_FALSE(workspace->telegram().telegramLoading()) << "the poll's loads are silent";
    }
    // The fourth load ran at 8 s, after the 7-s expiry: the loop ends.
    advance(10s);
    EXPECT_EQ(hits("GET", "/api/telegram/link"), 4);
    // With no timer left on the clock the loop has really ended and is not just waiting longer.
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_TRUE(workspace->telegram().telegramPairing()) << "nothing clears the panel when the pairing expires";
}

TEST_F(TelegramSectionTest, PairingAlreadyExpiredStartsNoRequest)
{
    // One minute before the clock's start, so the poll has no time to run and not even the first
    // request is sent.
    fake.on("POST", "/api/telegram/link/start").reply(200, pairingJson("2027-01-15T07:59:00Z"));
    auto workspace = makeServiceSections();
    run(workspace->telegram().connectTelegram());
    advance(10s);
    EXPECT_EQ(hits("GET", "/api/telegram/link"), 0);
}

TEST_F(TelegramSectionTest, PollStopsAtTheFirstLinkedStatusAndClearsPairingAndCode)
{
    fake.on("POST", "/api/telegram/link/start").reply(200, pairingJson("2027-01-15T08:05:00Z"));
    // Replies are used up in order, so the poll sees "not linked" at 2 s and "linked" at 4 s.
    fake.on("GET", "/api/telegram/link")
        .reply(200, telegramStatusJson(false))
        .reply(200, telegramStatusJson(true, R"(,"username":"ann")"));
    auto workspace = makeServiceSections();
    // A code typed before pairing has no use once the account is linked by the other road, so the
    // linked status clears it too.
    workspace->telegram().setTelegramLinkCode(QStringLiteral("typed"));
    run(workspace->telegram().connectTelegram());
    advance(2s, 2);
    advance(2s, 3);
    ASSERT_TRUE(workspace->telegram().telegramStatus());
    EXPECT_TRUE(workspace->telegram().telegramStatus()->linked);
    EXPECT_FALSE(workspace->telegram().telegramPairing());
    EXPECT_TRUE(workspace->telegram().telegramLinkCode().isEmpty());
    EXPECT_FALSE(workspace->telegram().isTelegramLinkPolling());
    // The pairing is valid for five minutes, so only the linked status can have ended the poll;
    // otherwise 20 s would bring ten more requests.
    advance(20s);
    EXPECT_EQ(hits("GET", "/api/telegram/link"), 2);
}

TEST_F(TelegramSectionTest, StoppingThePollEndsItAndTheWorkspaceGoingAwayEndsIt)
{
    fake.on("POST", "/api/telegram/link/start").reply(200, pairingJson("2027-01-15T08:05:00Z"));
    fake.on("GET", "/api/telegram/link").reply(200, telegramStatusJson(false));
    auto workspace = makeServiceSections();
    run(workspace->telegram().connectTelegram());
    // Stopped before the first 2 s are over, so the waiting poll must wake to nothing.
    workspace->stopTelegramLinkPolling();
    advance(10s);
    EXPECT_EQ(hits("GET", "/api/telegram/link"), 0);

    run(workspace->telegram().connectTelegram());
    // The poll is waiting on the clock when its owner is destroyed. Advancing past its due time
    // checks that it neither sends a request nor touches the workspace that is gone.
    workspace.reset();
    advance(10s);
    EXPECT_EQ(hits("GET", "/api/telegram/link"), 0);
}

TEST_F(TelegramSectionTest, FailedStartKeepsTheEarlierPairingAndStopsThePoll)
{
    // The first start succeeds and the second fails. The pairing shown stays, but the poll that
    // the first start began does not go on.
    fake.on("POST", "/api/telegram/link/start").reply(200, pairingJson()).reply(500, R"({"detail":"no bot"})");
    auto workspace = makeServiceSections();
    run(workspace->telegram().connectTelegram());
    run(workspace->telegram().connectTelegram());
    EXPECT_TRUE(workspace->telegram().telegramPairing());
    EXPECT_FALSE(workspace->telegram().isTelegramLinkPolling());
    ASSERT_TRUE(workspace->telegram().telegramError());
    EXPECT_TRUE(workspace->telegram().telegramError()->startsWith(QStringLiteral("Couldn't start Telegram pairing: ")));
}

TEST_F(TelegramSectionTest, ClaimSendsTheTrimmedCodeAndKeepsItOnFailure)
{
    fake.on("POST", "/api/telegram/link/claim")
        .reply(400, R"({"detail":"Unknown code"})")
        .reply(200, telegramStatusJson(true, R"(,"first_name":"  Ann ","last_name":"Lee")"));
    auto workspace = makeServiceSections();
    // Only white space counts as no code: the claim is not offered, and calling it anyway sends
    // nothing.
    workspace->telegram().setTelegramLinkCode(QStringLiteral("   \n"));
    EXPECT_FALSE(workspace->telegram().canClaimTelegramCode());
    run(workspace->telegram().claimTelegramCode());
    EXPECT_EQ(hits("POST", "/api/telegram/link/claim"), 0);

    workspace->telegram().setTelegramLinkCode(QStringLiteral("  ABC-123\n"));
    run(workspace->telegram().claimTelegramCode());
    EXPECT_EQ(lastBody("POST", "/api/telegram/link/claim").value("code").toString(), QStringLiteral("ABC-123"));
    // Trimming applies to what is sent, not to the field, so after a failure the user finds the
    // text just as typed.
    EXPECT_EQ(workspace->telegram().telegramLinkCode(), QStringLiteral("  ABC-123\n"));
    ASSERT_TRUE(workspace->telegram().telegramError());
    EXPECT_EQ(
        *workspace->telegram().telegramError(), QStringLiteral("Couldn't link Telegram with this code: Unknown code"));

    // The unchanged text is claimed again and now accepted. No status route is scripted here, so
    // the linked status comes from the claim's own answer.
    run(workspace->telegram().claimTelegramCode());
    EXPECT_TRUE(workspace->telegram().telegramStatus()->linked);
    EXPECT_TRUE(workspace->telegram().telegramLinkCode().isEmpty());
    EXPECT_FALSE(workspace->telegram().telegramError());
    // The first name arrives as "  Ann " and is trimmed before the last name is joined to it with
    // one space.
    EXPECT_EQ(workspace->telegram().telegramAccountLabel(), QStringLiteral("Ann Lee"));
}

TEST_F(TelegramSectionTest, AStatusAskedForBeforeAClaimCannotUndoIt)
{
    fake.on("POST", "/api/telegram/link/start").reply(200, pairingJson("2027-01-15T08:05:00Z"));
    auto gate = std::make_shared<FakeGate>();
    fake.on("GET", "/api/telegram/link").reply(FakeResponse::json(200, telegramStatusJson(false)).after(gate));
    fake.on("POST", "/api/telegram/link/claim").reply(200, telegramStatusJson(true, R"(,"username":"ann")"));
    auto workspace = makeServiceSections();
    run(workspace->telegram().connectTelegram());
    clock.advance(2s);
    // The poll's request must have reached the service, its answer held by the gate, before the
    // claim starts; otherwise there would be no older answer to drop.
    ASSERT_TRUE(FakeService::waitUntil([&] { return hits("GET", "/api/telegram/link") == 1; }));

    workspace->telegram().setTelegramLinkCode(QStringLiteral("ABC-123"));
    run(workspace->telegram().claimTelegramCode());
    ASSERT_TRUE(workspace->telegram().telegramStatus() && workspace->telegram().telegramStatus()->linked);
    gate->open();
    // A dropped answer changes nothing that could be waited for, so this lets events run for 150
    // ms of real time, with a condition that never holds, to give the late answer its chance to
    // arrive.
    FakeService::waitUntil([] { return false; }, 150);
    ASSERT_TRUE(workspace->telegram().telegramStatus());
    EXPECT_TRUE(workspace->telegram().telegramStatus()->linked) << "the older \"not linked\" answer is dropped";
    EXPECT_FALSE(workspace->telegram().isTelegramLinkPolling());

    // A status asked for after the claim is stored as usual.
    fake.on("GET", "/api/telegram/link").reply(200, telegramStatusJson(false));
    run(workspace->loadTelegramStatus(false));
    // "Not linked" is accepted here, so answers are dropped for being asked for before the claim
    // and not for what they say.
    EXPECT_FALSE(workspace->telegram().telegramStatus()->linked);
    EXPECT_FALSE(workspace->telegram().telegramLoading());
}

TEST_F(TelegramSectionTest, AccountLabel)
{
    struct Case {
        const char* extra;
        const char* label;
    };
    // Username first, taken as it is: " ann" gives "@ ann" with its space kept. Then the trimmed
    // names, joined or whichever one there is, and "Connected" when nothing is left of them.
    const Case cases[] = {
        { R"(,"username":" ann")", "@ ann" },
        { R"(,"username":"","first_name":" Ann\n","last_name":"Lee")", "Ann Lee" },
        { R"(,"last_name":"Lee")", "Lee" },
        { R"(,"first_name":"  ")", "Connected" },
    };
    for (const Case& c : cases) {
        fake.on("GET", "/api/telegram/link").reply(200, telegramStatusJson(true, c.extra));
        // A new workspace for each case, so that no status from the case before is left when the
        // label without a status is checked.
        auto workspace = makeServiceSections();
        EXPECT_EQ(workspace->telegram().telegramAccountLabel(), QStringLiteral("Connected")) << "no status yet";
        run(workspace->loadTelegramStatus(false));
        EXPECT_EQ(workspace->telegram().telegramAccountLabel(), QString::fromUtf8(c.label)) << c.extra;
    }
    // The fallback word follows the app's language; this workspace has loaded no status, so it
    // shows the fallback.
    language->setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(makeServiceSections()->telegram().telegramAccountLabel(), QStringLiteral("Подключено"));
}

TEST_F(TelegramSectionTest, UnlinkReloadsAndAFailedReloadKeepsTheLinkedStatus)
{
    // In order: the load before unlinking, the reload after the first DELETE, and the reload after
    // the second.
    fake.on("GET", "/api/telegram/link")
        .reply(200, telegramStatusJson(true, R"(,"username":"ann")"))
        .reply(500, R"({"detail":"Reload failed"})")
        .reply(200, telegramStatusJson(false));
    fake.on("DELETE", "/api/telegram/link").reply(200, R"({"message":"ok"})");
    auto workspace = makeServiceSections();
    run(workspace->loadTelegramStatus(false));
    // Kept unrun for a moment to see that unlinking raises the loading flag from its start.
    auto unlinking = workspace->telegram().disconnectTelegram();
    EXPECT_TRUE(workspace->telegram().telegramLoading());
    run(std::move(unlinking));
    EXPECT_TRUE(workspace->telegram().telegramStatus()->linked);
    ASSERT_TRUE(workspace->telegram().telegramError());
    // The DELETE itself succeeded; the reload after it failed, and its detail is reported under
    // the unlinking's message.
    EXPECT_EQ(*workspace->telegram().telegramError(), QStringLiteral("Couldn't disconnect Telegram: Reload failed"));
    EXPECT_FALSE(workspace->telegram().telegramLoading());

    run(workspace->telegram().disconnectTelegram());
    EXPECT_FALSE(workspace->telegram().telegramStatus()->linked);
    EXPECT_FALSE(workspace->telegram().telegramError());
    // The status still said linked after the first try, and the second sends a DELETE of its own
    // instead of only reloading.
    EXPECT_EQ(hits("DELETE", "/api/telegram/link"), 2);
}

TEST_F(TelegramSectionTest, OnlyTelegramsOwnSchemeIsOpened)
{
    auto workspace = makeServiceSections();
    // The pairing is passed in by the caller, so a link can be tried without starting a pairing or
    // scripting any reply.
    TelegramPairing pairing;
    for (const char* link : { "https://t.me/VellDeskBot?start=x", "file:///etc/passwd", "not a url at all %%", "" }) {
        pairing.deepLink = link;
        EXPECT_FALSE(workspace->telegram().openTelegram(pairing)) << link;
        EXPECT_EQ(*workspace->telegram().telegramError(), QStringLiteral("Couldn't open Telegram."));
    }
    // The links were refused before they reached the presenter, not opened and then reported as
    // failed.
    EXPECT_TRUE(presenter.opened.empty());

    pairing.deepLink = "tg://resolve?domain=VellDeskBot&start=x";
    EXPECT_TRUE(workspace->telegram().openTelegram(pairing));
    ASSERT_EQ(presenter.opened.size(), 1u);
    EXPECT_EQ(presenter.opened[0].scheme(), QStringLiteral("tg"));
    // The scheme is accepted this time but the presenter reports that it could not open the link,
    // and that result is passed on.
    presenter.opens = false;
    EXPECT_FALSE(workspace->telegram().openTelegram(pairing));
}

} // namespace
} // namespace vell::test
