#pragma once

#include "Core/AppStateTypes.h"
#include "Core/OnboardingFlags.h"
#include "Core/ProcessEnvironment.h"
#include "Core/RecordingPhase.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Models/AuthResponse.h"
#include "Models/User.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vell {

class APIClient;
class APIError;
class AppRelauncher;
class AppSettings;
class DictationEngine;
class DictationStore;
class LanguageManager;
class RecorderState;
class NetworkMonitor;
class OnboardingProgress;
class PermissionNotices;
class PermissionProbe;
class RecordingBackups;
class SessionStore;
class ShellBackend;
class ShellPresenter;
class SignInStatus;

// The one central state of the application: who is signed in, how far the
// onboarding has come, which permissions are missing, what the main window is
// asked to do, and the recording just stopped. It owns the one APIClient.
// Lives on the main thread; every published change emits `changed`.
class AppState final : public QObject {
    Q_OBJECT
public:
    // What the state is built on; made once by the composition root. Every
    // pointer is required (a state made without one ends the process with
    // its name) unless its comment says why it may be absent.
    struct Services {
        AppSettings* appSettings = nullptr;
        SessionStore* sessionStore = nullptr;
        LanguageManager* languageManager = nullptr;
        Clock* clock = nullptr;
        ProcessEnvironment environment;
        // The build's "VELLDownloadRegion" as written.
        QString buildRegion;
        // May be absent: the client then makes a network manager of its own
        // (tests that run no other network code).
        QNetworkAccessManager* network = nullptr;
        std::function<std::unique_ptr<ShellBackend>(APIClient&)> makeBackend;
        NetworkMonitor* networkMonitor = nullptr;
        PermissionProbe* permissions = nullptr;
        DictationEngine* dictation = nullptr;
        DictationStore* historyStore = nullptr;
        DictationStore* dictionaryStore = nullptr;
        // Launch, becoming active, connectivity regained and a token refresh
        // wake their upload; sign-out counts and removes them.
        RecordingBackups* backups = nullptr;
        AppRelauncher* relauncher = nullptr;
        ShellPresenter* presenter = nullptr;
        // The folders the sign-out wipe removes.
        QStringList wipeFolders;
        // May be absent: the wall clock the sign-in link request is aged on;
        // the system's when none is given.
        std::function<QDateTime()> wallClock;
    };

    static constexpr int kMagicLinkValiditySeconds = 3600;
    static inline const QString kPartialWipeMessage = QStringLiteral(
        "Signed out, but VellDesk could not remove all local app data. Quit VellDesk and remove its local data "
        "manually before sharing this computer.");

    AppState(RecorderState& recorder, Services services, QObject* parent = nullptr);
    ~AppState() override;

    // Published values.
    bool isAuthenticated() const { return m_isAuthenticated; }
    const std::optional<User>& currentUser() const { return m_currentUser; }
    // What the sign-in and sign-out requests publish: checking, loading,
    // signing out, the error, an ended session, a link or a reset sent.
    SignInStatus& signInStatus() const { return *m_signInStatus; }
    const std::optional<CompletedRecordingContext>& completedRecordingContext() const
    {
        return m_completedRecordingContext;
    }
    const std::optional<QString>& selectedRecordingFromMenu() const { return m_selectedRecordingFromMenu; }
    void setSelectedRecordingFromMenu(std::optional<QString> id);
    const std::optional<MainWindowAction>& pendingMainWindowAction() const { return m_pendingMainWindowAction; }
    void setPendingMainWindowAction(std::optional<MainWindowAction> action);
    // How far the onboarding has come.
    OnboardingProgress& onboarding() const { return *m_onboarding; }
    // The notices of missing permissions the main window shows.
    PermissionNotices& permissionNotices() const { return *m_permissionNotices; }

    APIClient& apiClient() const { return *m_apiClient; }
    ShellBackend& backend() const { return *m_backend; }
    RecorderState& recordingViewModel() const { return m_recorder; }
    DictationEngine* dictationManager() const { return m_services.dictation; }
    bool hasAttemptedStoredSessionRestore() const { return m_hasAttemptedStoredSessionRestore; }

    // A recording runs, or has just stopped and is being saved.
    bool isRecordingActive() const;

    // Onboarding: the phase before sign-in done (then the saved session is
    // restored), the phase after sign-in done for the signed-in user, or all
    // of it to do again.
    void completePreAuthOnboarding();
    void completePostAuthOnboarding();
    void resetOnboarding();

