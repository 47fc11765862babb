/*
 * Carries the session from stored or freshly issued tokens to a loaded user, and keeps onboarding,
 * dictation, backups and recording in step with it. Password sign-in, registration and sign-in
 * links meet in completeSignIn(), and a restored session joins them at loadCurrentUser(), which
 * publishes the user and then sets up the services that need one. A session ends through
 * invalidateSession() when the client reports failed authentication, or through
 * performLocalSignOut() for sign-out and account deletion. The interactive steps run inside
 * runAuthStep(), which owns the loading flag and the error text. A coroutine can outlive this
 * object, so many take m_lifetime.alive() first and test it after a co_await before touching
 * members.
 */
#include "Core/AppState.h"

#include "Client/APIClient.h"
#include "Core/AppRelauncher.h"
#include "Core/AppSettings.h"
#include "Core/ChangedValue.h"
#include "Core/Detached.h"
#include "Core/DictationEngine.h"
#include "Core/DictationStore.h"
#include "Core/LocalDataWipe.h"
#include "Core/OnboardingProgress.h"
#include "Core/PermissionNotices.h"
#include "Core/PermissionProbe.h"
#include "Core/RecorderOperations.h"
#include "Core/RecorderState.h"
#include "Core/RecordingBackups.h"
#include "Core/ServiceAddress.h"
#include "Core/ShellBackend.h"
#include "Core/ShellLog.h"
#include "Core/ShellPresenter.h"
#include "Core/SignInStatus.h"
#include "Foundation/APIError.h"
#include "Foundation/NetworkMonitor.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/RequiredService.h"
#include "Foundation/ServicePlatform.h"
#include "Foundation/SessionStore.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"

#include <QUrlQuery>

namespace vell {

namespace {
// Tested before the token variables are read, so switching it on also keeps tokens passed in the
// environment from being used.
const QString kDisableRestore = QStringLiteral("VELL_DISABLE_STORED_SESSION_RESTORE");
// The two variables are not symmetrical. The access variable alone gives a session with no refresh
// token, even when one is saved; the refresh variable alone is paired with the saved access token.
const QString kAccessTokenVariable = QStringLiteral("VELLDESK_ACCESS_TOKEN");
const QString kRefreshTokenVariable = QStringLiteral("VELLDESK_REFRESH_TOKEN");

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}
} // namespace

// Every service the composition root must hand over; the optional ones say
// why where they are declared.
AppState::Services AppState::requireServices(Services services)
{
    requireService(services.appSettings, "AppState", "appSettings");
    requireService(services.sessionStore, "AppState", "sessionStore");
    requireService(services.languageManager, "AppState", "languageManager");
    requireService(services.clock, "AppState", "clock");
    requireService(services.makeBackend, "AppState", "makeBackend");
    requireService(services.networkMonitor, "AppState", "networkMonitor");
    requireService(services.permissions, "AppState", "permissions");
    requireService(services.dictation, "AppState", "dictation");
    requireService(services.historyStore, "AppState", "historyStore");
    requireService(services.dictionaryStore, "AppState", "dictionaryStore");
    requireService(services.backups, "AppState", "backups");
    requireService(services.relauncher, "AppState", "relauncher");
    requireService(services.presenter, "AppState", "presenter");
    return services;
}

// Members are initialised in declaration order, not in the order written here, so m_services has
// to be declared before m_appSettings: the latter dereferences a pointer held by the former, after
// requireServices() has checked it.
AppState::AppState(RecorderState& recorder, Services services, QObject* parent)
    : QObject(parent)
    , m_recorder(recorder)
    , m_services(requireServices(std::move(services)))
    , m_appSettings(*m_services.appSettings)
{
    // now() calls this function without a check, so it must be filled before anything asks for the
    // time. The age of a sign-in link is measured with it.
    if (!m_services.wallClock)
        m_services.wallClock = [] { return QDateTime::currentDateTimeUtc(); };

    // Each of these three is built from the one before: the address, the client that talks to it,
    // then the backend made on that client.
    m_serviceBaseURL = ServiceAddress::fromEnvironment(m_services.environment);
    m_apiClient = std::make_unique<APIClient>(m_serviceBaseURL, std::nullopt, m_services.network);
    m_backend = m_services.makeBackend(*m_apiClient);

    // These helpers are children of this object, which deletes them. Their change signals are
    // passed on as changed(), so a listener can follow the whole state through one signal.
    m_signInStatus = new SignInStatus(this);
    connect(m_signInStatus, &SignInStatus::changed, this, &AppState::changed);
    m_permissionNotices = new PermissionNotices(m_services.permissions, *m_services.clock, this);
    connect(m_permissionNotices, &PermissionNotices::changed, this, &AppState::changed);

    m_onboarding = new OnboardingProgress(m_appSettings, this);
    connect(m_onboarding, &OnboardingProgress::changed, this, &AppState::changed);
    m_onboarding->applySwitches(m_services.environment);
    // The callbacks are connected before any restore begins, so tokens renewed during the
    // restore's own requests are saved too.
    installClientCallbacks();
    startConnectivityMonitor();
    connect(&m_recorder, &RecorderState::changed, this, &AppState::changed);

    // With the pre-auth onboarding unfinished, the restore is put off until
    // completePreAuthOnboarding(). The attempt flag stays false on this path, so that later call
    // still does its work.
    if (m_onboarding->hasCompletedPreAuthOnboarding())
        restoreStoredSession();
    else
        m_signInStatus->setCheckingAuth(false);
}

