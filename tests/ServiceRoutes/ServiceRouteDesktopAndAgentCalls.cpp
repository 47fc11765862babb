// The route test's calls for dictation, Telegram, the server, MCP sources, agents, reminders, the desktop agent and the
// account's deletion.
#include "ServiceRouteCalls.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QUrlQuery>

namespace vell::test::service_routes {

std::vector<Call> desktopAndAgentCalls()
{
    return {
        // Dictation.
        { "cleanupDictation",
            [](APIClient& c, Ids&, DevService&) { run(c.cleanupDictation(QStringLiteral("um so hello"), {})); } },
        { "translateDictation",
            [](APIClient& c, Ids&, DevService&) {
                run(c.translateDictation(
                    QStringLiteral("привет"), QStringLiteral("en"), QStringLiteral("English"), {}));
            } },
        { "streamDictationCleanup",
            [](APIClient& c, Ids&, DevService&) {
                const auto events = drain(run(c.streamDictationCleanup(QStringLiteral("um so hello"), {})));
                ASSERT_FALSE(events.empty());
            } },
        { "createDictationEntry",
            [](APIClient& c, Ids& ids, DevService&) {
                CreateDictationEntryRequest entry;
                entry.clientEntryID = ids.entry;
                entry.rawText = "hello";
                entry.durationSeconds = 1.5;
                entry.wordCount = 1;
                entry.occurredAt = "2026-01-31T09:30:00Z";
                run(c.createDictationEntry(entry));
            } },
        { "listDictationEntries",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.listDictationEntries()).empty()); } },
        { "deleteDictationEntry", [](APIClient& c, Ids& ids, DevService&) { run(c.deleteDictationEntry(ids.entry)); } },
        { "createDictionaryWord",
            [](APIClient& c, Ids& ids, DevService&) {
                CreateDictionaryWordRequest word;
                word.clientWordID = ids.word;
                word.word = "VellDesk";
                word.occurredAt = "2026-01-31T09:30:00Z";
                run(c.createDictionaryWord(word));
            } },
        { "listDictionaryWords",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.listDictionaryWords()).empty()); } },
        { "deleteDictionaryWord", [](APIClient& c, Ids& ids, DevService&) { run(c.deleteDictionaryWord(ids.word)); } },

        // Telegram, the server, self-hosting.
        { "getTelegramLink", [](APIClient& c, Ids&, DevService&) { run(c.getTelegramLink()); } },
        { "startTelegramLink",
            [](APIClient& c, Ids& ids, DevService& s) {
                run(c.startTelegramLink());
                ASSERT_TRUE(s.lastTelegramCode());
                ids.telegramCode = *s.lastTelegramCode();
            } },
        { "claimTelegramLink",
            [](APIClient& c, Ids& ids, DevService&) {
                EXPECT_TRUE(run(c.claimTelegramLink(ids.telegramCode)).linked);
            } },
        { "deleteTelegramLink", [](APIClient& c, Ids&, DevService&) { run(c.deleteTelegramLink()); } },
        { "getSystemInfo", [](APIClient& c, Ids&, DevService&) { run(c.getSystemInfo()); } },
        { "getSystemDataMap", [](APIClient& c, Ids&, DevService&) { run(c.getSystemDataMap()); } },
        { "getSelfHostMigrationContract",
            [](APIClient& c, Ids&, DevService&) { run(c.getSelfHostMigrationContract()); } },
        { "provisionSelfHost",
            [](APIClient& c, Ids&, DevService&) {
                SelfHostProvisionRequest provision;
                provision.vpsIP = "203.0.113.5";
                provision.sshUsername = "root";
                provision.authMethod = SelfHostAuthMethod::password;
                provision.sshPassword = "secret";
                run(c.provisionSelfHost(provision));
            } },

        // MCP source connections.
        { "createMcpConnection",
            [](APIClient& c, Ids& ids, DevService&) {
                ids.connection
                    = q(run(c.createMcpConnection(QStringLiteral("Docs"), QStringLiteral("https://mcp.example.com"),
                                QStringLiteral("bearer"), QStringLiteral("token"), 60))
                            .id);
            } },
        { "listMcpConnections",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.listMcpConnections()).empty()); } },
        { "updateMcpConnection",
            [](APIClient& c, Ids& ids, DevService&) { run(c.updateMcpConnection(ids.connection, false, 120)); } },
        { "syncMcpConnection", [](APIClient& c, Ids& ids, DevService&) { run(c.syncMcpConnection(ids.connection)); } },
        { "deleteMcpConnection",
            [](APIClient& c, Ids& ids, DevService&) { run(c.deleteMcpConnection(ids.connection)); } },

        // Agents, their runs and the actions runs propose.
        { "getAgentCapabilities",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.getAgentCapabilities()).capabilities.empty()); } },
        { "createAgent",
            [](APIClient& c, Ids& ids, DevService&) {
                AgentCreateRequest agent;
                agent.name = "Morning digest";
                agent.kind = "digest";
                ids.agent = q(run(c.createAgent(agent)).id);
            } },
        { "listAgents", [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.listAgents(20)).agents.empty()); } },
        { "updateAgent",
            [](APIClient& c, Ids& ids, DevService&) {
                AgentUpdateRequest changes;
                changes.name = "Evening digest";
                changes.autonomy = "ask";
                EXPECT_EQ(run(c.updateAgent(ids.agent, changes)).name, "Evening digest");
            } },
        { "startAgentRun",
            [](APIClient& c, Ids& ids, DevService&) {
                ids.run = q(run(c.startAgentRun(ids.agent, StartAgentRunRequest {})).id);
            } },
        { "listAgentRuns",
            [](APIClient& c, Ids& ids, DevService&) {
                EXPECT_FALSE(run(c.listAgentRuns(ids.agent, std::nullopt, 20)).runs.empty());
            } },
        { "listAllAgentRuns",
            [](APIClient& c, Ids&, DevService&) {
                EXPECT_FALSE(run(c.listAllAgentRuns(std::nullopt, 20)).runs.empty());
            } },
        { "getAgentRun", [](APIClient& c, Ids& ids, DevService&) { run(c.getAgentRun(ids.agent, ids.run)); } },
        { "listAgentRunSteps",
            [](APIClient& c, Ids& ids, DevService&) {
                EXPECT_FALSE(run(c.listAgentRunSteps(ids.agent, ids.run)).steps.empty());
            } },
        { "listAgentActions",
            [](APIClient& c, Ids&, DevService&) {
                EXPECT_FALSE(run(c.listAgentActions(QStringLiteral("pending"), std::nullopt)).actions.empty());
            } },
        { "listAgentRunActions",
            [](APIClient& c, Ids& ids, DevService&) {
                const auto actions = run(c.listAgentRunActions(ids.agent, ids.run)).actions;
                ASSERT_FALSE(actions.empty());
                ids.action = q(actions.front().id);
            } },
        { "resolveAgentAction",
            [](APIClient& c, Ids& ids, DevService&) {
                ResolveAgentActionRequest decision;
                decision.decision = AgentActionDecision::once;
                EXPECT_EQ(run(c.resolveAgentAction(ids.agent, ids.run, ids.action, decision)).runStatus, "succeeded");
            } },
        { "cancelAgentRun",
            [](APIClient& c, Ids& ids, DevService&) {
                // A finished run stays as it ended.
                EXPECT_EQ(run(c.cancelAgentRun(ids.agent, ids.run, std::nullopt)).status, "succeeded");
            } },

        // Reminders.
        { "createReminder",
            [](APIClient& c, Ids& ids, DevService&) {
                ReminderCreateRequest reminder;
                reminder.text = "Call Ann";
                reminder.dueAt = Timestamp(std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(2)));
                ids.reminder = q(run(c.createReminder(reminder)).id);
            } },
        { "listReminders",
            [](APIClient& c, Ids&, DevService&) {
                EXPECT_FALSE(run(c.listReminders(std::nullopt, 20)).reminders.empty());
            } },
        { "cancelReminder", [](APIClient& c, Ids& ids, DevService&) { run(c.cancelReminder(ids.reminder)); } },

        // The desktop agent's transport.
        { "sendDeviceHeartbeat",
            [](APIClient& c, Ids& ids, DevService&) {
                DeviceHeartbeatRequest heartbeat;
                heartbeat.platform = "linux";
                heartbeat.name = "Workstation";
                ids.device = q(run(c.sendDeviceHeartbeat(heartbeat)).deviceId);
            } },
        { "listDesktopActions", [](APIClient& c, Ids& ids, DevService&) { run(c.listDesktopActions(ids.device)); } },
        { "submitChatDesktopResult",
            [](APIClient& c, Ids& ids, DevService&) {
                DesktopResultRequest result;
                result.deviceId = ids.device.toStdString();
                result.status = DesktopResultStatus::refused;
                run(c.submitChatDesktopResult(ids.chat, QStringLiteral("desktop-1"), result));
            } },
        { "submitAgentRunDesktopResult",
            [](APIClient& c, Ids& ids, DevService&) {
                DesktopResultRequest result;
                result.deviceId = ids.device.toStdString();
                run(c.submitAgentRunDesktopResult(ids.agent, ids.run, QStringLiteral("desktop-2"), result));
            } },

        // What is left is taken apart.
        { "deleteAgent", [](APIClient& c, Ids& ids, DevService&) { run(c.deleteAgent(ids.agent)); } },
        { "deleteCompanionChat", [](APIClient& c, Ids& ids, DevService&) { run(c.deleteCompanionChat(ids.chat)); } },
        { "deleteItem", [](APIClient& c, Ids& ids, DevService&) { run(c.deleteItem(ids.item)); } },
        { "deleteFolder", [](APIClient& c, Ids& ids, DevService&) { run(c.deleteFolder(ids.folder)); } },
        { "deleteRecording",
            [](APIClient& c, Ids& ids, DevService&) { run(c.deleteRecording(ids.newRecording, false)); } },
        { "restoreRecording", [](APIClient& c, Ids& ids, DevService&) { run(c.restoreRecording(ids.newRecording)); } },
        { "performBulkRecordingOperation",
            [](APIClient& c, Ids& ids, DevService&) {
                EXPECT_EQ(run(c.performBulkRecordingOperation(
                                  { ids.newRecording }, BulkRecordingAction::delete_, std::nullopt))
                              .processed,
                    1);
            } },
        { "logout", [](APIClient& c, Ids&, DevService&) { run(c.logout(c.currentRefreshToken())); } },
        { "register_",
            [](APIClient& c, Ids&, DevService&) {
                const AuthResponse tokens = run(c.register_(QStringLiteral("new@velldesk.test"),
                    QStringLiteral("a long password"), QStringLiteral("global"), QStringLiteral("en"), true));
                c.setAccessToken(q(tokens.accessToken));
            } },
        { "deleteAccount", [](APIClient& c, Ids&, DevService&) { run(c.deleteAccount()); } },
    };
}

} // namespace vell::test::service_routes
