// The route test's calls for dictation, Telegram, the server, MCP sources, agents, reminders, the desktop agent and the
// account's deletion.
#include "Client/AccountClient.h"
#include "Client/AgentClient.h"
#include "Client/AssistantClient.h"
#include "Client/DictationClient.h"
#include "Client/InboxClient.h"
#include "Client/RecordingsClient.h"
#include "ServiceRouteCalls.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QUrlQuery>

namespace vell::test::service_routes {

// Builds the ordered calls for dictation, account links, source connections, agents, reminders and
// desktop results, then removes what was made. Most groups follow one life cycle: a create call
// stores an id in the shared Ids struct, the calls after it read or change that object, and a
// delete or cancel call ends it. Some ids, such as the chat, folder, item and recording, are not
// set here and must be filled by calls made before this list. The end is order-bound: logout,
// registering a fresh account and deleting that account come after everything that needs the
// signed-in session.
std::vector<Call> desktopAndAgentCalls()
{
    // The braces form an initializer list, whose elements are copied into the vector, so a lambda
    // added here must be copyable. Order in the braces is order in the vector.
    return {
        // Dictation.
        { "cleanupDictation",
            [](APIClient& c, Ids&, DevService&) {
                run(c.dictation().cleanupDictation(QStringLiteral("um so hello"), {}));
            } },
        { "translateDictation",
            [](APIClient& c, Ids&, DevService&) {
                run(c.dictation().translateDictation(
                    QStringLiteral("привет"), QStringLiteral("en"), QStringLiteral("English"), {}));
            } },
        { "streamDictationCleanup",
            [](APIClient& c, Ids&, DevService&) {
                // The stream is read to its end before the check. Unlike the chat stream, what the
                // events contain is not tested, just that some arrived.
                const auto events = drain(run(c.dictation().streamDictationCleanup(QStringLiteral("um so hello"), {})));
                ASSERT_FALSE(events.empty());
            } },
        { "createDictationEntry",
            [](APIClient& c, Ids& ids, DevService&) {
                CreateDictationEntryRequest entry;
                // The client chooses this id, so the answer need not be read: deleteDictationEntry
                // later passes the same ids.entry.
                entry.clientEntryID = ids.entry;
                entry.rawText = "hello";
                entry.durationSeconds = 1.5;
                // The count agrees with the text above, since "hello" is one word.
                entry.wordCount = 1;
                entry.occurredAt = "2026-01-31T09:30:00Z";
                run(c.dictation().createDictationEntry(entry));
            } },
        { "listDictationEntries",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.dictation().listDictationEntries()).empty()); } },
        { "deleteDictationEntry",
            [](APIClient& c, Ids& ids, DevService&) { run(c.dictation().deleteDictationEntry(ids.entry)); } },
        { "createDictionaryWord",
            [](APIClient& c, Ids& ids, DevService&) {
                CreateDictionaryWordRequest word;
                // As with the dictation entry, the id is the client's own, and
                // deleteDictionaryWord uses it again after the listing has found the word.
                word.clientWordID = ids.word;
                word.word = "VellDesk";
                word.occurredAt = "2026-01-31T09:30:00Z";
                run(c.dictation().createDictionaryWord(word));
            } },
        { "listDictionaryWords",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.dictation().listDictionaryWords()).empty()); } },
        { "deleteDictionaryWord",
            [](APIClient& c, Ids& ids, DevService&) { run(c.dictation().deleteDictionaryWord(ids.word)); } },

        // Telegram, the server, self-hosting.
        { "getTelegramLink", [](APIClient& c, Ids&, DevService&) { run(c.account().getTelegramLink()); } },
        { "startTelegramLink",
            [](APIClient& c, Ids& ids, DevService& s) {
                run(c.account().startTelegramLink());
                // The code is read from the service rather than from the call's answer, and the
                // assertion keeps the next line from dereferencing an empty optional.
                ASSERT_TRUE(s.lastTelegramCode());
                ids.telegramCode = *s.lastTelegramCode();
            } },
        { "claimTelegramLink",
            [](APIClient& c, Ids& ids, DevService&) {
                // This depends on the code stored by startTelegramLink. It has to run before
                // deleteTelegramLink, which ends the link.
                EXPECT_TRUE(run(c.account().claimTelegramLink(ids.telegramCode)).linked);
            } },
        { "deleteTelegramLink", [](APIClient& c, Ids&, DevService&) { run(c.account().deleteTelegramLink()); } },
        { "getSystemInfo", [](APIClient& c, Ids&, DevService&) { run(c.account().getSystemInfo()); } },
        { "getSystemDataMap", [](APIClient& c, Ids&, DevService&) { run(c.account().getSystemDataMap()); } },
        { "getSelfHostMigrationContract",
            [](APIClient& c, Ids&, DevService&) { run(c.account().getSelfHostMigrationContract()); } },
        { "provisionSelfHost",
            [](APIClient& c, Ids&, DevService&) {
                SelfHostProvisionRequest provision;
                // The address belongs to a block reserved for documentation, so it stands for no
                // real host.
                provision.vpsIP = "203.0.113.5";
                provision.sshUsername = "root";
                // The method chosen here goes with the field below it: password sign-in is
                // selected and a password is supplied.
                provision.authMethod = SelfHostAuthMethod::password;
                provision.sshPassword = "secret";
                run(c.account().provisionSelfHost(provision));
            } },

        // MCP source connections.
        { "createMcpConnection",
            [](APIClient& c, Ids& ids, DevService&) {
                // The returned id is kept for the update, sync and delete calls, and the listing
                // that follows relies on this connection to be non-empty.
                ids.connection = q(run(
                    c.account().createMcpConnection(QStringLiteral("Docs"), QStringLiteral("https://mcp.example.com"),
                        QStringLiteral("bearer"), QStringLiteral("token"), 60))
                                       .id);
            } },
        { "listMcpConnections",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.account().listMcpConnections()).empty()); } },
        { "updateMcpConnection",
            [](APIClient& c, Ids& ids, DevService&) {
                // The number differs from the 60 given at creation, so the call carries a real
                // change rather than repeating the stored value.
                run(c.account().updateMcpConnection(ids.connection, false, 120));
            } },
        { "syncMcpConnection",
            [](APIClient& c, Ids& ids, DevService&) { run(c.account().syncMcpConnection(ids.connection)); } },
        { "deleteMcpConnection",
            [](APIClient& c, Ids& ids, DevService&) { run(c.account().deleteMcpConnection(ids.connection)); } },

        // Agents, their runs and the actions runs propose.
        { "getAgentCapabilities",
            [](APIClient& c, Ids&, DevService&) {
                EXPECT_FALSE(run(c.agent().getAgentCapabilities()).capabilities.empty());
            } },
        { "createAgent",
            [](APIClient& c, Ids& ids, DevService&) {
                AgentCreateRequest agent;
                agent.name = "Morning digest";
                agent.kind = "digest";
                // ids.agent is the base of the whole agent group: runs, steps, actions and desktop
                // results are addressed through it until deleteAgent near the end.
                ids.agent = q(run(c.agent().createAgent(agent)).id);
            } },
        { "listAgents",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.agent().listAgents(20)).agents.empty()); } },
        { "updateAgent",
            [](APIClient& c, Ids& ids, DevService&) {
                AgentUpdateRequest changes;
                changes.name = "Evening digest";
                changes.autonomy = "ask";
                // The name was "Morning digest" at creation, so getting "Evening digest" back
                // shows that the change took effect. The autonomy value is sent but not compared.
                EXPECT_EQ(run(c.agent().updateAgent(ids.agent, changes)).name, "Evening digest");
            } },
        { "startAgentRun",
            [](APIClient& c, Ids& ids, DevService&) {
                // Starting the run gives the listings below something to find. Its id is needed
                // for the steps, the actions, the decision and the cancel call.
                ids.run = q(run(c.agent().startAgentRun(ids.agent, StartAgentRunRequest {})).id);
            } },
        { "listAgentRuns",
            [](APIClient& c, Ids& ids, DevService&) {
                EXPECT_FALSE(run(c.agent().listAgentRuns(ids.agent, std::nullopt, 20)).runs.empty());
            } },
        { "listAllAgentRuns",
            [](APIClient& c, Ids&, DevService&) {
                EXPECT_FALSE(run(c.agent().listAllAgentRuns(std::nullopt, 20)).runs.empty());
            } },
        { "getAgentRun", [](APIClient& c, Ids& ids, DevService&) { run(c.agent().getAgentRun(ids.agent, ids.run)); } },
        { "listAgentRunSteps",
            [](APIClient& c, Ids& ids, DevService&) {
                EXPECT_FALSE(run(c.agent().listAgentRunSteps(ids.agent, ids.run)).steps.empty());
            } },
        { "listAgentActions",
            [](APIClient& c, Ids&, DevService&) {
                // This listing names no agent or run. It comes before resolveAgentAction, while
                // the action proposed by the run is still undecided and so counts as pending.
                EXPECT_FALSE(run(c.agent().listAgentActions(QStringLiteral("pending"), std::nullopt)).actions.empty());
            } },
        { "listAgentRunActions",
            [](APIClient& c, Ids& ids, DevService&) {
                const auto actions = run(c.agent().listAgentRunActions(ids.agent, ids.run)).actions;
                // The run must have proposed at least one action. Without one there is no id to
                // resolve, and front() would be undefined.
                ASSERT_FALSE(actions.empty());
                ids.action = q(actions.front().id);
            } },
        { "resolveAgentAction",
            [](APIClient& c, Ids& ids, DevService&) {
                ResolveAgentActionRequest decision;
                // The decision is given for the action stored just above. The answer reports the
                // state of the run, not of the action, and it must already read "succeeded"; the
                // cancel call that follows expects the same state.
                decision.decision = AgentActionDecision::once;
                EXPECT_EQ(
                    run(c.agent().resolveAgentAction(ids.agent, ids.run, ids.action, decision)).runStatus, "succeeded");
            } },
        { "cancelAgentRun",
            [](APIClient& c, Ids& ids, DevService&) {
                // A finished run stays as it ended.
                EXPECT_EQ(run(c.agent().cancelAgentRun(ids.agent, ids.run, std::nullopt)).status, "succeeded");
            } },

        // Reminders.
        { "createReminder",
            [](APIClient& c, Ids& ids, DevService&) {
                ReminderCreateRequest reminder;
                reminder.text = "Call Ann";
                // The due time is taken from the current clock so that it lies ahead whenever the
                // test runs: at 10:00 UTC it becomes 12:00 UTC. The cast is needed because the
                // system clock may tick finer than microseconds, and chrono does not make such a
                // lossy conversion implicitly.
                reminder.dueAt = Timestamp(std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(2)));
                ids.reminder = q(run(c.agent().createReminder(reminder)).id);
            } },
        { "listReminders",
            [](APIClient& c, Ids&, DevService&) {
                // This must run between creation and cancelReminder, as the reminder made above is
                // what keeps the listing from depending on other data.
                EXPECT_FALSE(run(c.agent().listReminders(std::nullopt, 20)).reminders.empty());
            } },
        { "cancelReminder", [](APIClient& c, Ids& ids, DevService&) { run(c.agent().cancelReminder(ids.reminder)); } },

        // The desktop agent's transport.
        { "sendDeviceHeartbeat",
            [](APIClient& c, Ids& ids, DevService&) {
                DeviceHeartbeatRequest heartbeat;
                heartbeat.platform = "linux";
                heartbeat.name = "Workstation";
                // The service answers with the device's id, which listDesktopActions and both
                // result calls need, so the heartbeat has to lead this group.
                ids.device = q(run(c.agent().sendDeviceHeartbeat(heartbeat)).deviceId);
            } },
        { "listDesktopActions",
            [](APIClient& c, Ids& ids, DevService&) { run(c.agent().listDesktopActions(ids.device)); } },
        { "submitChatDesktopResult",
            [](APIClient& c, Ids& ids, DevService&) {
                DesktopResultRequest result;
                // The device id is converted back to std::string for the request, while the chat
                // id goes to the call as a QString.
                result.deviceId = ids.device.toStdString();
                result.status = DesktopResultStatus::refused;
                // The action name is a fixed string here, not one picked from listDesktopActions.
                // ids.chat must still exist, which is why deleteCompanionChat comes later.
                run(c.agent().submitChatDesktopResult(ids.chat, QStringLiteral("desktop-1"), result));
            } },
        { "submitAgentRunDesktopResult",
            [](APIClient& c, Ids& ids, DevService&) {
                DesktopResultRequest result;
                result.deviceId = ids.device.toStdString();
                // The status is left at the request's default, while the chat variant above sets
                // it to refused. The agent and its run are still needed here, so deleteAgent
                // follows afterwards.
                run(c.agent().submitAgentRunDesktopResult(ids.agent, ids.run, QStringLiteral("desktop-2"), result));
            } },

        // What is left is taken apart.
        { "deleteAgent", [](APIClient& c, Ids& ids, DevService&) { run(c.agent().deleteAgent(ids.agent)); } },
        { "deleteCompanionChat",
            [](APIClient& c, Ids& ids, DevService&) { run(c.assistant().deleteCompanionChat(ids.chat)); } },
        { "deleteItem", [](APIClient& c, Ids& ids, DevService&) { run(c.inbox().deleteItem(ids.item)); } },
        { "deleteFolder", [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().deleteFolder(ids.folder)); } },
        { "deleteRecording",
            [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().deleteRecording(ids.newRecording, false)); } },
        { "restoreRecording",
            [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().restoreRecording(ids.newRecording)); } },
        { "performBulkRecordingOperation",
            [](APIClient& c, Ids& ids, DevService&) {
                // The same recording has been deleted and restored by the two calls before, so it
                // is present again for this operation. One id goes in, and a processed count of 1
                // shows that it was acted on. The underscore in delete_ is there because delete is
                // a C++ keyword.
                EXPECT_EQ(run(c.recordings().performBulkRecordingOperation(
                                  { ids.newRecording }, BulkRecordingAction::delete_, std::nullopt))
                              .processed,
                    1);
            } },
        { "logout", [](APIClient& c, Ids&, DevService&) { run(c.account().logout(c.currentRefreshToken())); } },
        { "register_",
            [](APIClient& c, Ids&, DevService&) {
                // Registration follows logout and creates a separate account, so the deletion
                // after it does not touch the seeded one. The name ends in an underscore because
                // register is a reserved word in C++.
                const AuthResponse tokens = run(c.account().register_(QStringLiteral("new@velldesk.test"),
                    QStringLiteral("a long password"), QStringLiteral("global"), QStringLiteral("en"), true));
                // deleteAccount takes no argument and so acts on whoever is signed in. Without
                // this line the new account's token would not be on the client when the deletion
                // is sent.
                c.setAccessToken(q(tokens.accessToken));
            } },
        { "deleteAccount", [](APIClient& c, Ids&, DevService&) { run(c.account().deleteAccount()); } },
    };
}

} // namespace vell::test::service_routes
