#include "Client/APIClient.h"
#include "Core/OnboardingProgress.h"
#include "Core/PermissionNotices.h"
#include "Core/ServiceAddress.h"
#include "Core/SignInStatus.h"
#include "Foundation/APIError.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Shell/ShellFixture.h"
#include "support/InterfaceLanguage.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <sys/stat.h>

using namespace vell;
using namespace vell::test;

namespace {

// The stored key names are spelled out here, so a changed name breaks the tests that seed through
// them. The key for the finished post-sign-in phase has no constant because it ends in the user's
// id, as in "nativeOnboardingV5PostAuthCompleted.user-1".
const QString kPreAuth = QStringLiteral("nativeOnboardingV5PreAuthCompleted");
const QString kV4 = QStringLiteral("nativeOnboardingV4Completed");
const QString kPrePage = QStringLiteral("nativeOnboardingV5PreAuthCurrentPage");
const QString kPostPage = QStringLiteral("nativeOnboardingV5PostAuthCurrentPage");

} // namespace

using StateTest = ShellFixture;

namespace {

// One start-up. A null force or skip leaves that variable unset, which is not the same as setting
// it to some other text. expectPagesKept covers both page keys, since they are kept or dropped
// together.
struct SwitchCase {
    const char* name;
    const char* force;
    const char* skip;
    bool storedV5;
    bool storedV4;
    bool pageArgument;
    bool expectPre;
    bool expectPost;
    bool expectPagesKept;
};

} // namespace

