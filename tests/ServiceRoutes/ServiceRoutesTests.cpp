// Every operation of the application's client, called through the real client
// against the development service, so that every screen and every sync can be
// tried through scripts/run. The operations are found in the client's own
// sources: one that reaches the network and has no call here fails the test.
#include "Client/APIClient.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrlQuery>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace vell;
using vell::test::DevService;

namespace {

template <class T> T run(QCoro::Task<T> task)
{
    return vell::test::awaitTask(std::move(task), 10000);
}

template <class T> std::vector<T> drain(AsyncStream<T> stream)
{
    auto all = [](AsyncStream<T> source) -> QCoro::Task<std::vector<T>> {
        std::vector<T> events;
        while (auto value = co_await source.next())
            events.push_back(std::move(*value));
        co_return events;
    };
    return run(all(std::move(stream)));
}

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// What earlier calls handed back, for the calls that need an id.
struct Ids {
    QString recording;
    QString newRecording;
    QString folder;
    QString chat;
    QString person;
    QString otherPerson;
    QString item;
    QString otherItem;
    QString space;
    QString pack;
    QString entity;
    QString proposal;
    QString connection;
    QString agent;
    QString run;
    QString action;
    QString reminder;
    QString comparison;
    QString actionItem;
    QString device;
    QString telegramCode;
    Uuid entry {};
    Uuid word {};
    QString audioFile;
};

struct Call {
    const char* operation; // the client's operation, as it is named there
    std::function<void(APIClient&, Ids&, DevService&)> call;
};

// In an order that lets each call use what an earlier one made.
std::vector<Call> calls()
{
    return {
        // Sign-in and the account (the account's deletion comes last).
        { "login",
            [](APIClient& c, Ids&, DevService& s) {
                const auto account = s.seededAccount();
                const AuthResponse tokens = run(c.login(account.email, account.password, QStringLiteral("en")));
                c.setAccessToken(q(tokens.accessToken));
                c.setRefreshToken(tokens.refreshToken ? std::optional<QString>(q(*tokens.refreshToken)) : std::nullopt);
            } },
        { "getCurrentUser",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.getCurrentUser()).email.empty()); } },
        { "requestMagicLink",
            [](APIClient& c, Ids&, DevService&) {
                run(c.requestMagicLink(QStringLiteral("dev@velldesk.test"), QStringLiteral("linux"), std::nullopt,
                    std::nullopt, std::nullopt, std::nullopt, std::nullopt));
            } },
        { "verifyMagicLink",
            [](APIClient& c, Ids&, DevService& s) {
                const auto link = s.lastSignInLink();
                ASSERT_TRUE(link);
                run(c.verifyMagicLink(QUrlQuery(*link).queryItemValue(QStringLiteral("token"))));
            } },
        { "requestPasswordReset",
            [](APIClient& c, Ids&, DevService&) {
                run(c.requestPasswordReset(QStringLiteral("dev@velldesk.test"), QStringLiteral("ru")));
            } },
        { "changePassword",
            [](APIClient& c, Ids&, DevService& s) {
                const auto account = s.seededAccount();
                run(c.changePassword(account.password, account.password));
            } },

        // Settings, identity and voice sharing.
        { "getSettings", [](APIClient& c, Ids&, DevService&) { run(c.getSettings()); } },
        { "getTranscriptionOptions",
            [](APIClient& c, Ids&, DevService&) {
                EXPECT_FALSE(run(c.getTranscriptionOptions()).dictationLiveSTT.empty());
            } },
        { "updateSettings",
            [](APIClient& c, Ids&, DevService&) {
                UpdateSettingsRequest update;
                update.summaryStyle = "short";
                EXPECT_EQ(run(c.updateSettings(update)).summaryStyle, "short");
            } },
        { "getIdentity", [](APIClient& c, Ids&, DevService&) { run(c.getIdentity()); } },
        { "updateIdentity",
            [](APIClient& c, Ids&, DevService&) {
                run(c.updateIdentity(QStringLiteral("Dev"), QStringLiteral("User")));
            } },
        { "getVoiceSharing", [](APIClient& c, Ids&, DevService&) { run(c.getVoiceSharing()); } },
        { "enableVoiceSharing",
            [](APIClient& c, Ids&, DevService&) { EXPECT_TRUE(run(c.enableVoiceSharing()).enabled); } },
        { "disableVoiceSharing",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.disableVoiceSharing()).enabled); } },
        { "enrollVoice",
            [](APIClient& c, Ids& ids, DevService&) {
                QFile file(ids.audioFile);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                run(c.enrollVoice(file.readAll(), QStringLiteral("voice.wav"), QStringLiteral("audio/wav")));
            } },

        // Folders and recordings.
        { "createFolder",
            [](APIClient& c, Ids& ids, DevService&) {
                ids.folder = q(run(c.createFolder(QStringLiteral("Calls"))).id);
            } },
        { "listFolders", [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.listFolders()).empty()); } },
        { "updateFolder",
            [](APIClient& c, Ids& ids, DevService&) { run(c.updateFolder(ids.folder, QStringLiteral("Team"))); } },
        { "listRecordings",
            [](APIClient& c, Ids& ids, DevService&) {
                const auto recordings = run(c.listRecordings(0, 50, std::nullopt, std::nullopt, false));
                ASSERT_FALSE(recordings.empty());
                ids.recording = q(recordings.front().id);
            } },
        { "getRecording", [](APIClient& c, Ids& ids, DevService&) { run(c.getRecording(ids.recording)); } },
        { "updateRecording",
            [](APIClient& c, Ids& ids, DevService&) {
                run(c.updateRecording(ids.recording, QStringLiteral("Weekly planning"), std::nullopt));
            } },
        { "moveRecording",
            [](APIClient& c, Ids& ids, DevService&) { run(c.moveRecording(ids.recording, ids.folder)); } },
        { "starRecording", [](APIClient& c, Ids& ids, DevService&) { run(c.starRecording(ids.recording)); } },
        { "listStarredRecordings",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.listStarredRecordings()).empty()); } },
        { "unstarRecording", [](APIClient& c, Ids& ids, DevService&) { run(c.unstarRecording(ids.recording)); } },
        { "shareRecording", [](APIClient& c, Ids& ids, DevService&) { run(c.shareRecording(ids.recording)); } },
        { "getTranscript",
            [](APIClient& c, Ids& ids, DevService&) { EXPECT_FALSE(run(c.getTranscript(ids.recording)).empty()); } },
        { "getSummary", [](APIClient& c, Ids& ids, DevService&) { run(c.getSummary(ids.recording)); } },
        { "generateSummary", [](APIClient& c, Ids& ids, DevService&) { run(c.generateSummary(ids.recording)); } },
        { "startSummaryGeneration",
            [](APIClient& c, Ids& ids, DevService&) { run(c.startSummaryGeneration(ids.recording)); } },
        { "getSummaryGeneration",
            [](APIClient& c, Ids& ids, DevService&) { run(c.getSummaryGeneration(ids.recording)); } },
        { "generateSummaryAudio",
            [](APIClient& c, Ids& ids, DevService&) { run(c.generateSummaryAudio(ids.recording)); } },
        { "getSummaryAudio", [](APIClient& c, Ids& ids, DevService&) { run(c.getSummaryAudio(ids.recording)); } },
        { "downloadSummaryAudio",
            [](APIClient& c, Ids& ids, DevService&) {
                // The audio is made in a few polls, as the screen polls.
                for (int i = 0; i < 10 && run(c.getSummaryAudio(ids.recording)).status != "succeeded"; ++i)
                    ;
                EXPECT_FALSE(run(c.downloadSummaryAudio(ids.recording)).isEmpty());
            } },
        { "exportRecording",
            [](APIClient& c, Ids& ids, DevService&) {
                EXPECT_FALSE(
                    run(c.exportRecording(ids.recording, QStringLiteral("markdown"), QStringLiteral("en"))).isEmpty());
            } },
        { "createRecording",
            [](APIClient& c, Ids& ids, DevService&) {
                ids.newRecording = q(run(
                    c.createRecording(QStringLiteral("Note"), RecordingType::note, QStringLiteral("en"), std::nullopt))
                                         .id);
            } },
        { "saveTranscript",
            [](APIClient& c, Ids& ids, DevService&) {
                LiveTranscriptSegment segment;
                segment.text = "Hello there.";
                segment.isFinal = true;
                segment.endMs = 1200;
                run(c.saveTranscript(ids.newRecording, { segment }, 2));
            } },
        { "uploadRecordingAudio",
            [](APIClient& c, Ids& ids, DevService&) {
                run(c.uploadRecordingAudio(ids.newRecording, ids.audioFile, 2));
            } },
        { "createTranscriptionSession",
            [](APIClient& c, Ids&, DevService&) {
                run(c.createTranscriptionSession(QStringLiteral("en"), 1, RealtimeTranscriptionPurpose::recording));
            } },
        { "createVoiceSession",
            [](APIClient& c, Ids&, DevService&) {
                run(c.createVoiceSession(
                    RealtimeVoiceMode::recording, std::nullopt, false, std::nullopt, std::nullopt));
            } },

        // People and speakers.
        { "createPerson",
            [](APIClient& c, Ids& ids, DevService&) {
                ids.person = q(run(c.createPerson(QStringLiteral("Ann Lee"), std::nullopt)).id);
                ids.otherPerson = q(run(c.createPerson(QStringLiteral("Ann"), QStringLiteral("#3366ff"))).id);
            } },
        { "listPeople", [](APIClient& c, Ids&, DevService&) { EXPECT_GE(run(c.listPeople()).size(), 2U); } },
        { "updatePerson",
            [](APIClient& c, Ids& ids, DevService&) {
                run(c.updatePerson(ids.person, QStringLiteral("Ann Lee-Smith"), std::nullopt));
            } },
        { "assignSpeaker",
            [](APIClient& c, Ids& ids, DevService&) {
                const RecordingDetail detail
                    = run(c.assignSpeaker(ids.recording, QStringLiteral("Speaker 1"), ids.person, std::nullopt));
                EXPECT_TRUE(std::any_of(detail.segments.begin(), detail.segments.end(),
                    [&](const Segment& s) { return s.personId == ids.person.toStdString(); }));
            } },
        { "rematchSpeakers", [](APIClient& c, Ids& ids, DevService&) { run(c.rematchSpeakers(ids.recording)); } },
        { "mergePerson", [](APIClient& c, Ids& ids, DevService&) { run(c.mergePerson(ids.otherPerson, ids.person)); } },
        { "deletePerson", [](APIClient& c, Ids& ids, DevService&) { run(c.deletePerson(ids.person)); } },

        // Search.
        { "search", [](APIClient& c, Ids&, DevService&) { run(c.search(QStringLiteral("planning"), 20, 0)); } },
        { "semanticSearch",
            [](APIClient& c, Ids&, DevService&) { run(c.semanticSearch(QStringLiteral("planning"), 10, 0.35)); } },
        { "fullTextSearch",
            [](APIClient& c, Ids&, DevService&) { run(c.fullTextSearch(QStringLiteral("planning"), 10, 0)); } },
        { "searchAll", [](APIClient& c, Ids&, DevService&) { run(c.searchAll(QStringLiteral("planning"), 20)); } },

        // Inbox and items.
        { "createItem",
            [](APIClient& c, Ids& ids, DevService&) {
                ids.item = q(run(c.createItem(QStringLiteral("paste"), QStringLiteral("note"), QStringLiteral("Plan"),
                                     QStringLiteral("Ship on Friday."), std::nullopt, std::nullopt))
                                 .id);
                ids.otherItem
                    = q(run(c.createItem(QStringLiteral("paste"), QStringLiteral("note"), QStringLiteral("Plan B"),
                                QStringLiteral("Ship on Monday."), std::nullopt, std::nullopt))
                            .id);
            } },
        { "listInbox",
            [](APIClient& c, Ids&, DevService&) {
                run(c.listInbox(std::nullopt, std::nullopt, std::nullopt, 50, std::nullopt));
            } },
        { "listItems",
            [](APIClient& c, Ids&, DevService&) {
                run(c.listItems(std::nullopt, std::nullopt, std::nullopt, 25, 0));
            } },
        { "getItem", [](APIClient& c, Ids& ids, DevService&) { run(c.getItem(ids.item)); } },
        { "generateItemSummaryAudio",
            [](APIClient& c, Ids& ids, DevService&) { run(c.generateItemSummaryAudio(ids.item)); } },
        { "getItemSummaryAudio", [](APIClient& c, Ids& ids, DevService&) { run(c.getItemSummaryAudio(ids.item)); } },
        { "downloadItemSummaryAudio",
            [](APIClient& c, Ids& ids, DevService&) {
                for (int i = 0; i < 10 && run(c.getItemSummaryAudio(ids.item)).status != "succeeded"; ++i)
                    ;
                EXPECT_FALSE(run(c.downloadItemSummaryAudio(ids.item)).isEmpty());
            } },
        { "uploadItem", [](APIClient& c, Ids& ids, DevService&) { run(c.uploadItem(ids.audioFile)); } },

        // Comparisons and action items.
        { "createComparison",
            [](APIClient& c, Ids& ids, DevService&) {
                const ComparisonSet set
                    = run(c.createComparison({ ids.item, ids.otherItem }, QStringLiteral("Plans"), std::nullopt));
                ASSERT_TRUE(set.rows);
                EXPECT_EQ(set.rows->size(), 2U);
                ids.comparison = q(set.id);
            } },
        { "listComparisons",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.listComparisons(20, 0)).empty()); } },
        { "getComparison", [](APIClient& c, Ids& ids, DevService&) { run(c.getComparison(ids.comparison)); } },
        { "deleteComparison", [](APIClient& c, Ids& ids, DevService&) { run(c.deleteComparison(ids.comparison)); } },
        { "listActionItems",
            [](APIClient& c, Ids& ids, DevService&) {
                const auto items = run(c.listActionItems(std::nullopt, std::nullopt));
                ASSERT_FALSE(items.empty());
                ids.actionItem = q(items.front().id);
            } },
        { "updateActionItem",
            [](APIClient& c, Ids& ids, DevService&) {
                EXPECT_EQ(run(c.updateActionItem(ids.actionItem, ActionItemStatus::completed)).status,
                    ActionItemStatus::completed);
            } },
        { "deleteActionItem", [](APIClient& c, Ids& ids, DevService&) { run(c.deleteActionItem(ids.actionItem)); } },
        { "deleteItem", [](APIClient& c, Ids& ids, DevService&) { run(c.deleteItem(ids.otherItem)); } },

        // The Brain.
        { "getBrain", [](APIClient& c, Ids&, DevService&) { run(c.getBrain()); } },
        { "getBrainGraph", [](APIClient& c, Ids&, DevService&) { run(c.getBrainGraph(std::nullopt, true, 200)); } },
        { "listEntities",
            [](APIClient& c, Ids& ids, DevService&) {
                const auto entities = run(c.listEntities(std::nullopt));
                ASSERT_FALSE(entities.empty());
                ids.entity = q(entities.front().id);
            } },
        { "getEntity", [](APIClient& c, Ids& ids, DevService&) { run(c.getEntity(ids.entity)); } },
        { "getEntityPage", [](APIClient& c, Ids& ids, DevService&) { run(c.getEntityPage(ids.entity)); } },
        { "listBrainSpaces",
            [](APIClient& c, Ids& ids, DevService&) {
                const auto spaces = run(c.listBrainSpaces()).spaces;
                ASSERT_FALSE(spaces.empty());
                ids.space = q(spaces.front().id);
            } },
        { "createBrainSpace",
            [](APIClient& c, Ids&, DevService&) {
                BrainSpaceCreateRequest space;
                space.name = "Research";
                run(c.createBrainSpace(space));
            } },
        { "addBrainSpaceMember",
            [](APIClient& c, Ids& ids, DevService&) {
                run(c.addBrainSpaceMember(ids.space, QStringLiteral("ann@velldesk.test"), QStringLiteral("editor")));
            } },
        { "getBrainSpaceHome", [](APIClient& c, Ids& ids, DevService&) { run(c.getBrainSpaceHome(ids.space)); } },
        { "listBrainSpacePages", [](APIClient& c, Ids& ids, DevService&) { run(c.listBrainSpacePages(ids.space)); } },
        { "createBrainSpacePage",
            [](APIClient& c, Ids& ids, DevService&) {
                BrainSpacePageCreateRequest page;
                page.title = "Launch plan";
                run(c.createBrainSpacePage(ids.space, page));
            } },
        { "listBrainReviewPacks",
            [](APIClient& c, Ids& ids, DevService&) {
                const auto packs = run(c.listBrainReviewPacks(ids.space, QStringLiteral("pending"))).reviewPacks;
                ASSERT_GE(packs.size(), 2U);
                ids.pack = q(packs.front().id);
            } },
        { "acceptBrainReviewPack",
            [](APIClient& c, Ids& ids, DevService&) { run(c.acceptBrainReviewPack(ids.space, ids.pack)); } },
        { "rejectBrainReviewPack",
            [](APIClient& c, Ids& ids, DevService&) {
                const auto packs = run(c.listBrainReviewPacks(ids.space, QStringLiteral("pending"))).reviewPacks;
                ASSERT_FALSE(packs.empty());
                run(c.rejectBrainReviewPack(ids.space, q(packs.front().id), QStringLiteral("Not now")));
            } },
        { "matchBrainSpace",
            [](APIClient& c, Ids& ids, DevService&) {
                BrainSpaceMatchRequest match;
                match.otherSpaceId = ids.space.toStdString();
                run(c.matchBrainSpace(ids.space, match));
            } },
        { "getBrainSpaceContext",
            [](APIClient& c, Ids& ids, DevService&) {
                BrainSpaceContextRequest context;
                context.task = "Brief me";
                run(c.getBrainSpaceContext(ids.space, context));
            } },
        { "exportBrainSpace",
            [](APIClient& c, Ids& ids, DevService&) {
                run(c.exportBrainSpace(ids.space, QStringLiteral("default")));
            } },

        // Memory proposals.
        { "listMemoryProposals",
            [](APIClient& c, Ids& ids, DevService&) {
                const auto proposals = run(c.listMemoryProposals(QStringLiteral("pending"), 50)).proposals;
                ASSERT_GE(proposals.size(), 2U);
                ids.proposal = q(proposals.front().id);
            } },
        { "acceptMemoryProposal",
            [](APIClient& c, Ids& ids, DevService&) { run(c.acceptMemoryProposal(ids.proposal)); } },
        { "rejectMemoryProposal",
            [](APIClient& c, Ids&, DevService&) {
                const auto proposals = run(c.listMemoryProposals(QStringLiteral("pending"), 50)).proposals;
                ASSERT_FALSE(proposals.empty());
                run(c.rejectMemoryProposal(q(proposals.front().id), std::nullopt));
            } },

        // The assistant chat and its streams.
        { "createCompanionChat",
            [](APIClient& c, Ids& ids, DevService&) { ids.chat = q(run(c.createCompanionChat(std::nullopt)).id); } },
        { "listCompanionChats", [](APIClient& c, Ids&, DevService&) { run(c.listCompanionChats(20, std::nullopt)); } },
        { "sendCompanionMessage",
            [](APIClient& c, Ids& ids, DevService&) {
                const auto events = drain(run(c.sendCompanionMessage(ids.chat, QStringLiteral("What is planned?"),
                    ids.recording, std::nullopt, {}, QDateTime::currentDateTimeUtc(), QTimeZone::utc())));
                ASSERT_FALSE(events.empty());
                EXPECT_TRUE(events.back().as<CompanionStreamEvent::Done>());
            } },
        { "getCompanionChat",
            [](APIClient& c, Ids& ids, DevService&) {
                EXPECT_FALSE(run(c.getCompanionChat(ids.chat, 50, std::nullopt)).messages.empty());
            } },
        { "updateCompanionChat",
            [](APIClient& c, Ids& ids, DevService&) {
                run(c.updateCompanionChat(ids.chat, QStringLiteral("Plans"), std::nullopt, true, std::nullopt));
            } },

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

