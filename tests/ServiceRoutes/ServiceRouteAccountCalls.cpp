// The route test's calls for sign-in, the account, its settings, identity and voice sharing.
#include "Client/AccountClient.h"
#include "ServiceRouteCalls.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QUrlQuery>

namespace vell::test::service_routes {

// Builds an ordered table of named lambdas, where each one awaits a client operation through run()
// and lets the answer, or a gtest check on it, decide the outcome. The lambdas capture nothing, so
// what one call leaves for another goes through the client, the Ids struct or the development
// service. Login has to come first because it puts the tokens on the client that the account and
// settings calls then use. The magic link request must likewise precede its verification, which
// reads the link back from the service.
std::vector<Call> accountCalls()
{
    return {
        // Sign-in and the account (the account's deletion comes last).
        { "login",
            [](APIClient& c, Ids&, DevService& s) {
                // The credentials come from the service itself, so the test holds no copy that
                // could drift from the seeded data.
                const auto account = s.seededAccount();
                const AuthResponse tokens
                    = run(c.account().login(account.email, account.password, QStringLiteral("en")));
                c.setAccessToken(q(tokens.accessToken));
                // The refresh token is optional in the answer. Passing nullopt when it is absent
                // replaces whatever the client held, so no older token outlives this login.
                c.setRefreshToken(tokens.refreshToken ? std::optional<QString>(q(*tokens.refreshToken)) : std::nullopt);
            } },
        { "getCurrentUser",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.account().getCurrentUser()).email.empty()); } },
        { "requestMagicLink",
            [](APIClient& c, Ids&, DevService&) {
                run(c.account().requestMagicLink(QStringLiteral("dev@velldesk.test"), QStringLiteral("linux"),
                    std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
            } },
        { "verifyMagicLink",
            [](APIClient& c, Ids&, DevService& s) {
                const auto link = s.lastSignInLink();
                // ASSERT_TRUE returns from this lambda when no link was recorded, so the
                // dereference below is never reached with an empty optional.
                ASSERT_TRUE(link);
                // The token is cut out of the link's query string, as an app opened by the link
                // would do. The answer is dropped here, and this lambda sets no token on the
                // client.
                run(c.account().verifyMagicLink(QUrlQuery(*link).queryItemValue(QStringLiteral("token"))));
            } },
        { "requestPasswordReset",
            [](APIClient& c, Ids&, DevService&) {
                run(c.account().requestPasswordReset(QStringLiteral("dev@velldesk.test"), QStringLiteral("ru")));
            } },
        { "changePassword",
            [](APIClient& c, Ids&, DevService& s) {
                const auto account = s.seededAccount();
                // Old and new password are the same value, so the seeded credentials still match
                // after the call.
                run(c.account().changePassword(account.password, account.password));
            } },

        // Settings, identity and voice sharing.
        { "getSettings", [](APIClient& c, Ids&, DevService&) { run(c.account().getSettings()); } },
        { "getTranscriptionOptions",
            [](APIClient& c, Ids&, DevService&) {
                EXPECT_FALSE(run(c.account().getTranscriptionOptions()).dictationLiveSTT.empty());
            } },
        { "updateSettings",
            [](APIClient& c, Ids&, DevService&) {
                UpdateSettingsRequest update;
                // One field is set, and the check reads it back from the returned settings, so an
                // update that is accepted but not applied fails.
                update.summaryStyle = "short";
                EXPECT_EQ(run(c.account().updateSettings(update)).summaryStyle, "short");
            } },
        { "getIdentity", [](APIClient& c, Ids&, DevService&) { run(c.account().getIdentity()); } },
        { "updateIdentity",
            [](APIClient& c, Ids&, DevService&) {
                run(c.account().updateIdentity(QStringLiteral("Dev"), QStringLiteral("User")));
            } },
        { "getVoiceSharing", [](APIClient& c, Ids&, DevService&) { run(c.account().getVoiceSharing()); } },
        { "enableVoiceSharing",
            [](APIClient& c, Ids&, DevService&) { EXPECT_TRUE(run(c.account().enableVoiceSharing()).enabled); } },
        { "disableVoiceSharing",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.account().disableVoiceSharing()).enabled); } },
        { "enrollVoice",
            [](APIClient& c, Ids& ids, DevService&) {
                QFile file(ids.audioFile);
                // ids.audioFile must name a readable file before this call runs. If it cannot be
                // opened, the lambda ends here instead of uploading empty bytes.
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                run(c.account().enrollVoice(file.readAll(), QStringLiteral("voice.wav"), QStringLiteral("audio/wav")));
            } },
    };
}

} // namespace vell::test::service_routes
