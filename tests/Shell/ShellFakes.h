/*
 * Fakes for the interfaces the shell depends on, which let a test run it without network,
 * microphone, dialogs or a real recorder. Each one answers from public fields the test sets
 * beforehand and notes what it was asked in counters or string lists the test reads afterwards.
 * The coroutine methods never suspend, and a QCoro task starts at once, so their effects are in
 * place when the call returns. The network path source is the one fake guarded by a mutex, as its
 * deliveries may come from another thread.
 */
#pragma once

#include "Core/AppRelauncher.h"
#include "Core/DictationEngine.h"
#include "Core/DictationStore.h"
#include "Core/PermissionProbe.h"
#include "Core/RecorderOperations.h"
#include "Core/RecorderState.h"
#include "Core/ShellBackend.h"
#include "Core/ShellPresenter.h"
#include "Core/StoredRecordingBackups.h"
#include "Foundation/APIError.h"
#include "Foundation/NetworkPathSource.h"

#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace vell::test {

// Every call is written to `calls` as "name arg arg"; each operation answers
// from its handler, or with a plausible default.
class FakeShellBackend final : public ShellBackend {
public:
    QStringList calls;
    // A test replaces a handler to change the answer, or throws from it to make the operation
    // fail; the exception reaches the caller when it awaits the task. The handler must stay
    // callable, since an empty std::function throws std::bad_function_call.
    std::function<AuthResponse()> onLogin = [] { return token("access-1", "refresh-1"); };
    std::function<AuthResponse()> onVerify = [] { return token("access-link", "refresh-link"); };
    std::function<User()> onCurrentUser = [] { return user("user-1"); };
    std::function<UserSettings()> onGetSettings = [] { return UserSettings {}; };
    std::function<void()> onLogout = [] {};
    std::function<void()> onDeleteAccount = [] {};
    std::function<void()> onMagicLink = [] {};
    std::function<std::vector<Recording>()> onListRecordings = [] { return std::vector<Recording> {}; };
    std::optional<UpdateSettingsRequest> lastSettingsUpdate;

    static AuthResponse token(std::string access, std::optional<std::string> refresh)
    {
        return AuthResponse { std::move(access), std::move(refresh), "bearer" };
    }
    // The address is fixed and does not follow the one given to login(), so tests tell users apart
    // by id.
    static User user(std::string id, bool enrolledVoice = false)
    {
        User u;
        u.id = std::move(id);
        u.email = "someone@example.com";
        u.hasEnrolledVoice = enrolledVoice;
        return u;
    }

    QCoro::Task<AuthResponse> login(QString email, QString, std::optional<QString> locale) override
    {
        // The call is noted before the handler runs, here and in the other operations, so a
        // failing one still shows up in the list.
        calls << QStringLiteral("login %1 %2").arg(email, locale.value_or(QStringLiteral("-")));
        co_return onLogin();
    }
    QCoro::Task<AuthResponse> registerAccount(
        QString email, QString, std::optional<QString> region, std::optional<QString> locale, bool accepted) override
    {
        calls << QStringLiteral("register %1 %2 %3 %4")
                     .arg(email, region.value_or(QStringLiteral("-")), locale.value_or(QStringLiteral("-")),
                         accepted ? QStringLiteral("accepted") : QStringLiteral("not-accepted"));
        // Registration shares the login handler, so replacing onLogin changes both.
        co_return onLogin();
    }
    QCoro::Task<MessageResponse> requestMagicLink(QString email, QString client, std::optional<QString> region,
        std::optional<QString> locale, std::optional<bool>) override
    {
        calls << QStringLiteral("magic-link %1 %2 %3 %4")
                     .arg(email, client, region.value_or(QStringLiteral("-")), locale.value_or(QStringLiteral("-")));
        onMagicLink();
        co_return MessageResponse { "sent" };
    }
    // There is no handler for this one; it succeeds every time.
    QCoro::Task<MessageResponse> requestPasswordReset(QString email, std::optional<QString> locale) override
    {
        calls << QStringLiteral("password-reset %1 %2").arg(email, locale.value_or(QStringLiteral("-")));
        co_return MessageResponse { "sent" };
    }
    QCoro::Task<AuthResponse> verifyMagicLink(QString token) override
    {
        calls << QStringLiteral("verify %1").arg(token);
        co_return onVerify();
    }
    QCoro::Task<User> getCurrentUser() override
    {
        calls << QStringLiteral("me");
        co_return onCurrentUser();
    }
    QCoro::Task<MessageResponse> logout(std::optional<QString> refreshToken) override
    {
        calls << QStringLiteral("logout %1").arg(refreshToken.value_or(QStringLiteral("-")));
        onLogout();
        co_return MessageResponse { "bye" };
    }
    QCoro::Task<MessageResponse> deleteAccount() override
    {
        calls << QStringLiteral("delete-account");
        onDeleteAccount();
        co_return MessageResponse { "deleted" };
    }
    QCoro::Task<UserSettings> getSettings() override
    {
        calls << QStringLiteral("get-settings");
        co_return onGetSettings();
    }
    QCoro::Task<UserSettings> updateSettings(UpdateSettingsRequest request) override
    {
        calls << QStringLiteral("update-settings %1").arg(QString::fromStdString(request.region.value_or("-")));
        // The call line holds only the region, so the full request is kept here for tests that
        // look at other fields. The answer is a default UserSettings and does not reflect the
        // request.
        lastSettingsUpdate = request;
        co_return UserSettings {};
    }
    // The handler receives no arguments, so the same list comes back for every skip and limit. A
    // test of paging has to vary the answer itself, for instance by counting its calls.
    QCoro::Task<std::vector<Recording>> listRecordings(
        int skip, int limit, std::optional<RecordingType>, std::optional<QString>, bool trashed) override
    {
        calls << QStringLiteral("list-recordings %1 %2 %3").arg(skip).arg(limit).arg(trashed ? 1 : 0);
        co_return onListRecordings();
    }