// The monitor is a service handed in from outside, so it is stopped here rather than left calling
// back for an object that is gone. A call already queued is covered by the QPointer check inside
// it.
AppState::~AppState()
{
    if (m_services.networkMonitor)
        m_services.networkMonitor->stop();
}

// Emits changed() only when the value really differs, so setting the same value twice notifies
// listeners once.
template <class T> void AppState::assign(T& field, T value)
{
    if (assignIfChanged(field, std::move(value)))
        Q_EMIT changed();
}

void AppState::setAuthenticated(bool value)
{
    // A repeated value emits nothing, so callers can set the state without checking it first.
    if (m_isAuthenticated == value)
        return;
    // The field is written before the signals go out, so a handler that asks this object sees the
    // new state. Signing in also drops the notice about an earlier ended session.
    m_isAuthenticated = value;
    if (value)
        m_signInStatus->forgetEndedSession();
    Q_EMIT authenticationChanged(value);
    Q_EMIT changed();
}

QDateTime AppState::now() const
{
    return m_services.wallClock();
}

void AppState::clearCurrentUser()
{
    if (!m_currentUser)
        return;
    m_currentUser.reset();
    Q_EMIT changed();
}

void AppState::setSelectedRecordingFromMenu(std::optional<QString> id)
{
    assign(m_selectedRecordingFromMenu, std::move(id));
}

void AppState::setPendingMainWindowAction(std::optional<MainWindowAction> action)
{
    assign(m_pendingMainWindowAction, action);
}

bool AppState::isRecordingActive() const
{
    // A finished recording counts as active after the recorder has gone idle, for as long as its
    // context is held. startRecording() and dismissCompletedRecording() are what drop that
    // context.
    return m_recorder.phase() != RecordingPhase::idle || m_completedRecordingContext.has_value();
}

// --- construction steps

void AppState::installClientCallbacks()
{
    connect(m_apiClient.get(), &APIClient::tokensRefreshed, this,
        [this](const QString& accessToken, const std::optional<QString>& refreshToken) {
            // The renewed tokens are written out at once so that the next launch starts from them
            // and not from the pair they replaced. The backup sync is started without waiting for
            // it.
            saveSession(accessToken, refreshToken, "sessionSaveOnRefresh");
            if (m_services.backups)
                startDetached(m_services.backups->requestSync(*m_apiClient));
        });
    // Queued: the session is dropped after the failing request has unwound.
    connect(
        m_apiClient.get(), &APIClient::authenticationFailed, this, &AppState::invalidateSession, Qt::QueuedConnection);
}