// Force wins over skip and over stored flags, skip completes both phases, and a stored flag from
// either scheme completes only the phase before sign-in. For "forced", the stored v5 flag is true,
// yet that phase counts as open and both stored pages are gone.
TEST_F(StateTest, OnboardingSwitchesDecideTheStartingPhases)
{
    const SwitchCase cases[] = {
        { "first launch", nullptr, nullptr, false, false, false, false, false, true },
        { "stored v5", nullptr, nullptr, true, false, false, true, false, true },
        { "older scheme", nullptr, nullptr, false, true, false, true, false, true },
        { "forced", "1", nullptr, true, false, false, false, false, false },
        { "forced keeps a passed page", "1", nullptr, true, false, true, false, false, true },
        { "forced beats skip", "1", "1", true, false, false, false, false, false },
        { "skip", nullptr, "1", false, false, false, true, true, true },
        { "force must be exactly 1", "true", nullptr, true, false, false, true, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest calls SetUp() once for the whole test, so the loop calls it again for each
        // row. The lines after it clear the variables, arguments and settings that a row may have
        // changed.
        SetUp();
        variables.clear();
        // With the restore switched off no row starts a request, so the check that no sign-in is
        // being looked up holds in all of them.
        variables[QStringLiteral("VELL_DISABLE_STORED_SESSION_RESTORE")] = QStringLiteral("1");
        if (c.force)
            variables[QStringLiteral("VELL_FORCE_ONBOARDING")] = QString::fromLatin1(c.force);
        if (c.skip)
            variables[QStringLiteral("VELL_SKIP_ONBOARDING")] = QString::fromLatin1(c.skip);
        arguments = { QStringLiteral("velldesk") };
        // A page passed on the command line keeps the forced start from dropping the stored pages.
        // The argument names only the page before sign-in, but the row expects both keys to
        // survive.
        if (c.pageArgument)
            arguments << QStringLiteral("-nativeOnboardingV5PreAuthCurrentPage") << QStringLiteral("3");
        // The file has to go before openDefaults(), or the new settings object would read flags
        // stored by the row before.
        QFile::remove(settingsPath());
        openDefaults();
        if (c.storedV5)
            defaults->setValue(kPreAuth, true);
        if (c.storedV4)
            defaults->setValue(kV4, true);
        // Both pages are stored in every row, so a missing key afterwards can only mean that the
        // start removed it.
        defaults->setValue(kPrePage, 2);
        defaults->setValue(kPostPage, 1);
        make();
        EXPECT_EQ(state->onboarding().hasCompletedPreAuthOnboarding(), c.expectPre);
        EXPECT_EQ(state->onboarding().hasCompletedPostAuthOnboarding(), c.expectPost);
        EXPECT_EQ(state->onboarding().hasCompletedOnboarding(), c.expectPre && c.expectPost);
        // The restore counts as attempted as soon as the phase before sign-in is done, even though
        // the variable above keeps it from running. While that phase is open, the attempt is still
        // to come.
        EXPECT_EQ(state->hasAttemptedStoredSessionRestore(), c.expectPre);
        EXPECT_FALSE(state->signInStatus().isCheckingAuth());
        EXPECT_EQ(defaults->hasStoredObject(kPrePage), c.expectPagesKept);
        EXPECT_EQ(defaults->hasStoredObject(kPostPage), c.expectPagesKept);
        // The state is dropped before the next SetUp(), so it does not outlive the fixture objects
        // it was made with.
        state.reset();
    }
}

// The restore at start-up puts the saved tokens into the client, loads the user once, and hands
// the client on to dictation and history. Each store hydrates once and the backup sync is woken
// once.
TEST_F(StateTest, RestoreRunsOnceAndLoadsTheUser)
{
    signedIn();
    EXPECT_EQ(backend->count(QStringLiteral("me")), 1);
    EXPECT_EQ(state->apiClient().currentAccessToken(), QStringLiteral("saved-access"));
    EXPECT_EQ(state->apiClient().currentRefreshToken(), QStringLiteral("saved-refresh"));
    EXPECT_TRUE(dictation.configured);
    EXPECT_EQ(history.client, &state->apiClient());
    EXPECT_EQ(history.hydrations, 1);
    EXPECT_EQ(dictionary.hydrations, 1);
    EXPECT_EQ(backups.syncs, 1);

    // A second call must neither ask for the user again nor leave the state waiting for an answer,
    // so the count stays at 1.
    state->restoreStoredSession();
    settle();
    EXPECT_EQ(backend->count(QStringLiteral("me")), 1);
    EXPECT_FALSE(state->signInStatus().isCheckingAuth());
}

// Switching the restore off leaves the user signed out but must not cost them the saved session:
// the file still loads with its old token.
TEST_F(StateTest, DisabledRestoreLeavesTheSessionFileAlone)
{
    defaults->setValue(kPreAuth, true);
    sessions->save(QStringLiteral("saved-access"), QStringLiteral("saved-refresh"));
    variables[QStringLiteral("VELL_DISABLE_STORED_SESSION_RESTORE")] = QStringLiteral("1");
    make();
    settle();
    EXPECT_FALSE(state->signInStatus().isCheckingAuth());
    EXPECT_FALSE(state->isAuthenticated());
    EXPECT_EQ(backend->count(QStringLiteral("me")), 0);
    // This has to be an ASSERT, because the next line dereferences the loaded session.
    ASSERT_TRUE(sessions->load());
    EXPECT_EQ(sessions->load()->accessToken, QStringLiteral("saved-access"));
}

// A variable takes the place of the saved value it names and leaves the other alone. With saved-a
// and saved-r on disk and env-r in the refresh variable, the result is saved-a with env-r.
TEST_F(StateTest, TokenVariablesSeedTheSessionButEmptyOnesCountAsAbsent)
{
    // std::nullopt leaves a variable unset or a session unsaved, while QString() sets the variable
    // to empty text. The last row depends on that difference: both variables exist but must not
    // wipe the saved tokens.
    struct Case {
        const char* name;
        std::optional<QString> savedAccess, savedRefresh, accessVar, refreshVar;
        QString expectAccess;
        std::optional<QString> expectRefresh;
    };
    const Case cases[] = {
        { "access variable, nothing saved", std::nullopt, std::nullopt, QStringLiteral("env-access"), std::nullopt,
            QStringLiteral("env-access"), std::nullopt },
        { "refresh variable replaces a different saved one", QStringLiteral("saved-a"), QStringLiteral("saved-r"),
            std::nullopt, QStringLiteral("env-r"), QStringLiteral("saved-a"), QStringLiteral("env-r") },
        { "empty access variable keeps the saved session", QStringLiteral("saved-a"), QStringLiteral("saved-r"),
            QString(), QString(), QStringLiteral("saved-a"), QStringLiteral("saved-r") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        variables.clear();
        // The first row needs a start with no saved session, and later rows must not see tokens
        // written by an earlier one.
        sessions->clear();
        defaults->setValue(kPreAuth, true);
        if (c.savedAccess)
            sessions->save(*c.savedAccess, c.savedRefresh);
        if (c.accessVar)
            variables[QStringLiteral("VELLDESK_ACCESS_TOKEN")] = *c.accessVar;
        if (c.refreshVar)
            variables[QStringLiteral("VELLDESK_REFRESH_TOKEN")] = *c.refreshVar;
        make();
        settle();
        EXPECT_EQ(state->apiClient().currentAccessToken(), c.expectAccess);
        EXPECT_EQ(state->apiClient().currentRefreshToken(), c.expectRefresh);
        // The file is checked as well as the client: tokens taken from variables are saved, so
        // they also replace what was on disk.
        const auto stored = sessions->load();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->accessToken, c.expectAccess);
        EXPECT_EQ(stored->refreshToken, c.expectRefresh);
        state.reset();
    }
}

// The link is matched to the letter. QUrl lowercases scheme and host, so the rows with capitals
// would pass if only the parsed form were compared. The first token item decides:
// "token=&token=later" gives nothing instead of falling through to "later". The value is
// percent-decoded, so t%2B1 becomes t+1.
TEST_F(StateTest, SignInLinkTableOnlyAcceptsTheExactForm)
{
    const struct {
        const char* url;
        std::optional<QString> token;
    } cases[] = {
        { "velldesk://auth/verify?token=abc", QStringLiteral("abc") },
        { "velldesk:auth/verify?token=abc", std::nullopt },
        { "velldesk://auth/verify/?token=abc", std::nullopt },
        { "VELLDESK://auth/verify?token=abc", std::nullopt },
        { "Velldesk://auth/verify?token=abc", std::nullopt },
        { "velldesk://Auth/verify?token=abc", std::nullopt },
        { "velldesk://AUTH/verify?token=abc", std::nullopt },
        { "velldesk://authx/verify?token=abc", std::nullopt },
        { "velldesk://user@auth/verify?token=abc", std::nullopt },
        { "velldesk://auth:80/verify?token=abc", std::nullopt },
        { "velldesk://auth?token=abc", std::nullopt },
        { "velldesk://auth/Verify?token=abc", std::nullopt },
        { "velldesk://auth/verify?code=abc", std::nullopt },
        { "velldesk://auth/verify", std::nullopt },
        { "velldesk://auth/verify?token=&token=later", std::nullopt },
        { "velldesk://auth/verify?token&token=later", std::nullopt },
        { "velldesk://auth/verify?other=1&token=t%2B1", QStringLiteral("t+1") },
        { "https://auth/verify?token=abc", std::nullopt },
        { "velldesk://other/verify?token=abc", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(AppState::magicLinkToken(QString::fromLatin1(c.url)), c.token);
    }
}

// A link is honoured only while a request made by this app is pending, and one sign-in uses that
// request up.
TEST_F(StateTest, OnlyALinkThisAppRequestedSignsIn)
{
    make();
    // The capture lives until the end of the test, so the last check covers refused and accepted
    // links alike: the token must not reach the log on either path.
    LogCapture logs;
    const QString link(QStringLiteral("velldesk://auth/verify?token=secret-link-token"));
    run(state->handleIncomingURL(link));
    EXPECT_EQ(backend->count(QStringLiteral("verify")), 0) << "no request of ours";
    EXPECT_FALSE(logs.contains(u"secret-link-token"));

    run(state->sendMagicLink(QStringLiteral("me@example.com"), true));
    EXPECT_TRUE(state->signInStatus().magicLinkSent());
    EXPECT_EQ(backend->calls.last(), QStringLiteral("magic-link me@example.com macos global en"));

    // The clock moves one second past the limit, the nearest whole second at which the request
    // must count as expired.
    wallNow = wallNow.addSecs(AppState::kMagicLinkValiditySeconds + 1);
    run(state->handleIncomingURL(link));
    EXPECT_EQ(backend->count(QStringLiteral("verify")), 0) << "the request is more than an hour old";

    // The very same link works after a new request, so the age is measured from the request and
    // not from the link.
    run(state->sendMagicLink(QStringLiteral("me@example.com"), true));
    run(state->handleIncomingURL(link));
    EXPECT_EQ(backend->count(QStringLiteral("verify")), 1);
    EXPECT_TRUE(state->isAuthenticated());
    EXPECT_FALSE(state->signInStatus().magicLinkSent());
    EXPECT_FALSE(state->hasPendingMagicLinkRequest()) << "cleared on use";
    EXPECT_EQ(sessions->load()->accessToken, QStringLiteral("access-link"));

    run(state->handleIncomingURL(link));
    EXPECT_EQ(backend->count(QStringLiteral("verify")), 1) << "signed in: a second link changes nothing";
    EXPECT_FALSE(logs.contains(u"secret-link-token"));
}

// An unauthorized answer has its own fixed text, while other failures go through the formatter
// with the authentication context. After either one, loading must have ended so that the user can
// try again.
TEST_F(StateTest, SignInFailuresShowTheirText)
{
    make();
    // The return type is written out because a lambda that only throws would be deduced as void
    // and would not fit a handler that returns an AuthResponse.
    backend->onLogin = []() -> AuthResponse { throw APIError::unauthorized(); };
    run(state->signIn(QStringLiteral("me@example.com"), QStringLiteral("wrong")));
    EXPECT_EQ(state->signInStatus().error(), QStringLiteral("Invalid credentials"));
    EXPECT_FALSE(state->signInStatus().isLoading());
    EXPECT_FALSE(state->isAuthenticated());

    backend->onLogin = []() -> AuthResponse { throw APIError::httpError(500); };
    run(state->signIn(QStringLiteral("me@example.com"), QStringLiteral("pw")));
    EXPECT_EQ(state->signInStatus().error(),
        UserFacingErrorFormatter::apiErrorMessage(APIError::httpError(500), UserFacingErrorContext::authentication));

    backend->onLogin = [] { return FakeShellBackend::token("a2", std::nullopt); };
    run(state->signIn(QStringLiteral("me@example.com"), QStringLiteral("pw")));
    // A sign-in that works also clears the text left by the failed attempt before it.
    EXPECT_FALSE(state->signInStatus().error());
    EXPECT_TRUE(state->isAuthenticated());
    EXPECT_EQ(backend->calls.first(), QStringLiteral("login me@example.com en"));
}

// A user request that fails, here with 503, ends the signed-in state and turns dictation off, but
// the file and the client keep their tokens. A server outage therefore does not cost the user the
// saved session, and no error is shown.
TEST_F(StateTest, AFailedUserLoadSignsOutInMemoryOnly)
{
    defaults->setValue(kPreAuth, true);
    sessions->save(QStringLiteral("saved-access"), QStringLiteral("saved-refresh"));
    make();
    backend->onCurrentUser = []() -> User { throw APIError::httpError(503); };
    settle();
    // The restore ran before the handler changed; run it through again.
    run(state->loadCurrentUser());
    EXPECT_FALSE(state->isAuthenticated());
    EXPECT_FALSE(state->signInStatus().error());
    EXPECT_GE(dictation.disables, 1);
    EXPECT_TRUE(sessions->load());
    EXPECT_EQ(state->apiClient().currentAccessToken(), QStringLiteral("saved-access"));
}

// Two things can complete the phase after sign-in for a loaded user: the older scheme's flag and
// an enrolled voice. Both are written under that user's own key, so one account does not complete
// it for another.
TEST_F(StateTest, EnrolledVoiceAndTheOlderFlagCountThePostSignInPhaseDone)
{
    defaults->setValue(kV4, true);
    sessions->save(QStringLiteral("a"), std::nullopt);
    make();
    settle();
    EXPECT_TRUE(state->onboarding().hasCompletedOnboarding());
    EXPECT_TRUE(defaults->boolValue(kPreAuth));
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("nativeOnboardingV5PostAuthCompleted.user-1")));

    backend->onCurrentUser = [] { return FakeShellBackend::user("voice-user", true); };
    // The older flag has to go first. Left in place it would complete the phase by itself, and the
    // check could not show that the enrolled voice is enough.
    defaults->remove(kV4);
    run(state->loadCurrentUser());
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("nativeOnboardingV5PostAuthCompleted.voice-user")));
    EXPECT_TRUE(state->onboarding().hasCompletedPostAuthOnboarding());
}

