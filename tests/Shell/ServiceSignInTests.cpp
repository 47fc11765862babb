/*
 * Runs the application's central state with its real HTTP client against a development service, so
 * sign-in, restored sessions, sign-in links and sign-out are checked on both sides. The fixture
 * points the state at the service and makes the service keep its requests; a test then calls
 * make() and settle(), drives the state with run(), and compares what the state and the session
 * store hold with what was sent.
 */
#include "Client/AccountClient.h"
#include "Core/SignInStatus.h"
#include "Shell/ClientShellBackend.h"
#include "Shell/ShellFixture.h"
#include "support/DevService.h"
#include "support/LogCapture.h"

using namespace vell;
using namespace vell::test;

namespace {

// The central state on the real client, against the development service:
// what the application does when the user signs in, comes back, follows a
// sign-in link and signs out.
class ServiceSignInTest : public ShellFixture {
protected:
    DevService service;

    void SetUp() override
    {
        ShellFixture::SetUp();
        // sent() reads back from these kept requests.
        service.http().setKeepsRequests(true);
        variables[QStringLiteral("VELL_API_BASE_URL")] = service.baseUrl().toString();
        defaults->setValue(QStringLiteral("nativeOnboardingV5PreAuthCompleted"), true);
        // The state gets a backend around the real client it is handed, so its calls travel over
        // HTTP to the service.
        backendFactory = [](APIClient& client) { return std::make_unique<ClientShellBackend>(client); };
    }

    // The list covers the whole test so far, not just the last step, so a later size check
    // includes earlier requests.
    QList<RecordedRequest> sent(const char* method, const char* path)
    {
        return service.http().requests(method, QString::fromLatin1(path));
    }
};

} // namespace

TEST_F(ServiceSignInTest, PasswordSignInIsRestoredNextTimeAndSignOutEndsTheSessionOnTheService)
{
    const auto account = service.seededAccount();
    make();
    settle();
    EXPECT_FALSE(state->isAuthenticated());

    run(state->signIn(account.email, QStringLiteral("not-the-password")));
    EXPECT_FALSE(state->isAuthenticated());
    EXPECT_EQ(state->signInStatus().error(), QStringLiteral("Invalid credentials"));
    EXPECT_FALSE(sessions->load());

    LogCapture logs;
    run(state->signIn(account.email, account.password));
    ASSERT_TRUE(state->isAuthenticated()) << state->signInStatus().error().value_or(QString()).toStdString();
    EXPECT_FALSE(state->signInStatus().error());
    EXPECT_FALSE(state->signInStatus().isLoading());
    ASSERT_TRUE(state->currentUser());
    EXPECT_EQ(state->currentUser()->email, account.email.toStdString());
    const auto saved = sessions->load();
    // This copy outlives the sign-out below, which empties the store; the later checks still need
    // both tokens.
    ASSERT_TRUE(saved && saved->refreshToken);
    const QList<RecordedRequest> me = sent("GET", "/api/auth/me");
    ASSERT_FALSE(me.isEmpty());
    EXPECT_EQ(me.last().header("Authorization"), "Bearer " + saved->accessToken.toLatin1());
    EXPECT_FALSE(logs.contains(account.password)) << "the password is never logged";
    EXPECT_FALSE(logs.contains(saved->accessToken));

    // The next launch comes back signed in from the saved session.
    state.reset();
    make();
    settle();
    // Being signed in again depends on the service's answer, so the test waits for the state
    // itself; the ASSERT after it decides the result.
    FakeService::waitUntil([&] { return state->isAuthenticated(); });
    ASSERT_TRUE(state->isAuthenticated());
    EXPECT_EQ(state->currentUser()->email, account.email.toStdString());

    run(state->signOut());
    EXPECT_FALSE(state->isAuthenticated());
    EXPECT_FALSE(sessions->load());
    EXPECT_EQ(relauncher.relaunches, 1);
    const QList<RecordedRequest> logout = sent("POST", "/api/auth/logout");
    ASSERT_EQ(logout.size(), 1);
    EXPECT_TRUE(logout[0].body.contains(saved->refreshToken->toUtf8())) << "the refresh token is revoked";
    // The logout still carries the access token, so it has to be sent before the session is
    // dropped.
    EXPECT_EQ(logout[0].header("Authorization"), "Bearer " + saved->accessToken.toLatin1());

    // The old session is gone on the service too.
    APIClient stale(service.baseUrl(), saved->accessToken);
    // A separate client with the old token bypasses the state, so clearing only the local session
    // would not pass here.
    EXPECT_THROW(awaitTask(stale.account().getCurrentUser()), APIError);
}

TEST_F(ServiceSignInTest, OnlyTheLinkOfOurOwnRequestSignsInAndOnlyOnce)
{
    make();
    settle();
    const QString email = QStringLiteral("new.person@example.com");
    run(state->sendMagicLink(email, true));
    EXPECT_TRUE(state->signInStatus().magicLinkSent());
    const auto link = service.lastSignInLink();
    ASSERT_TRUE(link);
    const QList<RecordedRequest> request = sent("POST", "/api/auth/magic-link");
    ASSERT_EQ(request.size(), 1);
    EXPECT_TRUE(request[0].body.contains(R"("client":"macos")"));

    // A link with another token is refused by the service and shown as an error.
    run(state->handleIncomingURL(QStringLiteral("velldesk://auth/verify?token=forged")));
    EXPECT_FALSE(state->isAuthenticated());
    EXPECT_TRUE(state->signInStatus().error());
    EXPECT_TRUE(state->hasPendingMagicLinkRequest()) << "a refused link leaves the request open";

    run(state->handleIncomingURL(QString::fromUtf8(link->toEncoded())));
    ASSERT_TRUE(state->isAuthenticated()) << state->signInStatus().error().value_or(QString()).toStdString();
    EXPECT_FALSE(state->signInStatus().error());
    EXPECT_EQ(state->currentUser()->email, email.toStdString());
    // The account was entered by link alone, so the service reports no password for it.
    EXPECT_FALSE(state->currentUser()->hasPassword);
    EXPECT_FALSE(state->hasPendingMagicLinkRequest());
    // One request for the forged token and one for the real link.
    EXPECT_EQ(sent("POST", "/api/auth/verify-magic").size(), 2);

    // Signed out again, the used link neither reaches the service nor signs in.
    run(state->signOut());
    // The pending request was used up by the first success, so the same link is dropped locally
    // and the count stays at 2.
    run(state->handleIncomingURL(QString::fromUtf8(link->toEncoded())));
    EXPECT_FALSE(state->isAuthenticated());
    EXPECT_EQ(sent("POST", "/api/auth/verify-magic").size(), 2);
}
