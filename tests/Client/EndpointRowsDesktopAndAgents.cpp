// The endpoint table's rows for dictation history, the desktop and account links, agents and the rest.
#include "Client/AccountClient.h"
#include "Client/AgentClient.h"
#include "Client/BrainClient.h"
#include "Client/DictationClient.h"
#include "Client/InboxClient.h"
#include "EndpointRows.h"

#include <QTimeZone>

namespace vell::test::endpoint_rows {

// Lists expected requests, canned replies and decoded results for dictation, device, account link,
// self-hosting, agent, reminder, comparison, action item and entity calls. Each row's lambda
// builds its arguments and calls one client reached through APIClient; most rows add a reader that
// reduces the decoded reply to one value, compared as text. Replies and paths are put together
// from shared constants, so changing a constant such as kAgent or kUuidLower affects several rows
// at once. The rows don't depend on one another, and an object created in one is not reused by the
// next.
std::vector<Row> dictationDesktopAndAccountLinkRows()
{
    // UUIDs follow one rule throughout: upper case in request bodies, lower case in paths. The
    // first row also sends back a lower-case id and expects toString() to give it in upper case,
    // so decoding must accept either case. Empty ids and codes are passed on as they are:
    // listDesktopActions with an empty QString gives "/api/devices//desktop-actions" with its
    // double slash, and claimTelegramLink sends "code":"". The constants joined with + have to be
    // string objects, because two char pointers can't be added.
    return {
        { "listDictationEntries", "GET", "/api/dictation/entries", Content::json, std::nullopt,
            ok(R"([{"client_entry_id":")" + kUuidLower
                + R"(","raw_text":"hi","duration_seconds":1.5,"word_count":1,"occurred_at":"2025-01-31T09:30:00Z"}])"),
            op([](APIClient& c) { return c.dictation().listDictationEntries(); },
                [](const std::vector<DictationEntryDTO>& r) { return r.at(0).clientEntryID.toString(); }),
            QString::fromLatin1(kUuidUpper) },
        { "createDictationEntry", "POST", "/api/dictation/entries", Content::json,
            R"({"client_entry_id":")" + kUuidUpper
                + R"(","raw_text":"hi","duration_seconds":1.5,"word_count":1,"occurred_at":"2025-01-31T09:30:00Z"})",
            ok(R"({"client_entry_id":")" + kUuidUpper
                + R"(","raw_text":"hi","duration_seconds":1.5,"word_count":1,"occurred_at":"2025-01-31T09:30:00Z"})"),
            op(
                [](APIClient& c) {
                    // The five members set below are the five keys expected in the body. A member
                    // added to the request type later has to stay out of the JSON while it is
                    // unset, or this row stops matching.
                    CreateDictationEntryRequest entry;
                    // Written to the body in upper case, as kUuidUpper. The delete row that
                    // follows puts the same sampleUuid() into its path in lower case.
                    entry.clientEntryID = sampleUuid();
                    entry.rawText = "hi";
                    // One and a half is exact in binary floating point, so it prints as 1.5 with
                    // no rounding digits that could upset the body.
                    entry.durationSeconds = 1.5;
                    entry.wordCount = 1;
                    // The time is handed over as finished text, so the client does no date
                    // formatting here, in contrast to createReminder, where a Timestamp has to be
                    // turned into text.
                    entry.occurredAt = kTime.toStdString();
                    // The reply repeats the entry that was sent, and the reader picks the word
                    // count, which shows that a JSON number arrives as an integer and is compared
                    // as "1".
                    return c.dictation().createDictationEntry(entry);
                },
                [](const DictationEntryDTO& r) { return r.wordCount; }),
            "1" },
        { "deleteDictationEntry", "DELETE", "/api/dictation/entries/" + kUuidLower, Content::json, std::nullopt,
            notJson(), op([](APIClient& c) { return c.dictation().deleteDictationEntry(sampleUuid()); }), "" },
        { "listDictionaryWords", "GET", "/api/dictation/dictionary", Content::json, std::nullopt, ok("[]"),
            op([](APIClient& c) { return c.dictation().listDictionaryWords(); },
                [](const std::vector<DictionaryWordDTO>& r) { return std::int64_t(r.size()); }),
            "0" },
        { "createDictionaryWord", "POST", "/api/dictation/dictionary", Content::json,
            R"({"client_word_id":")" + kUuidUpper + R"(","word":"Vell","occurred_at":"2025-01-31T09:30:00Z"})",
            ok(R"({"client_word_id":")" + kUuidUpper + R"(","word":"Vell","occurred_at":"2025-01-31T09:30:00Z"})"),
            op(
                [](APIClient& c) {
                    // A dictionary word follows the pattern of the dictation entry: an id chosen
                    // by the caller, the content, and the time it happened. The server doesn't
                    // hand out the id, so the same UUID can later be used to delete the word.
                    CreateDictionaryWordRequest word;
                    // The key on the wire is client_word_id, not the client_entry_id of dictation
                    // entries, though both rows use the same sample UUID.
                    word.clientWordID = sampleUuid();
                    word.word = "Vell";
                    // Ready-made text again, so it must already have the form the server expects,
                    // with the trailing Z for UTC.
                    word.occurredAt = kTime.toStdString();
                    return c.dictation().createDictionaryWord(word);
                },
                [](const DictionaryWordDTO& r) { return r.word; }),
            "Vell" },
        { "deleteDictionaryWord", "DELETE", "/api/dictation/dictionary/" + kUuidLower, Content::json, std::nullopt,
            notJson(), op([](APIClient& c) { return c.dictation().deleteDictionaryWord(sampleUuid()); }), "" },
        { "sendDeviceHeartbeat", "POST", "/api/devices/heartbeat", Content::json, R"({"platform":"macos"})",
            ok(R"({"device_id":"d1","online":true})"),
            op(
                [](APIClient& c) {
                    // Only the platform is set, and the body holds nothing else. Whatever further
                    // members the heartbeat has must be left out while they are unset, not sent as
                    // null or as empty strings.
                    DeviceHeartbeatRequest heartbeat;
                    heartbeat.platform = "macos";
                    // The device id is read from the reply: "d1" does not occur in the request, so
                    // it can reach the result only by decoding device_id.
                    return c.agent().sendDeviceHeartbeat(heartbeat);
                },
                [](const DeviceHeartbeatResponse& r) { return r.deviceId; }),
            "d1" },
        { "listDesktopActions", "GET", "/api/devices//desktop-actions", Content::json, std::nullopt,
            ok(R"({"actions":[]})"),
            op([](APIClient& c) { return c.agent().listDesktopActions(QString()); },
                [](const DesktopActionQueue& r) { return std::int64_t(r.actions.size()); }),
            "0" },
        { "submitChatDesktopResult", "POST", "/api/companion/chats/c1/actions/x1/desktop_result", Content::json,
            R"({"device_id":"d1","status":"executed"})", ok(R"({"action_id":"x1","status":"done"})"),
            op(
                [](APIClient& c) {
                    // The status is deliberately not assigned in this lambda, yet the body
                    // contains "status":"executed". That makes executed the default of
                    // DesktopResultRequest, and changing the default would change what callers
                    // report when they set nothing but the device id.
                    DesktopResultRequest result;
                    result.deviceId = "d1";
                    // The chat id and the action id fill the two variable parts of the path, in
                    // that order, while the device id travels in the body. Both ids are plain
                    // strings, so the compiler won't notice if they change places; the path in
                    // this row will.
                    return c.agent().submitChatDesktopResult(QStringLiteral("c1"), QStringLiteral("x1"), result);
                },
                [](const DesktopResultResponse& r) { return r.status; }),
            "done" },
        { "submitAgentRunDesktopResult", "POST", "/api/agents/a1/runs/run1/actions/x1/desktop_result", Content::json,
            R"({"device_id":"d1","status":"refused"})", ok(R"({"action_id":"x1","status":"noted"})"),
            op(
                [](APIClient& c) {
                    // The counterpart of the chat row for an action that belongs to an agent run.
                    // It uses the same request and response types, and only the path and the
                    // status differ.
                    DesktopResultRequest result;
                    result.deviceId = "d1";
                    // Overrides the default of executed; the enumerator goes out as the string
                    // "refused".
                    result.status = DesktopResultStatus::refused;
                    // Three ids go into the path: agent, run, then action. The "noted" that is
                    // read back is the status in the server's reply, which is a free string and
                    // separate from the enum sent in the request.
                    return c.agent().submitAgentRunDesktopResult(
                        QStringLiteral("a1"), QStringLiteral("run1"), QStringLiteral("x1"), result);
                },
                [](const DesktopResultResponse& r) { return r.status; }),
            "noted" },
        { "enrollVoice", "POST", "/api/voice-enrollment", Content::multipart,
            "--{B}\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"enrollment.wav\"\r\n"
            "Content-Type: audio/wav\r\n\r\nRIFF\r\n--{B}--\r\n",
            ok(R"({"person":)" + kPerson + R"(,"voiceprint_id":"v1","duration_s":6.5})"),
            op(
                [](APIClient& c) {
                    // In the expected body, {B} marks the places where the multipart boundary
                    // goes. The line breaks are CRLF, an empty line separates the part's headers
                    // from its data, and the CRLF before the closing boundary belongs to the
                    // delimiter and not to the audio, so the data is exactly the four bytes RIFF.
                    // The file name and media type come from the arguments, while the field name
                    // "audio" is supplied by the client.
                    return c.account().enrollVoice(
                        QByteArray("RIFF"), QStringLiteral("enrollment.wav"), QStringLiteral("audio/wav"));
                },
                [](const VoiceEnrollmentResponse& r) { return r.voiceprintId; }),
            "v1" },
        { "getTelegramLink", "GET", "/api/telegram/link", Content::json, std::nullopt,
            ok(R"({"linked":false,"bot_username":"vellbot"})"),
            op([](APIClient& c) { return c.account().getTelegramLink(); },
                [](const TelegramLinkStatus& r) { return r.botUsername; }),
            "vellbot" },
        { "startTelegramLink", "POST", "/api/telegram/link/start", Content::json, "{}",
            ok(R"({"bot_username":"vellbot","deep_link":"tg://resolve?domain=vellbot","web_link":"https://t.me/vellbot",)"
               R"("expires_at":"2025-01-31T09:40:00Z"})"),
            op([](APIClient& c) { return c.account().startTelegramLink(); },
                [](const TelegramPairing& r) { return r.webLink; }),
            "https://t.me/vellbot" },
        { "claimTelegramLink", "POST", "/api/telegram/link/claim", Content::json, R"({"code":""})",
            ok(R"({"linked":true,"bot_username":"vellbot","username":"ann"})"),
            op([](APIClient& c) { return c.account().claimTelegramLink(QString()); },
                [](const TelegramLinkStatus& r) { return r.linked; }),
            "true" },
        { "deleteTelegramLink", "DELETE", "/api/telegram/link", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.account().deleteTelegramLink(); }), "" },
        { "getSystemInfo", "GET", "/api/system/info", Content::json, std::nullopt,
            ok(R"({"app_name":"Vell","deployment_mode":"vell_cloud","public_base_url":"https://a","cloud_base_url":"https://b",)"
               R"("mcp_url":"https://c","git_dirty":false,"audio_retention_policy":"30d","self_hosting_available":true})"),
            op([](APIClient& c) { return c.account().getSystemInfo(); },
                [](const SystemInfo& r) { return r.selfHostingAvailable; }),
            "true" },
        { "getSystemDataMap", "GET", "/api/system/data-map", Content::json, std::nullopt,
            ok(R"({"audio_retention_policy":"30d","tables":[],"artifacts":[]})"),
            op([](APIClient& c) { return c.account().getSystemDataMap(); },
                [](const DataOwnershipMap& r) { return r.audioRetentionPolicy; }),
            "30d" },
        { "getSelfHostMigrationContract", "GET", "/api/self-host/migration/contract", Content::json, std::nullopt,
            ok(R"({"schema_version":"1","archive_format":"tar","requires_same_alembic_head":true,)"
               R"("preserve_user_ids":true,"collision_policy":"fail","secret_policy":"drop",)"
               R"("owned_exportable":{"tables":[],"artifacts":[]},"reconnect_required":{"tables":[],"artifacts":[]},)"
               R"("server_local":{"tables":[],"artifacts":[]},"excluded":{"tables":[],"artifacts":[]}})"),
            op([](APIClient& c) { return c.account().getSelfHostMigrationContract(); },
                [](const SelfHostMigrationContract& r) { return r.archiveFormat; }),
            "tar" },
        { "provisionSelfHost", "POST", "/api/self-host/provision", Content::json,
            R"({"vps_ip":"203.0.113.5","ssh_username":"root","auth_method":"password","ssh_password":"pw"})",
            ok(R"({"job_id":"j1","status":"queued","vps_ip":"203.0.113.5","steps":[],"message":"m"})"),
            op(
                [](APIClient& c) {
                    // The four members set here are the four keys of the body. Anything else the
                    // request can hold stays unset and must not be sent, which matters for a
                    // request that carries login data.
                    SelfHostProvisionRequest provision;
                    // This address comes from a block reserved for documentation, so it belongs to
                    // no real server.
                    provision.vpsIP = "203.0.113.5";
                    provision.sshUsername = "root";
                    // The enumerator is written as the string "password" under auth_method. The
                    // password itself is a separate key, ssh_password, and has to be set as well;
                    // choosing the method doesn't fill it in.
                    provision.authMethod = SelfHostAuthMethod::password;
                    provision.sshPassword = "pw";
                    // The reply describes a job that is only queued, with an empty list of steps,
                    // so the call returns before any provisioning is done. The job id is the value
                    // taken from it.
                    return c.account().provisionSelfHost(provision);
                },
                [](const SelfHostProvisionResponse& r) { return r.jobID; }),
            "j1" },
        { "listMcpConnections", "GET", "/api/mcp-connections", Content::json, std::nullopt, ok("[" + kConnection + "]"),
            op([](APIClient& c) { return c.account().listMcpConnections(); },
                [](const std::vector<McpIngestionConnection>& r) { return r.at(0).serverLabel; }),
            "Docs" },
        { "createMcpConnection", "POST", "/api/mcp-connections", Content::json,
            R"({"server_label":"Docs","server_url":"https://mcp.example","auth_type":"none","sync_interval_minutes":60})",
            ok(kConnection),
            op(
                [](APIClient& c) {
                    // "none" is a real value here and is sent as auth_type, whereas the nullopt
                    // after it is an absent value and leaves no key. The interval is a JSON
                    // number, 60 without quotes. Mixing up the two kinds of "nothing" would either
                    // drop the auth type or add an unexpected key.
                    return c.account().createMcpConnection(QStringLiteral("Docs"),
                        QStringLiteral("https://mcp.example"), QStringLiteral("none"), std::nullopt, 60);
                },
                [](const McpIngestionConnection& r) { return r.id; }),
            "m1" },
        { "updateMcpConnection", "PATCH", "/api/mcp-connections/m1", Content::json, R"({"enabled":false})",
            ok(kConnection),
            op([](APIClient& c) { return c.account().updateMcpConnection(QStringLiteral("m1"), false, std::nullopt); },
                [](const McpIngestionConnection& r) { return r.syncIntervalMinutes; }),
            "60" },
        { "updateMcpConnection", "PATCH", "/api/mcp-connections/m1", Content::json, "{}", ok(kConnection),
            op(
                [](APIClient& c) {
                    // Compare the row above, which passes false and expects {"enabled":false}.
                    // Here the same argument is nullopt and the body is "{}". The client must
                    // therefore test whether a value is present and not whether it is true, or
                    // switching a connection off would silently send nothing.
                    return c.account().updateMcpConnection(QStringLiteral("m1"), std::nullopt, std::nullopt);
                },
                [](const McpIngestionConnection& r) { return r.id; }),
            "m1" },
        { "syncMcpConnection", "POST", "/api/mcp-connections/m1/sync", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.account().syncMcpConnection(QStringLiteral("m1")); }), "" },
        { "deleteMcpConnection", "DELETE", "/api/mcp-connections/m1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.account().deleteMcpConnection(QStringLiteral("m1")); }), "" },
    };
}