// The gate reads the recorder's phase at each call, so it closes and opens again without being
// installed anew. The reason carries the name of the phase that closed it.
TEST_F(StateTest, DictationGateFollowsTheRecorderPhase)
{
    signedIn();
    ASSERT_TRUE(dictation.gate);
    EXPECT_TRUE(dictation.gate());
    recorder->setPhase(RecordingPhase::recording);
    EXPECT_FALSE(dictation.gate());
    EXPECT_EQ(dictation.reason(), QStringLiteral("recording_phase_recording"));
    recorder->setPhase(RecordingPhase::idle);
    EXPECT_TRUE(dictation.gate());
}

// Unlike a sign-out, an invalidated session drops only the tokens: local data and onboarding stay
// and the app is not relaunched.
TEST_F(StateTest, InvalidatedSessionForgetsTokensButKeepsLocalData)
{
    signedIn();
    // The folder is created here so that finding it afterwards shows it was spared.
    QDir().mkpath(dataFolder());
    state->invalidateSession();
    EXPECT_FALSE(state->isAuthenticated());
    EXPECT_FALSE(sessions->load());
    EXPECT_FALSE(state->apiClient().currentAccessToken());
    EXPECT_TRUE(state->onboarding().hasCompletedPreAuthOnboarding());
    EXPECT_TRUE(QDir(dataFolder()).exists());
    EXPECT_EQ(relauncher.relaunches, 0);
}