    // Matches the start of the line, so count("log") adds up logins and logouts, while
    // count("login ") finds logins alone.
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& call : calls)
            n += call.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// Holds the engine's state as plain fields: a test sets currentState or the flags directly, and
// the shell's calls change only what the methods below show.
class FakeDictationEngine final : public DictationEngine {
public:
    State currentState = State::idle;
    bool configured = false;
    bool featureEnabled = true;
    bool enabled = true;
    QString hotkey = QStringLiteral("right_command");
    bool monitoringRunning = false;
    int cancels = 0;
    int disables = 0;
    int refreshes = 0;
    int monitorInstalls = 0;
    StartGate gate;
    StartGateReason reason;

    State state() const override { return currentState; }
    QCoro::Task<void> cancelDictation() override
    {
        ++cancels;
        currentState = State::idle;
        co_return;
    }
    // The gate and its reason are kept so a test can ask them whether dictation may start, as the
    // engine would. The client is not kept.
    void configure(APIClient&, StartGate canStart, StartGateReason why) override
    {
        configured = true;
        gate = std::move(canStart);
        reason = std::move(why);
    }
    // Drops both callbacks but leaves currentState alone; a running dictation goes idle only
    // through cancelDictation().
    void disable() override
    {
        configured = false;
        gate = {};
        reason = {};
        ++disables;
    }
    bool isFeatureEnabled() const override { return featureEnabled; }
    void setFeatureEnabled(bool value) override { featureEnabled = value; }
    bool isEnabled() const override { return enabled; }
    QString hotkeyChoice() const override { return hotkey; }
    void refreshHotkeyMonitoring() override { ++refreshes; }
    bool isHotkeyMonitoringRunning() const override { return monitoringRunning; }
    void installGlobalMonitors() override { ++monitorInstalls; }
};

class FakeDictationStore final : public DictationStore {
public:
    int hydrations = 0;
    int clears = 0;
    APIClient* client = nullptr;
    std::optional<LastEntry> last;
    // Several stores can share one journal, which shows the order in which they were hydrated;
    // name tells them apart, so a store named "a" adds "hydrate a". The list belongs to the test
    // and must outlive the store's use of it.
    QStringList* journal = nullptr;
    QString name;

    QCoro::Task<void> hydrateFromServer() override
    {
        ++hydrations;
        if (journal)
            *journal << QStringLiteral("hydrate ") + name;
        co_return;
    }
    void setApiClient(APIClient* value) override { client = value; }
    // The last entry goes too, so lastEntry() is empty afterwards.
    void clearAndSave() override
    {
        ++clears;
        last.reset();
    }
    std::optional<LastEntry> lastEntry() const override { return last; }
};

// Counts and removals faked; a recording's own copy in the test's data folder.
class FakeRecordingBackups final : public StoredRecordingBackups {
public:
    int pending = 0;
    int syncs = 0;
    bool failRemoval = false;
    int removals = 0;

    int pendingCount() const override { return pending; }
    // The attempt is counted before a failure is thrown, and the failure leaves pending as it was:
    // with 2 pending and failRemoval set, removals becomes 1 and pendingCount() still gives 2.
    void removeAll() override
    {
        ++removals;
        if (failRemoval)
            throw std::runtime_error("backup folder is busy");
        pending = 0;
    }
    // Only counts the request; pending stays until the test lowers it or removeAll() succeeds.
    QCoro::Task<void> requestSync(APIClient&) override
    {
        ++syncs;
        co_return;
    }
};

class FakePermissionProbe final : public PermissionProbe {
public:
    MicrophoneStatus mic = MicrophoneStatus::authorized;
    bool trusted = true;
    bool grantOnRequest = false;
    QStringList actions;
    // The session's display server; input is trusted as `trusted` says.
    SessionCapabilities::DisplayServer displayServer = SessionCapabilities::DisplayServer::x11;