// Rows for agents and their runs, reminders, comparisons, action items and entities. Many of them
// deal with optional query parameters: nullopt drops the parameter, and with none left the "?"
// goes too, so listAllAgentRuns with two nullopts asks for plain "/api/agents/runs". A limit is
// passed on without any range check, which is why 0 and -2 appear in the paths as they are.
std::vector<Row> agentAndRestRows()
{
    // A null QString is still a value once it is inside an optional, so listAgentRuns with
    // QString() and 5 gives "?status=&limit=5", not "?limit=5". listComparisons takes plain
    // numbers and so writes offset=0 as well. Its reply has a bare year as created_at, which the
    // list entry must accept. Rows that read element 0 with at(0) throw if the list decodes as
    // empty, instead of reading past its end. The getEntity row goes one level deeper and reads
    // the name of the first relation's target.
    return {
        { "getAgentCapabilities", "GET", "/api/agents/capabilities", Content::json, std::nullopt,
            ok(R"({"schema_version":"2","deployment_mode":"self_host","max_steps":12,"runtime_modes":[],)"
               R"("capabilities":[],"tool_contracts":[]})"),
            op([](APIClient& c) { return c.agent().getAgentCapabilities(); },
                [](const AgentCapabilitiesResponse& r) { return r.maxSteps; }),
            "12" },
        { "listAgents", "GET", "/api/agents", Content::json, std::nullopt, ok(R"({"agents":[)" + kAgent + "]}"),
            op([](APIClient& c) { return c.agent().listAgents(std::nullopt); },
                [](const AgentListResponse& r) { return r.agents.at(0).name; }),
            "Digest" },
        { "listAgents", "GET", "/api/agents?limit=0", Content::json, std::nullopt, ok(R"({"agents":[]})"),
            op([](APIClient& c) { return c.agent().listAgents(0); },
                [](const AgentListResponse& r) { return std::int64_t(r.agents.size()); }),
            "0" },
        { "createAgent", "POST", "/api/agents", Content::json, R"({"name":"Digest"})", ok(kAgent),
            op(
                [](APIClient& c) {
                    // The name alone is enough to create an agent; the other members stay unset
                    // and out of the body. The updateAgent row takes this further with an entirely
                    // default request, which must come out as "{}".
                    AgentCreateRequest agent;
                    agent.name = "Digest";
                    return c.agent().createAgent(agent);
                },
                [](const AgentDefinition& r) { return r.id; }),
            "a1" },
        { "updateAgent", "PATCH", "/api/agents/a1", Content::json, "{}", ok(kAgent),
            op([](APIClient& c) { return c.agent().updateAgent(QStringLiteral("a1"), AgentUpdateRequest {}); },
                [](const AgentDefinition& r) { return r.enabled; }),
            "true" },
        { "deleteAgent", "DELETE", "/api/agents/a1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.agent().deleteAgent(QStringLiteral("a1")); }), "" },
        { "startAgentRun", "POST", "/api/agents/a1/runs", Content::json, "{}", ok(kRun),
            op([](APIClient& c) { return c.agent().startAgentRun(QStringLiteral("a1"), StartAgentRunRequest {}); },
                [](const AgentRun& r) { return r.id; }),
            "run1" },
        { "listAgentRuns", "GET", "/api/agents/a1/runs?status=&limit=5", Content::json, std::nullopt,
            ok(R"({"runs":[)" + kRun + "]}"),
            op([](APIClient& c) { return c.agent().listAgentRuns(QStringLiteral("a1"), QString(), 5); },
                [](const AgentRunListResponse& r) { return r.runs.at(0).nextStepIdx; }),
            "2" },
        { "listAllAgentRuns", "GET", "/api/agents/runs?limit=3", Content::json, std::nullopt, ok(R"({"runs":[]})"),
            op([](APIClient& c) { return c.agent().listAllAgentRuns(std::nullopt, 3); },
                [](const AgentRunListResponse& r) { return std::int64_t(r.runs.size()); }),
            "0" },
        { "listAllAgentRuns", "GET", "/api/agents/runs", Content::json, std::nullopt, ok(R"({"runs":[]})"),
            op([](APIClient& c) { return c.agent().listAllAgentRuns(std::nullopt, std::nullopt); },
                [](const AgentRunListResponse& r) { return std::int64_t(r.runs.size()); }),
            "0" },
        { "getAgentRun", "GET", "/api/agents/a1/runs/run1", Content::json, std::nullopt, ok(kRun),
            op([](APIClient& c) { return c.agent().getAgentRun(QStringLiteral("a1"), QStringLiteral("run1")); },
                [](const AgentRun& r) { return r.status; }),
            "running" },
        { "listAgentRunSteps", "GET", "/api/agents/a1/runs/run1/steps", Content::json, std::nullopt,
            ok(R"({"steps":[]})"),
            op([](APIClient& c) { return c.agent().listAgentRunSteps(QStringLiteral("a1"), QStringLiteral("run1")); },
                [](const AgentStepListResponse& r) { return std::int64_t(r.steps.size()); }),
            "0" },
        { "cancelAgentRun", "POST", "/api/agents/a1/runs/run1/cancel", Content::json, "{}", ok(kRun),
            op(
                [](APIClient& c) {
                    // Leaving out the last argument still produces a "{}" body. cancelReminder
                    // further down sends no body at all, so the two cancel calls can't share one
                    // way of building the request.
                    return c.agent().cancelAgentRun(QStringLiteral("a1"), QStringLiteral("run1"), std::nullopt);
                },
                [](const AgentRun& r) { return r.agentId; }),
            "a1" },
        { "listAgentActions", "GET", "/api/agents/actions?status=pending", Content::json, std::nullopt,
            ok(R"({"actions":[]})"),
            op([](APIClient& c) { return c.agent().listAgentActions(QStringLiteral("pending"), std::nullopt); },
                [](const AgentActionListResponse& r) { return std::int64_t(r.actions.size()); }),
            "0" },
        { "listAgentRunActions", "GET", "/api/agents/a1/runs/run1/actions", Content::json, std::nullopt,
            ok(R"({"actions":[]})"),
            op([](APIClient& c) { return c.agent().listAgentRunActions(QStringLiteral("a1"), QStringLiteral("run1")); },
                [](const AgentActionListResponse& r) { return std::int64_t(r.actions.size()); }),
            "0" },
        { "resolveAgentAction", "POST", "/api/agents/a1/runs/run1/actions/x1/resolve", Content::json,
            R"({"decision":"always"})", ok(R"({"action_id":"x1","status":"approved","run_status":"running"})"),
            op(
                [](APIClient& c) {
                    // The decision is the only key in the body. The agent, run and action it
                    // applies to are named by the path.
                    ResolveAgentActionRequest decision;
                    // The enumerator always is sent as the string "always". The server's answer
                    // uses a different word, "approved", for the state of the action.
                    decision.decision = AgentActionDecision::always;
                    // The reply has two states, one for the action and one for the run. The reader
                    // takes run_status, so "running" is expected; reading status by mistake would
                    // give "approved".
                    return c.agent().resolveAgentAction(
                        QStringLiteral("a1"), QStringLiteral("run1"), QStringLiteral("x1"), decision);
                },
                [](const ResolveAgentActionResponse& r) { return r.runStatus; }),
            "running" },
        { "listReminders", "GET", "/api/reminders", Content::json, std::nullopt, ok(R"({"reminders":[]})"),
            op([](APIClient& c) { return c.agent().listReminders(std::nullopt, std::nullopt); },
                [](const ReminderListResponse& r) { return std::int64_t(r.reminders.size()); }),
            "0" },
        { "listReminders", "GET", "/api/reminders?status=&limit=-2", Content::json, std::nullopt,
            ok(R"({"reminders":[)" + kReminder + "]}"),
            op([](APIClient& c) { return c.agent().listReminders(QString(), -2); },
                [](const ReminderListResponse& r) { return r.reminders.at(0).text; }),
            "Call Ann" },
        { "createReminder", "POST", "/api/reminders", Content::json,
            R"({"text":"Call Ann","due_at":"2025-02-01T08:00:00Z"})", ok(kReminder),
            op(
                [](APIClient& c) {
                    // Unlike the dictation requests, this one carries a real point in time, so the
                    // row also covers how the client formats a Timestamp.
                    ReminderCreateRequest reminder;
                    reminder.text = "Call Ann";
                    // sys_days gives midnight UTC of the chosen day, and adding eight hours gives
                    // the T08:00:00Z in the body. The year has to be wrapped in std::chrono::year
                    // for the slashes to build a date: with bare integers, 2025 / 2 / 1 would be
                    // ordinary division and give 1012. The expected text has whole seconds and no
                    // fraction.
                    reminder.dueAt
                        = Timestamp(std::chrono::sys_days(std::chrono::year(2025) / 2 / 1) + std::chrono::hours(8));
                    // The reply is the shared kReminder, which cancelReminder and the second
                    // listReminders row use too, so its id is read here and its status and text
                    // are read there.
                    return c.agent().createReminder(reminder);
                },
                [](const Reminder& r) { return r.id; }),
            "rm1" },
        { "cancelReminder", "POST", "/api/reminders/rm1/cancel", Content::json, std::nullopt, ok(kReminder),
            op([](APIClient& c) { return c.agent().cancelReminder(QStringLiteral("rm1")); },
                [](const Reminder& r) { return r.status; }),
            "cancelled" },
        { "createComparison", "POST", "/api/comparisons", Content::json, R"({"item_ids":["i1","i2"]})", ok(kComparison),
            op(
                [](APIClient& c) {
                    // The braced list becomes the item_ids array in the order given, i1 before i2.
                    // The two nullopts add no keys. Since the reply is the fixed kComparison, the
                    // row checks its id and leaves the status to getComparison.
                    return c.inbox().createComparison(
                        { QStringLiteral("i1"), QStringLiteral("i2") }, std::nullopt, std::nullopt);
                },
                [](const ComparisonSet& r) { return r.id; }),
            "cmp1" },
        { "listComparisons", "GET", "/api/comparisons?limit=20&offset=0", Content::json, std::nullopt,
            ok(R"([{"id":"cmp1","item_count":2,"status":"ready","created_at":"2025"}])"),
            op([](APIClient& c) { return c.inbox().listComparisons(20, 0); },
                [](const std::vector<ComparisonListEntry>& r) { return r.at(0).itemCount; }),
            "2" },
        { "getComparison", "GET", "/api/comparisons/cmp1", Content::json, std::nullopt, ok(kComparison),
            op([](APIClient& c) { return c.inbox().getComparison(QStringLiteral("cmp1")); },
                [](const ComparisonSet& r) { return r.status; }),
            "ready" },
        { "deleteComparison", "DELETE", "/api/comparisons/cmp1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.inbox().deleteComparison(QStringLiteral("cmp1")); }), "" },
        { "listActionItems", "GET", "/api/action-items", Content::json, std::nullopt, ok("[" + kActionItem + "]"),
            op([](APIClient& c) { return c.inbox().listActionItems(std::nullopt, std::nullopt); },
                [](const std::vector<ActionItem>& r) { return r.at(0).task; }),
            "Send notes" },
        { "listActionItems", "GET", "/api/action-items?priority=high", Content::json, std::nullopt, ok("[]"),
            op([](APIClient& c) { return c.inbox().listActionItems(std::nullopt, ActionItemPriority::high); },
                [](const std::vector<ActionItem>& r) { return std::int64_t(r.size()); }),
            "0" },
        { "listActionItems", "GET", "/api/action-items?status=in_progress&priority=low", Content::json, std::nullopt,
            ok("[]"),
            op(
                [](APIClient& c) {
                    // Both filters are set, and status comes before priority in the query. The
                    // enumerator inProgress is spelled in_progress on the wire, so its C++ name
                    // can't be used as it stands. In the row above, only the priority is given and
                    // directly follows the "?", which means the separator depends on what was
                    // written before, not on the parameter.
                    return c.inbox().listActionItems(ActionItemStatus::inProgress, ActionItemPriority::low);
                },
                [](const std::vector<ActionItem>& r) { return std::int64_t(r.size()); }),
            "0" },
        { "updateActionItem", "PATCH", "/api/action-items/ai1", Content::json, R"({"status":"in_progress"})",
            ok(kActionItem),
            op(
                [](APIClient& c) {
                    // The same enumerator goes into a JSON body here and must have the same
                    // in_progress spelling as in the query string. The reply is the fixed
                    // kActionItem, so the id is read and not the new status.
                    return c.inbox().updateActionItem(QStringLiteral("ai1"), ActionItemStatus::inProgress);
                },
                [](const ActionItem& r) { return r.id; }),
            "ai1" },
        { "deleteActionItem", "DELETE", "/api/action-items/ai1", Content::json, std::nullopt, notJson(),
            op([](APIClient& c) { return c.inbox().deleteActionItem(QStringLiteral("ai1")); }), "" },
        { "listEntities", "GET", "/api/entities", Content::json, std::nullopt,
            ok(R"([{"id":"e1","type":"person","name":"Ann"}])"),
            op([](APIClient& c) { return c.brain().listEntities(std::nullopt); },
                [](const std::vector<Entity>& r) { return r.at(0).name; }),
            "Ann" },
        { "listEntities", "GET", "/api/entities?type=organization", Content::json, std::nullopt, ok("[]"),
            op([](APIClient& c) { return c.brain().listEntities(EntityType::organization); },
                [](const std::vector<Entity>& r) { return std::int64_t(r.size()); }),
            "0" },
        { "getEntity", "GET", "/api/entities/e1", Content::json, std::nullopt,
            ok(R"({"id":"e1","type":"person","name":"Ann","relations":[{"id":"rel1","target_id":"e2",)"
               R"("target_name":"Acme","target_type":"organization"}]})"),
            op([](APIClient& c) { return c.brain().getEntity(QStringLiteral("e1")); },
                [](const EntityDetail& r) { return r.relations.at(0).targetName; }),
            "Acme" },
    };
}

} // namespace vell::test::endpoint_rows