TEST_F(StateTest, ASessionEndedWithoutTheUserSigningOutIsToldOnce)
{
    // A saved session that cannot be read is set aside, unlogged, and the
    // start goes on as one with no file: signed out, nothing to tell.
    defaults->setValue(kPreAuth, true);
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    QFile damaged(sessions->sessionFilePath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The text is cut off and holds a number where the token should be text, so it cannot be read
    // as a session.
    damaged.write("{\"accessToken\": 7");
    damaged.close();
    {
        test::LogCapture logs;
        make();
        settle();
        EXPECT_FALSE(logs.contains(u"session")) << logs.text().toStdString();
    }
    EXPECT_FALSE(state->isAuthenticated());
    EXPECT_FALSE(state->signInStatus().isCheckingAuth());
    EXPECT_FALSE(state->signInStatus().sessionEnded());
    EXPECT_FALSE(state->signInStatus().error());
    EXPECT_FALSE(QFile::exists(sessions->sessionFilePath()));
    // The damaged file is renamed with a suffix, not deleted. Exactly one copy is expected, with
    // its bytes unchanged.
    const QStringList aside = QDir(QFileInfo(sessions->sessionFilePath()).path())
                                  .entryList({ QStringLiteral("session.json.unreadable-*") }, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(sessions->sessionFilePath()).path() + u'/' + aside.constFirst());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"accessToken\": 7"));
    struct stat keptInfo { };
    ASSERT_EQ(::stat(QFile::encodeName(kept.fileName()).constData(), &keptInfo), 0);
    // The copy may still hold tokens, so only its owner may read or write it.
    EXPECT_EQ(keptInfo.st_mode & 0777, 0600U);
    state.reset();
    make();
    settle();
    EXPECT_FALSE(state->signInStatus().sessionEnded()) << "no saved session is not an ended one";

    // Refusals the client could not renew: every one of them asks for the
    // sign-out, and the notice comes once, until the next sign-in.
    state.reset();
    signedIn();
    EXPECT_FALSE(state->signInStatus().sessionEnded());
    int notices = 0;
    bool shown = false;
    // The changed signal can fire for other reasons, so the watcher counts only steps from not
    // ended to ended. The first such signal makes notices 1 and shown true, and later signals add
    // 0 while the flag stays set.
    const auto watch = QObject::connect(state.get(), &AppState::changed, [&] {
        notices += state->signInStatus().sessionEnded() && !shown ? 1 : 0;
        shown = state->signInStatus().sessionEnded();
    });
    for (int i = 0; i < 3; ++i)
        Q_EMIT state->apiClient().authenticationFailed();
    settle();
    // The watcher holds references to locals of this test, while the state belongs to the fixture
    // and outlives them. It also must not see the sign-in below.
    QObject::disconnect(watch);
    EXPECT_FALSE(state->isAuthenticated());
    EXPECT_FALSE(sessions->load());
    EXPECT_TRUE(state->signInStatus().sessionEnded());
    EXPECT_EQ(notices, 1);
    run(state->signIn(QStringLiteral("me@example.com"), QStringLiteral("secret")));
    EXPECT_TRUE(state->isAuthenticated());
    EXPECT_FALSE(state->signInStatus().sessionEnded());

    // A user who signs out is not told that the session ended.
    run(state->signOut());
    EXPECT_FALSE(state->signInStatus().sessionEnded());
}