void AppState::startConnectivityMonitor()
{
    if (!m_services.networkMonitor)
        return;
    // The callback holds a QPointer rather than this, because the monitor may keep it beyond this
    // object's life.
    QPointer<AppState> weak(this);
    // The monitor calls back on its own queue: the work hops to the main thread.
    m_services.networkMonitor->start([weak] {
        QMetaObject::invokeMethod(
            weak.data(),
            [weak] {
                if (weak)
                    startDetached(weak->onConnectivityRegained());
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<void> AppState::onConnectivityRegained()
{
    auto alive = m_lifetime.alive();
    co_await refreshOnBecomingActive();
    // The session may have ended while the backup sync was running, so being signed in is tested
    // again here, not just the object's life.
    if (!alive || !m_isAuthenticated)
        co_return;
    co_await hydrateDictationStores();
}

QCoro::Task<void> AppState::hydrateDictationStores()
{
    // The history comes first and the dictionary second. The life check stands before the second
    // read of m_services because the first hydration may have suspended for long enough for this
    // object to be destroyed.
    auto alive = m_lifetime.alive();
    if (m_services.historyStore)
        co_await m_services.historyStore->hydrateFromServer();
    if (alive && m_services.dictionaryStore)
        co_await m_services.dictionaryStore->hydrateFromServer();
}

// --- onboarding

void AppState::completePreAuthOnboarding()
{
    m_onboarding->completePreAuth();
    // Does real work only if no restore has been tried since launch or since the last local
    // sign-out; otherwise it just settles the checking flag.
    restoreStoredSession();
}

void AppState::completePostAuthOnboarding()
{
    // Post-auth completion is stored under a key that carries the user's id, so the id goes along,
    // or nullopt when nobody is signed in.
    m_onboarding->completePostAuth(m_currentUser ? std::optional<QString>(fromStd(m_currentUser->id)) : std::nullopt);
}

void AppState::resetOnboarding()
{
    m_onboarding->reset(m_currentUser ? std::optional<QString>(fromStd(m_currentUser->id)) : std::nullopt);
}

// --- session restore and sign-in

void AppState::saveSession(const QString& accessToken, const std::optional<QString>& refreshToken, const char* action)
{
    // A failed save does not stop the caller: the session goes on with the tokens held in memory.
    // The action names the failure in the crash report; nullptr, as the restore passes it, means
    // the failure is not reported.
    try {
        m_services.sessionStore->save(accessToken, refreshToken);
    } catch (const std::exception& error) {
        if (action)
            CrashReporting::captureError(
                error, CrashReporting::Extras { { QStringLiteral("action"), QString::fromLatin1(action) } });
    }
}

void AppState::restoreStoredSession()
{
    // One restore per session: a second call must not load the saved tokens over those now in use.
    // performLocalSignOut() lowers this flag again.
    if (m_hasAttemptedStoredSessionRestore) {
        m_signInStatus->setCheckingAuth(false);
        return;
    }
    m_hasAttemptedStoredSessionRestore = true;
    // Each early return below has to lower this flag again, or the state would stay at checking.
    // When a restore is started, restoreTask() lowers it.
    m_signInStatus->setCheckingAuth(true);
    const ProcessEnvironment& env = m_services.environment;
    if (env.isOn(kDisableRestore)) {
        m_signInStatus->setCheckingAuth(false);
        return;
    }
    // An empty variable counts as absent: it never replaces the saved session.
    const auto accessVariable = env.nonEmptyValue(kAccessTokenVariable);
    const auto refreshVariable = env.nonEmptyValue(kRefreshTokenVariable);
    QString accessToken;
    std::optional<QString> refreshToken;
    // Tokens from the environment replace the saved session as a pair and are saved in its place,
    // so a later launch without the variables continues with them.
    if (accessVariable) {
        accessToken = *accessVariable;
        refreshToken = refreshVariable;
        saveSession(accessToken, refreshToken, nullptr);
    } else {
        const auto saved = m_services.sessionStore->load();
        if (!saved) {
            // A file that could not be read was set aside: a start with none.
            m_signInStatus->setCheckingAuth(false);
            return;
        }
        accessToken = saved->accessToken;
        if (refreshVariable) {
            refreshToken = refreshVariable;
            // Writes only on a difference. With a saved refresh token "a" and the variable set to
            // "b", the saved access token is stored again together with "b"; with "a" in both, the
            // file is left alone.
            if (saved->refreshToken != refreshVariable)
                saveSession(accessToken, refreshToken, nullptr);
        } else {
            refreshToken = saved->refreshToken;
        }
    }
    // Detached, so the constructor does not wait for the server. The tokens are passed by value
    // because the coroutine goes on after this function's locals are gone.
    startDetached(restoreTask(std::move(accessToken), std::move(refreshToken)));
}

QCoro::Task<void> AppState::restoreTask(QString accessToken, std::optional<QString> refreshToken)
{
    auto alive = m_lifetime.alive();
    m_apiClient->setAccessToken(accessToken);
    if (refreshToken)
        m_apiClient->setRefreshToken(refreshToken);
    // loadCurrentUser() catches a failed user request itself, so the checking flag below is also
    // lowered when that request fails.
    co_await loadCurrentUser();
    if (alive)
        m_signInStatus->setCheckingAuth(false);
}

std::optional<QString> AppState::buildDownloadRegion() const
{
    // Case is ignored: "RU" gives "ru". Anything other than the two known regions, an empty string
    // included, gives nullopt, and syncDownloadRegion() then leaves the account's region alone.
    const QString region = m_services.buildRegion.toLower();
    if (region == QLatin1String("global") || region == QLatin1String("ru"))
        return region;
    return std::nullopt;
}

QString AppState::currentLocaleCode() const
{
    // Keeps the language part of the locale name: "ru_RU" gives "ru", while "de_DE" gives "de" and
    // therefore falls back to "en".
    return m_services.languageManager->locale().name().section(QLatin1Char('_'), 0, 0) == QLatin1String("ru")
        ? QStringLiteral("ru")
        : QStringLiteral("en");
}

void AppState::reportAuthError(const APIError& error)
{
    // During sign-in, unauthorized means that the credentials were refused, so it gets its own
    // text instead of the formatter's.
    if (error.kind() == APIError::Kind::unauthorized)
        m_signInStatus->setError(std::optional<QString>(QStringLiteral("Invalid credentials")));
    else
        m_signInStatus->setError(std::optional<QString>(
            UserFacingErrorFormatter::apiErrorMessage(error, UserFacingErrorContext::authentication)));
}

void AppState::reportFailure(std::exception_ptr error)
{
    // Rethrowing is how the type held in an exception_ptr is recovered. The APIError handler must
    // stand before the catch-all, which would otherwise be the only one reached.
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        reportAuthError(apiError);
    } catch (...) {
        m_signInStatus->setError(std::optional<QString>(
            UserFacingErrorFormatter::message(std::current_exception(), UserFacingErrorContext::authentication)));
    }
}

QCoro::Task<void> AppState::completeSignIn(AuthResponse response, bool fromMagicLink)
{
    const QString accessToken = fromStd(response.accessToken);
    std::optional<QString> refreshToken;
    if (response.refreshToken)
        refreshToken = fromStd(*response.refreshToken);
    // The client needs the tokens before loadCurrentUser() asks it for the user. They are also
    // saved before that request, so quitting while it runs does not lose the new session.
    m_apiClient->setAccessToken(accessToken);
    if (refreshToken)
        m_apiClient->setRefreshToken(refreshToken);
    saveSession(accessToken, refreshToken, "sessionSave");
    if (fromMagicLink)
        m_signInStatus->setMagicLinkSent(false);
    co_await loadCurrentUser();
}

QCoro::Task<void> AppState::runAuthStep(AuthStep step)
{
    auto alive = m_lifetime.alive();
    m_signInStatus->setLoading(true);
    m_signInStatus->clearError();
    // The exception is kept and handled after the life check: reporting it from the handler would
    // touch members of an object that may have been destroyed while the step was suspended.
    std::exception_ptr failure;
    try {
        // The step's captures live in the lambda object, not in the frame of the coroutine it
        // starts. Holding the step as a by-value parameter keeps them valid until it finishes;
        // taking it by reference could leave them dangling.
        co_await step();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // The error is set before loading is lowered, so a listener that sees loading end already
    // finds the reason.
    if (failure)
        reportFailure(failure);
    m_signInStatus->setLoading(false);
}

QCoro::Task<void> AppState::signIn(QString email, QString password)
{
    AuthStep step = [this, email, password]() -> QCoro::Task<void> {
        // The step needs its own life check, because it resumes before runAuthStep() gets to make
        // its own.
        auto alive = m_lifetime.alive();
        AuthResponse response = co_await m_backend->login(email, password, currentLocaleCode());
        if (alive)
            co_await completeSignIn(std::move(response), false);
    };
    co_await runAuthStep(std::move(step));
}

QCoro::Task<void> AppState::registerAccount(QString email, QString password, bool acceptedLegalTerms)
{
    AuthStep step = [this, email, password, acceptedLegalTerms]() -> QCoro::Task<void> {
        auto alive = m_lifetime.alive();
        // The region is nullopt for a build that carries neither known region.
        AuthResponse response = co_await m_backend->registerAccount(
            email, password, buildDownloadRegion(), currentLocaleCode(), acceptedLegalTerms);
        if (alive)
            co_await completeSignIn(std::move(response), false);
    };
    co_await runAuthStep(std::move(step));
}

QCoro::Task<void> AppState::sendMagicLink(QString email, bool acceptedLegalTerms)
{
    AuthStep step = [this, email, acceptedLegalTerms]() -> QCoro::Task<void> {
        auto alive = m_lifetime.alive();
        // The request time is stored after this call has succeeded. If it throws, the step ends
        // here, and the time of an earlier request, if there was one, stays in force.
        co_await m_backend->requestMagicLink(email, QString::fromLatin1(kServicePlatformName), buildDownloadRegion(),
            currentLocaleCode(), acceptedLegalTerms);
        if (!alive)
            co_return;
        // Only a link this application asked for may sign it in, for an hour.
        m_appSettings.setPendingMagicLinkRequestedAt(now().toSecsSinceEpoch());
        m_signInStatus->setMagicLinkSent(true);
    };
    co_await runAuthStep(std::move(step));
}

QCoro::Task<void> AppState::requestPasswordReset(QString email, QString localeCode)
{
    AuthStep step = [this, email, localeCode]() -> QCoro::Task<void> {
        auto alive = m_lifetime.alive();
        // The caller chooses the locale here, unlike the other requests, which use
        // currentLocaleCode(). A failed request skips the flag and is reported by runAuthStep().
        co_await m_backend->requestPasswordReset(email, localeCode);
        if (alive)
            m_signInStatus->setPasswordResetSent(true);
    };
    co_await runAuthStep(std::move(step));
}

std::optional<QString> AppState::magicLinkToken(const QString& link)
{
    // QUrl lower-cases the scheme and the host, so both are checked on the
    // text as it came: "velldesk://auth" exactly, then a path, query or end.
    static const QString prefix = QStringLiteral("velldesk://auth");
    if (!link.startsWith(prefix))
        return std::nullopt;
    if (link.size() > prefix.size()) {
        const QChar next = link.at(prefix.size());
        if (next != QLatin1Char('/') && next != QLatin1Char('?') && next != QLatin1Char('#'))
            return std::nullopt;
    }
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("velldesk") || url.host() != QLatin1String("auth"))
        return std::nullopt;
    if (url.path() != QLatin1String("/verify") && url.path() != QLatin1String("verify"))
        return std::nullopt;
    if (!url.hasQuery())
        return std::nullopt;
    const QUrlQuery query(url);
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        if (item.first == QLatin1String("token")) {
            if (item.second.isEmpty())
                return std::nullopt;
            return item.second;
        }
    }
    return std::nullopt;
}

bool AppState::hasPendingMagicLinkRequest() const
{
    // Without this test a missing key would go into the age calculation as its default value.
    if (!m_appSettings.isSet(AppSettings::Key::pendingMagicLinkRequestedAt))
        return false;
    const qint64 requestedAt = m_appSettings.pendingMagicLinkRequestedAt();
    const qint64 age = now().toSecsSinceEpoch() - requestedAt;
    // Both ends count as valid. A negative age means the clock was set back after the request:
    // asked at 1000 and opened at 990 gives -10, and the link is ignored.
    return age >= 0 && age <= kMagicLinkValiditySeconds;
}

void AppState::clearPendingMagicLinkRequest()
{
    m_appSettings.reset(AppSettings::Key::pendingMagicLinkRequestedAt);
}

QCoro::Task<void> AppState::handleIncomingURL(QString link)
{
    const auto token = magicLinkToken(link);
    if (!token)
        co_return;
    // A link that this application did not ask for (or someone is signed in)
    // could sign the user into another account: it changes nothing.
    if (m_isAuthenticated || !hasPendingMagicLinkRequest()) {
        qCInfo(shelllog::lifecycle, "[Auth] Ignored a sign-in link: %s",
            m_isAuthenticated ? "already signed in" : "no sign-in link was requested");
        co_return;
    }
    AuthStep step = [this, token = *token]() -> QCoro::Task<void> {
        auto alive = m_lifetime.alive();
        AuthResponse response = co_await m_backend->verifyMagicLink(token);
        if (!alive)
            co_return;
        // Cleared once the server has accepted the token. A failed verification therefore leaves
        // the request pending and the link can be tried again while it is still valid; after a
        // success, opening it again is ignored.
        clearPendingMagicLinkRequest();
        co_await completeSignIn(std::move(response), true);
    };
    co_await runAuthStep(std::move(step));
}

QCoro::Task<void> AppState::loadCurrentUser()
{
    auto alive = m_lifetime.alive();
    std::optional<User> user;
    // Any failure is treated as having no user, and the branch below turns it into the signed-out
    // state.
    try {
        user = co_await m_backend->getCurrentUser();
    } catch (...) {
    }
    if (!alive)
        co_return;
    // This branch changes the visible state and leaves the tokens in the client and the session
    // store as they are. Dropping those is the work of invalidateSession() and
    // performLocalSignOut().
    if (!user) {
        setAuthenticated(false);
        clearCurrentUser();
        m_onboarding->setPhases(m_onboarding->hasCompletedPreAuthOnboarding(), false);
        CrashReporting::clearUser();
        if (m_services.dictation)
            m_services.dictation->disable();
        co_return;
    }
    const QString userId = fromStd(user->id);
    // The user is set before setAuthenticated() emits, so a handler of authenticationChanged(true)
    // already finds it.
    m_currentUser = user;
    setAuthenticated(true);
    // Having finished the v4 onboarding counts as having finished both v5 parts, so such a user is
    // not led through them again.
    if (m_appSettings.onboarding().v4Completed()) {
        m_appSettings.onboarding().setV5PreAuthCompleted(true);
        m_appSettings.onboarding().setV5PostAuthCompleted(userId, true);
    }
    // An enrolled voice on the account also counts as post-auth completion, even if nothing was
    // stored for this user on this machine.
    if (user->hasEnrolledVoice)
        m_appSettings.onboarding().setV5PostAuthCompleted(userId, true);
    // Must follow the writes above, since it reads the same flags back. The skip switch makes the
    // post-auth part count as complete whatever is stored for the user.
    m_onboarding->setPhases(onboarding::storedPreAuthCompleted(m_appSettings),
        m_services.environment.isOn(OnboardingProgress::kSkipSwitch)
            || m_appSettings.onboarding().v5PostAuthCompleted(userId));
    CrashReporting::setUser(userId);

    // A standard exception in the region sync is caught and logged inside it, so it does not keep
    // the user from being signed in.
    co_await syncDownloadRegion();
    if (!alive)
        co_return;
    if (m_services.backups)
        co_await m_services.backups->requestSync(*m_apiClient);
    if (!alive)
        co_return;
    configureDictation();
    // The stores get the client before hydrateDictationStores() asks them to read from the server.
    // That read is detached, so neither the loading flag nor the checking flag waits for it.
    if (m_services.historyStore)
        m_services.historyStore->setApiClient(m_apiClient.get());
    if (m_services.dictionaryStore)
        m_services.dictionaryStore->setApiClient(m_apiClient.get());
    startDetached(hydrateDictationStores());
}

void AppState::configureDictation()
{
    if (!m_services.dictation)
        return;
    // The engine may call these functions later, so they hold the recorder through a QPointer. The
    // first is true only for a living recorder in the idle phase; the second gives the matching
    // reason as text, with its own value for a recorder that is gone.
    QPointer<RecorderState> recorder(&m_recorder);
    m_services.dictation->configure(
        *m_apiClient, [recorder] { return recorder && recorder->phase() == RecordingPhase::idle; },
        [recorder] {
            if (!recorder)
                return QStringLiteral("recording_view_model_unavailable");
            return QStringLiteral("recording_phase_") + phaseName(recorder->phase());
        });
}

void AppState::invalidateSession()
{
    // Only the first of a burst of refusals ends a session: the later ones
    // find no token left, and the notice is not raised again.
    if (m_apiClient->currentAccessToken())
        m_signInStatus->setSessionEnded(true);
    // The store is cleared as well as the client: tokens left there would be loaded again at the
    // next launch.
    m_services.sessionStore->clear();
    m_apiClient->setAccessToken(std::nullopt);
    m_apiClient->setRefreshToken(std::nullopt);
    if (m_services.dictation)
        m_services.dictation->disable();
    // The user goes before the authentication flag, so a handler of authenticationChanged(false)
    // no longer finds one.
    clearCurrentUser();
    setAuthenticated(false);
    // Pre-auth progress stays as it was; the post-auth phase reads as incomplete until a user is
    // loaded again.
    m_onboarding->setPhases(m_onboarding->hasCompletedPreAuthOnboarding(), false);
}

// --- sign-out, deletion, wipe

int AppState::pendingBackupCount() const
{
    return m_services.backups ? m_services.backups->pendingCount() : 0;
}

QCoro::Task<void> AppState::signOut(std::optional<int> confirmedNotUploaded)
{
    auto alive = m_lifetime.alive();
    if (m_signInStatus->isSigningOut())
        co_return;
    // Backups not yet uploaded go with the session: ask first, unless the
    // user has just agreed to it.
    const int pending = pendingBackupCount();
    // Asks when more backups are waiting than the user agreed to lose. With 3 pending and nothing
    // confirmed it asks; with 3 confirmed it does not; if a fourth has appeared since, 4 > 3 asks
    // again.
    if (pending > confirmedNotUploaded.value_or(0) && m_services.presenter) {
        const bool confirmed = co_await m_services.presenter->confirmSignOutWithPendingBackups(pending);
        if (!alive || !confirmed)
            co_return;
    }
    m_signInStatus->setSigningOut(true);
    // Read before performLocalSignOut() clears it, because the server's logout needs it. A failed
    // logout is logged and the local sign-out goes ahead.
    const auto refreshToken = m_apiClient->currentRefreshToken();
    try {
        co_await m_backend->logout(refreshToken);
    } catch (...) {
        qCWarning(shelllog::lifecycle, "[Auth] Server logout failed (proceeding with local logout)");
    }
    if (!alive)
        co_return;
    co_await performLocalSignOut(true, true);
    if (!alive)
        co_return;
    m_signInStatus->setSigningOut(false);
    relaunch();
}

QCoro::Task<std::optional<QString>> AppState::deleteAccount()
{
    auto alive = m_lifetime.alive();
    // Returns the text of an error, or nullopt. Being signed out also gives nullopt, so that
    // result does not prove that an account was deleted.
    if (!m_isAuthenticated)
        co_return std::nullopt;
    m_signInStatus->setSigningOut(true);
    std::exception_ptr failure;
    try {
        co_await m_backend->deleteAccount();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return std::nullopt;
    // If the server did not delete the account, the session and the local data stay as they are
    // and the user can try again.
    if (failure) {
        m_signInStatus->setSigningOut(false);
        CrashReporting::captureError(
            failure, CrashReporting::Extras { { QStringLiteral("action"), QStringLiteral("deleteAccount") } });
        co_return UserFacingErrorFormatter::message(failure, UserFacingErrorContext::authentication);
    }
    // Unlike a sign-out, deletion does not carry the onboarding progress over the wipe.
    co_await performLocalSignOut(true, false);
    if (!alive)
        co_return std::nullopt;
    m_signInStatus->setSigningOut(false);
    relaunch();
    co_return std::nullopt;
}

void AppState::relaunch()
{
    if (m_services.relauncher)
        m_services.relauncher->relaunch();
}

QCoro::Task<void> AppState::performLocalSignOut(bool wipeLocalData, bool keepOnboardingProgress)
{
    auto alive = m_lifetime.alive();
    // The id is taken while the user is still set; the snapshot needs it for the per-user flag.
    std::optional<QString> userId;
    if (m_currentUser)
        userId = fromStd(m_currentUser->id);
    std::optional<onboarding::Snapshot> snapshot;
    // Taken before the wipe, which removes the stored flags along with the other settings.
    if (keepOnboardingProgress)
        snapshot = onboarding::snapshotFlags(m_appSettings, userId);
    if (m_services.dictation) {
        m_services.dictation->disable();
        m_services.dictation->setFeatureEnabled(false);
    }
    // The tokens are dropped before the wipe is awaited, so a wipe that fails or takes long does
    // not leave a usable session behind.
    m_apiClient->setAccessToken(std::nullopt);
    m_apiClient->setRefreshToken(std::nullopt);
    m_services.sessionStore->clear();
    clearPendingMagicLinkRequest();

    std::optional<QString> message;
    if (wipeLocalData) {
        std::exception_ptr failure;
        try {
            co_await wipeLocalAppData();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive)
            co_return;
        // The wipe emptied the settings file underneath.
        m_appSettings.refresh();
        // The saved flags go back only after a complete wipe. After a failed one the user gets a
        // message instead, and the sign-out still continues below.
        if (failure) {
            CrashReporting::captureError(
                failure, CrashReporting::Extras { { QStringLiteral("action"), QStringLiteral("clearLocalUserData") } });
            message = kPartialWipeMessage;
        } else if (snapshot) {
            onboarding::restoreFlags(m_appSettings, *snapshot);
        }
    }
    CrashReporting::clearUser();
    clearCurrentUser();
    setAuthenticated(false);
    m_signInStatus->setMagicLinkSent(false);
    m_signInStatus->setPasswordResetSent(false);
    // Lets restoreStoredSession() run again for the next session.
    m_hasAttemptedStoredSessionRestore = false;
    if (wipeLocalData) {
        // Reads the pre-auth state back from the settings, so it has to come after restoreFlags()
        // above.
        if (keepOnboardingProgress) {
            m_onboarding->setPhases(onboarding::storedPreAuthCompleted(m_appSettings), false);
        } else {
            // A complete wipe has already removed these keys. Resetting them matters when the wipe
            // failed part of the way and some are still stored.
            for (AppSettings::Key key :
                { AppSettings::Key::onboardingV4Completed, AppSettings::Key::onboardingV4CurrentPage,
                    AppSettings::Key::onboardingV5PreAuthCompleted, AppSettings::Key::onboardingV5PreAuthCurrentPage,
                    AppSettings::Key::onboardingV5PostAuthCurrentPage, AppSettings::Key::onboardingMicAcknowledged,
                    AppSettings::Key::onboardingSystemAudioSetupCompleted, AppSettings::Key::onboardingV2Completed,
                    AppSettings::Key::onboardingV3Completed })
                m_appSettings.reset(key);
            m_onboarding->setPhases(false, false);
        }
    }
    // Set last. After a wipe that went through, the message is nullopt, so no error from before
    // the sign-out is carried over.
    m_signInStatus->setError(message);
}

QCoro::Task<void> AppState::wipeLocalAppData()
{
    // The stores and the backups are emptied through their own objects before the folders are
    // removed. The settings are wiped beneath AppSettings, so the caller has to call refresh()
    // afterwards, also when this throws.
    if (m_services.historyStore)
        m_services.historyStore->clearAndSave();
    if (m_services.dictionaryStore)
        m_services.dictionaryStore->clearAndSave();
    if (m_services.backups)
        m_services.backups->removeAll();
    co_await LocalDataWipe::removeOnWorker(m_services.wipeFolders, m_appSettings.store());
}

// --- recurring work and the region

QCoro::Task<void> AppState::refreshOnBecomingActive()
{
    // Does nothing while signed out. onConnectivityRegained() uses it as its first step too.
    if (m_isAuthenticated && m_services.backups)
        co_await m_services.backups->requestSync(*m_apiClient);
}

QCoro::Task<void> AppState::syncDownloadRegion()
{
    const auto region = buildDownloadRegion();
    if (!region)
        co_return;
    try {
        const UserSettings settings = co_await m_backend->getSettings();
        const QString current = fromStd(settings.region);
        // Only an account still at "global" is moved. A "ru" build changes "global" to "ru" and
        // leaves any other region alone; a "global" build never writes, since the value is either
        // equal already or not "global".
        if (current == *region || current != QLatin1String("global"))
            co_return;
        UpdateSettingsRequest update;
        update.region = region->toStdString();
        co_await m_backend->updateSettings(std::move(update));
    } catch (const std::exception& error) {
        qCWarning(shelllog::lifecycle, "Region sync failed: %s", qUtf8Printable(describeException(error)));
    }
}

// --- recording commands

QCoro::Task<void> AppState::startRecording(
    RecordingType type, RecordingInputSource source, std::optional<QString> folderId)
{
    auto alive = m_lifetime.alive();
    RecorderOperations* operations = m_recorder.operations();
    // Without operations nothing is touched, so the context of the last finished recording stays
    // in place.
    if (!operations)
        co_return;
    if (m_completedRecordingContext) {
        m_completedRecordingContext.reset();
        Q_EMIT completedRecordingContextChanged();
        Q_EMIT changed();
    }
    // A running dictation is cancelled, and the cancelling awaited, before the recording starts.
    // The idle check given to the engine in configureDictation() is the other half of keeping the
    // two apart.
    if (m_services.dictation && m_services.dictation->state() != DictationEngine::State::idle)
        co_await m_services.dictation->cancelDictation();
    if (!alive)
        co_return;
    co_await operations->startRecording(*m_apiClient, type, source, std::move(folderId));
}

QCoro::Task<void> AppState::stopRecording()
{
    RecorderOperations* operations = m_recorder.operations();
    // The id, transcript, duration and type are copied before the recorder is told to stop, while
    // it still holds them. A second stop finds a context already there and keeps the first copy.
    if (!m_completedRecordingContext && m_recorder.currentRecordingId()) {
        m_completedRecordingContext = CompletedRecordingContext { *m_recorder.currentRecordingId(),
            m_recorder.currentTranscript(), m_recorder.duration(), m_recorder.recordingType() };
        Q_EMIT completedRecordingContextChanged();
        Q_EMIT changed();
    }
    if (operations)
        co_await operations->stopRecording();
}

void AppState::dismissCompletedRecording(const QString& recordingId)
{
    // The id must match, so a late dismissal of an older recording cannot drop the context of a
    // newer one.
    if (!m_completedRecordingContext || m_completedRecordingContext->recordingId != recordingId)
        return;
    // The recorder is reset before the context is dropped, so listeners told below find both
    // already cleared.
    if (RecorderOperations* operations = m_recorder.operations())
        operations->resetSession();
    m_completedRecordingContext.reset();
    Q_EMIT completedRecordingContextChanged();
    Q_EMIT changed();
}

} // namespace vell

#include "moc_AppState.cpp"