    MicrophoneStatus microphoneStatus() override { return mic; }
    bool isAccessibilityTrusted() override { return trusted; }
    // The whole session, where a test sets one.
    std::optional<SessionCapabilities> session;
    // A session set by the test is returned whole, and then displayServer and trusted have no part
    // in it. isAccessibilityTrusted() still answers from trusted, so a test that sets both must
    // keep them consistent.
    SessionCapabilities sessionCapabilities() override
    {
        if (session)
            return *session;
        return { displayServer, SessionCapabilities::Desktop::other, trusted };
    }
    // The answer also becomes the status reported from then on. As grantOnRequest starts out
    // false, a request turns even an authorized microphone to denied unless the test sets it.
    QCoro::Task<bool> requestMicrophoneAccess() override
    {
        actions << QStringLiteral("request-mic");
        mic = grantOnRequest ? MicrophoneStatus::authorized : MicrophoneStatus::denied;
        co_return grantOnRequest;
    }
    // Notes the request without granting anything; the test flips trusted itself to play the
    // user's consent.
    void requestAccessibility() override { actions << QStringLiteral("request-accessibility"); }
    void revealApplication() override { actions << QStringLiteral("reveal"); }
    void openSettings(const QString& address) override { actions << QStringLiteral("open ") + address; }
};

// Reports success but the process goes on, so code after a relaunch still runs in the test.
class FakeRelauncher final : public AppRelauncher {
public:
    int relaunches = 0;
    bool relaunch() override
    {
        ++relaunches;
        return true;
    }
};

class FakePresenter final : public ShellPresenter {
public:
    bool answer = true;
    // Holds the pending count of each question in order: asked with 3 and then with 1, it reads 3,
    // 1. The one answer field serves both this question and the quit question.
    QList<int> signOutQuestions;
    int quitQuestions = 0;
    QCoro::Task<bool> confirmSignOutWithPendingBackups(int pending) override
    {
        signOutQuestions << pending;
        co_return answer;
    }
    QCoro::Task<bool> confirmQuitWhileRecording() override
    {
        ++quitQuestions;
        co_return answer;
    }
    int updateNotices = 0;
    QCoro::Task<void> tellUpdatesComeWithPackages() override
    {
        ++updateNotices;
        co_return;
    }
};

// A network path the test delivers by hand (from any thread, as the system's does).
class FakePathSource final : public NetworkPathSource {
public:
    void start(Handler handler) override
    {
        const std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }
    void cancel() override
    {
        const std::lock_guard lock(m_mutex);
        m_handler = nullptr;
    }
    void deliver(bool satisfied)
    {
        // The handler is copied under the lock and called outside it, so it may itself call
        // start() or cancel() without deadlocking on the non-recursive mutex. A delivery that has
        // already taken its copy can therefore still run after cancel() returns.
        Handler handler;
        {
            const std::lock_guard lock(m_mutex);
            handler = m_handler;
        }
        // Before start() and after cancel() a delivery does nothing.
        if (!handler)
            return;
        NetworkPath path;
        path.satisfied = satisfied;
        // Wi-Fi is listed even for an unsatisfied path, so only the satisfied flag differs between
        // deliveries.
        path.interfaces = { NetworkInterfaceType::wifi };
        handler(path);
    }

private:
    std::mutex m_mutex;
    Handler m_handler;
};

// Moves the recorder through its phases as the real operations would.
class FakeRecorderOperations final : public RecorderOperations {
public:
    // Keeps a reference, so the recorder state must outlive this object.
    explicit FakeRecorderOperations(RecorderState& recorder)
        : m_recorder(recorder)
    {
    }
    QStringList calls;
    QCoro::Task<void> startRecording(
        APIClient&, RecordingType type, RecordingInputSource source, std::optional<QString> folderId) override
    {
        calls << QStringLiteral("start %1 %2 %3")
                     .arg(type == RecordingType::meeting ? QStringLiteral("meeting") : QStringLiteral("other"),
                         rawValue(source), folderId.value_or(QStringLiteral("-")));
        // The id and type are set between the two phases, so whoever reacts to the recording phase
        // already finds them. Each start uses the same id, "rec-1".
        m_recorder.setPhase(RecordingPhase::preparing);
        m_recorder.setCurrentRecordingId(QStringLiteral("rec-1"));
        m_recorder.setRecordingType(type);
        m_recorder.setPhase(RecordingPhase::recording);
        co_return;
    }
    QCoro::Task<void> stopRecording() override
    {
        calls << QStringLiteral("stop");
        // Both phases are passed through in one call, so observers see finalizing before idle. The
        // recording id remains until resetSession().
        m_recorder.setPhase(RecordingPhase::finalizing);
        m_recorder.setPhase(RecordingPhase::idle);
        co_return;
    }
    QCoro::Task<void> pauseRecording() override
    {
        calls << QStringLiteral("pause");
        m_recorder.setPaused(true);
        co_return;
    }
    QCoro::Task<void> resumeRecording() override
    {
        calls << QStringLiteral("resume");
        m_recorder.setPaused(false);
        co_return;
    }
    // Only noted: phase, pause flag and id stay as they were.
    QCoro::Task<void> discardRecording() override
    {
        calls << QStringLiteral("discard");
        co_return;
    }
    // Clears the id alone and leaves the phase to stopRecording().
    void resetSession() override
    {
        calls << QStringLiteral("reset");
        m_recorder.setCurrentRecordingId(std::nullopt);
    }

private:
    RecorderState& m_recorder;
};

} // namespace vell::test