// A sign-out goes through without the server. Of the settings it keeps only onboarding flags that
// were stored, including the one for the user who signs out. The flag for ".other" and someSetting
// are removed, and the app relaunches once.
TEST_F(StateTest, SignOutOfflineWipesAndKeepsOnlyTheStoredFlags)
{
    signedIn();
    defaults->setValue(QStringLiteral("onboardingSystemAudioSetupCompleted"), true);
    defaults->setValue(QStringLiteral("nativeOnboardingV5PostAuthCompleted.user-1"), true);
    defaults->setValue(QStringLiteral("nativeOnboardingV5PostAuthCompleted.other"), true);
    defaults->setValue(QStringLiteral("someSetting"), 5);
    QDir().mkpath(dataFolder() + QStringLiteral("/PendingTranscripts/r1"));
    // The logout request fails here, which may only be logged: it must neither stop the wipe nor
    // show up as an error.
    backend->onLogout = [] { throw APIError::networkError(nullptr); };
    LogCapture logs;

    run(state->signOut());

    EXPECT_TRUE(logs.contains(u"[Auth] Server logout failed (proceeding with local logout)"));
    EXPECT_FALSE(state->isAuthenticated());
    EXPECT_FALSE(state->signInStatus().error());
    EXPECT_FALSE(sessions->load());
    EXPECT_FALSE(QDir(dataFolder()).exists());
    EXPECT_EQ(history.clears, 1);
    EXPECT_EQ(dictionary.clears, 1);
    EXPECT_FALSE(dictation.featureEnabled);
    EXPECT_FALSE(state->apiClient().currentAccessToken());
    EXPECT_TRUE(defaults->boolValue(kPreAuth));
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("onboardingSystemAudioSetupCompleted")));
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("nativeOnboardingV5PostAuthCompleted.user-1")));
    EXPECT_FALSE(defaults->hasStoredObject(QStringLiteral("nativeOnboardingV5PostAuthCompleted.other")));
    EXPECT_FALSE(defaults->hasStoredObject(QStringLiteral("onboardingMicAcknowledged")))
        << "never stored, never written";
    EXPECT_FALSE(defaults->hasStoredObject(QStringLiteral("someSetting")));
    EXPECT_TRUE(state->onboarding().hasCompletedPreAuthOnboarding());
    // The attempt is forgotten along with the session, although the phase before sign-in still
    // counts as done.
    EXPECT_FALSE(state->hasAttemptedStoredSessionRestore());
    EXPECT_EQ(relauncher.relaunches, 1);
    EXPECT_FALSE(state->signInStatus().isSigningOut());
}

