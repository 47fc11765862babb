// The route test's calls for folders, recordings, people, search, the inbox, comparisons and action items.
#include "ServiceRouteCalls.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QUrlQuery>

namespace vell::test::service_routes {

std::vector<Call> libraryCalls()
{
    return {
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
    };
}

} // namespace vell::test::service_routes