// The client's operations that reach the network: each definition of an
// APIClient member in the client's sources that names an HTTP method.
std::set<std::string> networkOperations()
{
    std::set<std::string> names;
    const QString root = QStringLiteral(VELLDESK_SOURCE_DIR "/VellDeskKit/Client");
    const QRegularExpression definition(
        QStringLiteral(R"(^[^\n;]*?\bAPIClient::(\w+)\()"), QRegularExpression::MultilineOption);
    QDirIterator files(root, { QStringLiteral("*.cpp") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        std::vector<QRegularExpressionMatch> found;
        for (auto it = definition.globalMatch(source); it.hasNext();)
            found.push_back(it.next());
        for (std::size_t i = 0; i < found.size(); ++i) {
            const qsizetype end = i + 1 < found.size() ? found[i + 1].capturedStart() : source.size();
            const QStringView body = QStringView(source).mid(found[i].capturedEnd(), end - found[i].capturedEnd());
            if (body.contains(QLatin1String("HTTPMethod::")))
                names.insert(found[i].captured(1).toStdString());
        }
    }
    return names;
}

} // namespace

TEST(ServiceRoutes, TheClientsOperationsAreFoundInItsSources)
{
    const auto names = networkOperations();
    // A few that must be there, so that a scan that finds nothing cannot pass.
    for (const char* known : { "listRecordings", "createAgent", "streamDictationCleanup", "uploadItem", "login" })
        EXPECT_TRUE(names.count(known)) << known;
    EXPECT_GT(names.size(), 100U);
}

TEST(ServiceRoutes, TheDevelopmentServiceAnswersEveryOperationOfTheClient)
{
    const std::vector<Call> all = calls();
    std::set<std::string> called;
    for (const Call& call : all)
        called.insert(call.operation);
    for (const std::string& name : networkOperations())
        EXPECT_TRUE(called.count(name)) << "the client's " << name << " has no call here";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DevService service;
    APIClient client(service.baseUrl());
    Ids ids;
    ids.entry = *Uuid::parse("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    ids.word = *Uuid::parse("0b5c1a2e-3d4f-4a6b-9c8d-7e6f5a4b3c2d");
    ids.audioFile = dir.filePath(QStringLiteral("voice.wav"));
    QFile audio(ids.audioFile);
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write(QByteArray("RIFF") + QByteArray(4096, '\1'));
    audio.close();

    for (const Call& call : all) {
        SCOPED_TRACE(call.operation);
        try {
            call.call(client, ids, service);
        } catch (const std::exception& error) {
            ADD_FAILURE() << call.operation << " failed: " << error.what();
        }
    }
}