// When removing the backups fails, the user is signed out and the session file is gone, but the
// steps after the removal do not run. The message tells the user that data was left behind.
TEST_F(StateTest, AFailedWipeSignsOutAndSaysSo)
{
    signedIn();
    backups.failRemoval = true;
    defaults->setValue(QStringLiteral("someSetting"), 5);
    run(state->signOut());
    EXPECT_FALSE(state->isAuthenticated());
    EXPECT_EQ(state->signInStatus().error(), AppState::kPartialWipeMessage);
    EXPECT_FALSE(sessions->load());
    EXPECT_TRUE(defaults->hasStoredObject(QStringLiteral("someSetting"))) << "the removal stopped before the settings";
}

// Two unsent backups lead to one question that carries the number 2. Declining must come before
// any effect: no logout request, no removal, still signed in.
TEST_F(StateTest, SignOutWithUnsentBackupsAsksFirst)
{
    signedIn();
    backups.pending = 2;
    presenter.answer = false;
    run(state->signOut());
    EXPECT_EQ(presenter.signOutQuestions, QList<int> { 2 });
    EXPECT_TRUE(state->isAuthenticated());
    EXPECT_EQ(backend->count(QStringLiteral("logout")), 0);
    EXPECT_EQ(backups.removals, 0);

    presenter.answer = true;
    run(state->signOut());
    EXPECT_FALSE(state->isAuthenticated());
    // value(0) gives an empty string when nothing matches, so a missing logout call fails the
    // comparison instead of reading past the list. The call has to carry the refresh token, which
    // must still be at hand when it is sent.
    EXPECT_EQ(backend->calls.filter(QStringLiteral("logout")).value(0), QStringLiteral("logout saved-refresh"));
}

// deleteAccount() returns a failure or nothing, and nothing stands both for success and for a call
// made while signed out. The request counter is what tells these two apart.
TEST_F(StateTest, AccountDeletion)
{
    make();
    EXPECT_FALSE(run(state->deleteAccount())) << "signed out: nothing happens";
    EXPECT_EQ(backend->count(QStringLiteral("delete-account")), 0);
    state.reset();

    signedIn();
    backend->onDeleteAccount = [] { throw APIError::httpError(500); };
    const auto failure = run(state->deleteAccount());
    ASSERT_TRUE(failure);
    // The server has to agree first: after a refused deletion the account is still signed in and
    // its session still saved.
    EXPECT_TRUE(state->isAuthenticated());
    EXPECT_TRUE(sessions->load());

    backend->onDeleteAccount = [] {};
    // A sign-out would keep this stored flag. Deleting the account must remove it and the flag for
    // the phase before sign-in, so onboarding starts over.
    defaults->setValue(QStringLiteral("onboardingMicAcknowledged"), true);
    EXPECT_FALSE(run(state->deleteAccount()));
    EXPECT_FALSE(state->isAuthenticated());
    EXPECT_FALSE(defaults->hasStoredObject(kPreAuth));
    EXPECT_FALSE(defaults->hasStoredObject(QStringLiteral("onboardingMicAcknowledged")));
    EXPECT_FALSE(state->onboarding().hasCompletedPreAuthOnboarding());
    EXPECT_EQ(relauncher.relaunches, 1);
}

