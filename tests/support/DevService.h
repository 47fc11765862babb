#pragma once

#include "support/FakeDictationService.h"
#include "support/FakeRealtimeProvider.h"
#include "support/FakeService.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vell {
struct Recording;
struct Item;
struct Segment;
struct RematchSpeakersResponse;
} // namespace vell

namespace vell::test {

// A small stateful stand-in for the service, for running the application
// locally and for end-to-end tests: accounts with password and e-mailed-link
// sign-in, tokens with refresh and sign-out, settings, a list of recordings
// and live transcription on the fake provider. It listens on 127.0.0.1 only,
// on a port the system picks, and keeps everything in memory.
class DevService final : public QObject {
    Q_OBJECT
public:
    struct Credentials {
        QString email;
        QString password;
    };

    explicit DevService(QObject* parent = nullptr);
    ~DevService() override;

    QUrl baseUrl() const { return m_http.baseUrl(); }
    FakeService& http() { return m_http; }
    FakeRealtimeProvider& realtime() { return m_realtime; }

    // The seeded account, with a password made for this run, a few
    // recordings and default settings.
    Credentials seededAccount() const { return m_seeded; }
    // The sign-in link of the newest link request, as the e-mail would carry it.
    std::optional<QUrl> lastSignInLink() const { return m_lastLink; }
    // The code the Telegram bot would tell the user for the newest pairing.
    std::optional<QString> lastTelegramCode() const { return m_lastTelegramCode; }
    // Gives the seeded account a returning user's library in place of its
    // few recordings: `count` finished ones (meetings, notes and reflections in
    // turn, a few hours apart, the newest first), none still processing.
    void seedLibrary(int count);
    // How long an uploaded recording stays processing before it is ready;
    // 0, the default, makes it ready at once.
    void setUploadProcessingMs(int ms) { m_uploadProcessingMs = ms; }
    // How long a sign-in link stays usable (once).
    static constexpr int kLinkValiditySeconds = 15 * 60;

Q_SIGNALS:
    // A link request was answered: the link the service would have mailed.
    void signInLinkIssued(const QString& email, const QUrl& link);

private:
    struct Account;
    struct Grant;
    struct LibraryState;
    struct ChatState;

    void installRoutes();
    void installOnboardingRoutes();
    void installLibraryRoutes();
    void installDictationRoutes();
    // The dictation clean-up the development service answers with.
    static QString tidiedDictation(const QString& text);
    void installMainWindowRoutes();
    void installBrainRoutes();
    void installWorkspaceRoutes();
    void installInboxRoutes();
    // One of the account's inbox items, or nullptr.
    const Item* findItem(const Account& account, const std::string& itemId) const;
    void installAgentRoutes();
    void installTasksRoutes();
    void installPeopleRoutes();
    // A transcript's speakers tied to the account's people (DevServicePeople.cpp):
    // one label given to a person (an error reply, or nothing when done), and
    // every label matched again by name.
    std::optional<FakeResponse> assignSpeaker(
        Account& account, const RecordedRequest& request, std::vector<Segment>& segments);
    RematchSpeakersResponse rematchSpeakers(
        const Account& account, const Recording& recording, std::vector<Segment>& segments);
    Account& createAccount(const QString& email, std::optional<QString> password, const QString& region);
    QByteArray issueTokens(const QString& accountId);
    Account* bearerAccount(const RecordedRequest& request);
    FakeResponse recordingsRoute(const RecordedRequest& request);
    void onAudio(int connection, const QByteArray& frame);

    FakeService m_http;
    FakeRealtimeProvider m_realtime;
    std::map<QString, std::unique_ptr<Account>> m_accounts; // by id
    int m_uploadProcessingMs = 0;
    std::map<QString, QString> m_accessTokens; // token -> account id
    std::map<QString, QString> m_refreshTokens; // token -> account id
    std::map<QString, Grant> m_linkTokens; // token -> e-mail and expiry
    Credentials m_seeded;
    std::optional<QUrl> m_lastLink;
    std::optional<QString> m_lastTelegramCode;
    std::map<int, qint64> m_audioBytes; // per provider connection
    int m_nextRecording = 1;
    std::shared_ptr<LibraryState> m_library;
    std::shared_ptr<ChatState> m_chats;
    // The dictation history and dictionary sync routes, with their records.
    std::unique_ptr<FakeDictationService> m_dictationSync;
    struct MainWindowState;
    std::shared_ptr<MainWindowState> m_mainWindow;
    struct BrainState;
    std::shared_ptr<BrainState> m_brain; // the Brain routes' state (DevServiceBrain.cpp)
public:
    struct WorkspaceState;

private:
    std::shared_ptr<WorkspaceState> m_workspace; // the workspace routes' state (DevServiceWorkspace.cpp)
    struct InboxState;
    std::shared_ptr<InboxState> m_inbox; // the inbox routes' state (DevServiceInbox.cpp)

public:
    struct AgentState;

private:
    std::shared_ptr<AgentState> m_agents; // agents, runs and devices (DevServiceAgents.cpp)
    struct TasksState;
    std::shared_ptr<TasksState> m_tasks; // comparisons, action items, reminders (DevServiceTasks.cpp)
    struct PeopleState;
    std::shared_ptr<PeopleState> m_people; // people and speakers (DevServicePeople.cpp)
};

} // namespace vell::test