    // Sign-in.
    void restoreStoredSession();
    QCoro::Task<void> signIn(QString email, QString password);
    QCoro::Task<void> registerAccount(QString email, QString password, bool acceptedLegalTerms);
    QCoro::Task<void> sendMagicLink(QString email, bool acceptedLegalTerms);
    QCoro::Task<void> requestPasswordReset(QString email, QString localeCode);
    // `link` is the text the system handed over, before any parsing: the
    // scheme and host are compared as written, and a parsed URL has both
    // lower-cased already.
    QCoro::Task<void> handleIncomingURL(QString link);
    QCoro::Task<void> loadCurrentUser();
    void reportAuthError(const APIError& error);
    void invalidateSession();
    // Whether this application has an unanswered sign-in link request of its own.
    bool hasPendingMagicLinkRequest() const;
    // The token of a usable sign-in link, else none.
    static std::optional<QString> magicLinkToken(const QString& link);

    // Sign-out and account deletion. Both end with a relaunch. A sign-out
    // asks first while recordings are not uploaded yet, unless the user
    // already agreed to lose at least as many (`confirmedNotUploaded`).
    QCoro::Task<void> signOut(std::optional<int> confirmedNotUploaded = std::nullopt);
    // The recordings on this computer that have not reached the service.
    int pendingBackupCount() const;
    QCoro::Task<std::optional<QString>> deleteAccount();

    // Recurring work and the region.
    QCoro::Task<void> refreshOnBecomingActive();
    QCoro::Task<void> syncDownloadRegion();

    // Recording commands.
    QCoro::Task<void> startRecording(RecordingType type, RecordingInputSource source, std::optional<QString> folderId);
    QCoro::Task<void> stopRecording();
    void dismissCompletedRecording(const QString& recordingId);

Q_SIGNALS:
    void changed();
    void authenticationChanged(bool isAuthenticated);
    void completedRecordingContextChanged();

private:
    // The sign-out's local part: the session forgotten and, with
    // `wipeLocalData`, this computer's data removed.
    QCoro::Task<void> performLocalSignOut(bool wipeLocalData, bool keepOnboardingProgress);
    QCoro::Task<void> wipeLocalAppData();
    // The build's download region, when it is not the global one.
    std::optional<QString> buildDownloadRegion() const;
    QString currentLocaleCode() const;
    static Services requireServices(Services services);
    template <class T> void assign(T& field, T value);
    void setAuthenticated(bool value);
    void clearCurrentUser();
    void installClientCallbacks();
    void startConnectivityMonitor();
    QCoro::Task<void> onConnectivityRegained();
    QCoro::Task<void> restoreTask(QString accessToken, std::optional<QString> refreshToken);
    QCoro::Task<void> completeSignIn(AuthResponse response, bool fromMagicLink);
    void reportFailure(std::exception_ptr error);
    // The frame of every sign-in step: loading shown and the last error
    // cleared, then `step`; its failure reported and loading hidden, unless
    // this state went away meanwhile (`step` checks that itself after each
    // await).
    // Bind the step to a named local before the call: g++ 12 corrupts a
    // temporary built in the arguments of a coroutine call under co_await.
    using AuthStep = std::function<QCoro::Task<void>()>;
    QCoro::Task<void> runAuthStep(AuthStep step);
    void saveSession(const QString& accessToken, const std::optional<QString>& refreshToken, const char* action);
    void configureDictation();
    QCoro::Task<void> hydrateDictationStores();
    void clearPendingMagicLinkRequest();
    void relaunch();
    QDateTime now() const;

    RecorderState& m_recorder;
    Services m_services;
    AppSettings& m_appSettings;
    QUrl m_serviceBaseURL;
    std::unique_ptr<APIClient> m_apiClient;
    std::unique_ptr<ShellBackend> m_backend;

    bool m_isAuthenticated = false;
    std::optional<User> m_currentUser;
    std::optional<CompletedRecordingContext> m_completedRecordingContext;
    std::optional<QString> m_selectedRecordingFromMenu;
    std::optional<MainWindowAction> m_pendingMainWindowAction;
    OnboardingProgress* m_onboarding = nullptr;
    SignInStatus* m_signInStatus = nullptr;
    PermissionNotices* m_permissionNotices = nullptr;
    bool m_hasAttemptedStoredSessionRestore = false;
    LifetimeGuard m_lifetime;
};

} // namespace vell