// Finishing the phase before sign-in is what sets off the restore on a first launch. A second call
// must not start another one.
TEST_F(StateTest, OnboardingCompletionAndReset)
{
    make();
    EXPECT_FALSE(state->hasAttemptedStoredSessionRestore());
    state->completePreAuthOnboarding();
    EXPECT_TRUE(state->hasAttemptedStoredSessionRestore());
    EXPECT_TRUE(defaults->boolValue(kPreAuth));
    state->completePreAuthOnboarding();
    settle();
    EXPECT_EQ(backend->count(QStringLiteral("me")), 0) << "nothing saved to restore, and only once";

    state->completePostAuthOnboarding();
    EXPECT_TRUE(state->onboarding().hasCompletedOnboarding());
    // The older scheme's flag is written too once the second phase is done, so both schemes agree.
    EXPECT_TRUE(defaults->boolValue(kV4));
    state->resetOnboarding();
    EXPECT_FALSE(state->onboarding().hasCompletedOnboarding());
    EXPECT_FALSE(state->onboarding().hasCompletedPreAuthOnboarding());
    EXPECT_FALSE(defaults->boolValue(kPreAuth));
}

// The state announces a change of its permission notices as its own.
TEST_F(StateTest, ThePermissionNoticesAreTheStates)
{
    permissions.mic = PermissionProbe::MicrophoneStatus::denied;
    make();
    // The spy is attached after make(), so signals sent during start-up do not count towards the
    // result.
    QSignalSpy changes(state.get(), &AppState::changed);
    state->permissionNotices().refreshMissingPermissions(true);
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(state->permissionNotices().visiblePermissionBanner(), MissingPermission::microphone);
}

// The account moves only from global to the build's region. "RU" is lowercased and sent as "ru",
// while an account already in "ru" is read but not changed. An empty or unsupported build region,
// here "eu", does not even ask for the settings.
TEST_F(StateTest, RegionSyncMovesOnlyAGlobalAccount)
{
    struct Case {
        const char* buildRegion;
        const char* accountRegion;
        std::optional<QString> expectUpdate;
        int expectGets;
    };
    const Case cases[] = {
        { "", "global", std::nullopt, 0 },
        { "RU", "global", QStringLiteral("ru"), 1 },
        { "ru", "ru", std::nullopt, 1 },
        { "global", "ru", std::nullopt, 1 },
        { "eu", "global", std::nullopt, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buildRegion);
        buildRegion = QString::fromLatin1(c.buildRegion);
        // The loop does not call SetUp(), so its exact counts and the check for no update rely on
        // make() starting each row with a fresh backend. The settings handler is therefore set
        // after it.
        make();
        backend->onGetSettings = [&c] {
            UserSettings settings;
            settings.region = c.accountRegion;
            return settings;
        };
        run(state->syncDownloadRegion());
        EXPECT_EQ(backend->count(QStringLiteral("get-settings")), c.expectGets);
        if (c.expectUpdate) {
            ASSERT_TRUE(backend->lastSettingsUpdate);
            EXPECT_EQ(QString::fromStdString(backend->lastSettingsUpdate->region.value_or("")), *c.expectUpdate);
        } else {
            EXPECT_FALSE(backend->lastSettingsUpdate);
        }
        state.reset();
    }
}

TEST_F(StateTest, RefreshOnBecomingActiveWakesTheSyncOnlyWhenSignedIn)
{
    make();
    run(state->refreshOnBecomingActive());
    EXPECT_EQ(backups.syncs, 0);
    state.reset();
    signedIn();
    // Signing in has already woken the sync once, so the test compares against this count and not
    // against zero.
    const int before = backups.syncs;
    run(state->refreshOnBecomingActive());
    EXPECT_EQ(backups.syncs, before + 1);
}

// The first stop fixes the completed recording. Its duration stays 125.9 although the recorder
// reads 999 at the second stop.
TEST_F(StateTest, RecordingCommandsKeepTheFirstStopsContext)
{
    signedIn();
    // Dictation is listening when the recording starts, so it has to be cancelled for the
    // recording to go ahead.
    dictation.currentState = DictationEngine::State::listening;
    run(state->startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt));
    EXPECT_EQ(dictation.cancels, 1);
    EXPECT_EQ(operations->calls, QStringList { QStringLiteral("start meeting dual -") });
    recorder->setDuration(125.9);
    run(state->stopRecording());
    ASSERT_TRUE(state->completedRecordingContext());
    EXPECT_EQ(state->completedRecordingContext()->recordingId, QStringLiteral("rec-1"));
    recorder->setDuration(999);
    run(state->stopRecording());
    EXPECT_DOUBLE_EQ(state->completedRecordingContext()->duration, 125.9);
    // The recording counts as active until its completed context is dismissed, and only the
    // matching id does that. A late dismissal for another recording changes nothing.
    EXPECT_TRUE(state->isRecordingActive());

    state->dismissCompletedRecording(QStringLiteral("another"));
    EXPECT_TRUE(state->completedRecordingContext());
    state->dismissCompletedRecording(QStringLiteral("rec-1"));
    EXPECT_FALSE(state->completedRecordingContext());
    EXPECT_FALSE(state->isRecordingActive());
}

TEST(ServiceAddressTest, FallsBackForUnusableValuesAndKeepsAPathPrefix)
{
    const struct {
        const char* text;
        const char* expect;
    } cases[] = {
        { "", nullptr },
        { "   ", nullptr },
        { "/api", nullptr },
        { "localhost:8000", nullptr },
        { "ftp://example.com", nullptr },
        { "file:///tmp/x", nullptr },
        { "http://", nullptr },
        { "http://127.0.0.1:8000", "http://127.0.0.1:8000" },
        { "https://example.com/v1/", "https://example.com/v1" },
        { "HTTPS://Example.com/prefix", "https://example.com/prefix" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = ServiceAddress::parse(QString::fromLatin1(c.text));
        if (!c.expect) {
            EXPECT_FALSE(parsed);
            continue;
        }
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->toString(), QString::fromLatin1(c.expect));
    }
    QProcessEnvironment env;
    // A value that cannot be used counts like a missing one and leads to the built-in address.
    env.insert(QStringLiteral("VELL_API_BASE_URL"), QStringLiteral("nonsense"));
    EXPECT_EQ(ServiceAddress::fromEnvironment(ProcessEnvironment(env, {})), ServiceAddress::builtIn());
}

// Durations are cut, not rounded, and minutes do not roll over into hours: 59.9 gives 00:59, and
// 6000 / 60 gives 100:00. Pausing and resuming are both refused while the recorder is still
// preparing.
TEST(RecorderStateTest, TextsAndPhaseRules)
{
    RecorderState recorder;
    EXPECT_EQ(formatRecordingDuration(0), QStringLiteral("00:00"));
    EXPECT_EQ(formatRecordingDuration(59.9), QStringLiteral("00:59"));
    EXPECT_EQ(formatRecordingDuration(3600), QStringLiteral("60:00"));
    EXPECT_EQ(formatRecordingDuration(6000), QStringLiteral("100:00"));
    recorder.setPhase(RecordingPhase::preparing);
    EXPECT_TRUE(recorder.isLoading());
    EXPECT_FALSE(recorder.canPause());
    EXPECT_FALSE(recorder.canResume());
    recorder.setPhase(RecordingPhase::recording);
    recorder.setPaused(true);
    EXPECT_TRUE(recorder.canResume());
    {
        // The language holds only for this block. The English title expected further down depends
        // on its being put back here.
        const InterfaceLanguage russian(SupportedLanguage::russian);
        EXPECT_EQ(recorder.statusTitle(), QStringLiteral("Пауза"));
    }
    recorder.setPhase(RecordingPhase::finalizing);
    EXPECT_FALSE(recorder.isPaused()) << "leaving recording clears the pause";
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.statusTitle(), QStringLiteral("Saving transcript..."));
    EXPECT_EQ(recorder.transcriptionChannelCount(), 1);
    // Two channels need both settings: system audio present and a capture that does not mix it
    // down to mono.
    recorder.setHasSystemAudio(true);
    recorder.setCaptureMixesToMono(false);
    EXPECT_EQ(recorder.transcriptionChannelCount(), 2);
    // Raw values are matched with their exact case, so "System_Audio" is not accepted for
    // "system_audio".
    EXPECT_FALSE(inputSourceFromRawValue(QStringLiteral("System_Audio")));
    EXPECT_FALSE(inputSourceFromRawValue(QString()));
    EXPECT_EQ(inputSourceFromRawValue(QStringLiteral("system_audio")), RecordingInputSource::systemAudio);
}

// Connectivity coming back wakes the upload of the recording backups while
// signed in.
TEST_F(StateTest, ConnectivityRegainedWakesTheBackupUpload)
{
    signedIn();
    const int before = backups.syncs;
    // Losing the connection must not wake the upload. One loss followed by one return adds exactly
    // one sync to the count taken before.
    networkPath->deliver(false);
    networkPath->deliver(true);
    settle();
    EXPECT_EQ(backups.syncs, before + 1);
}
