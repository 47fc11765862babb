// The route test's calls for folders, recordings, people, search, the inbox, comparisons and action items.
#include "Client/AssistantClient.h"
#include "Client/InboxClient.h"
#include "Client/RecordingsClient.h"
#include "ServiceRouteCalls.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QUrlQuery>

namespace vell::test::service_routes {

// Builds this group's entries for the route test, which joins them with the other groups and runs
// them in list order against one client, one service and one Ids. An entry that makes a folder,
// person, item or recording stores its id in Ids for the entries after it, so moving an entry
// above the one that fills its id makes it send an empty one.
std::vector<Call> libraryCalls()
{
    // The first string of an entry must be spelled exactly as the client's method, because the
    // test compares these strings with the method names it finds in the client's sources. The
    // outer lambdas capture nothing; what one call leaves for another passes through Ids.
    return {
        // Folders and recordings.
        { "createFolder",
            [](APIClient& c, Ids& ids, DevService&) {
                // updateFolder and moveRecording below send this id. Creating the folder first
                // also gives listFolders something to find.
                ids.folder = q(run(c.recordings().createFolder(QStringLiteral("Calls"))).id);
            } },
        { "listFolders",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.recordings().listFolders()).empty()); } },
        { "updateFolder",
            [](APIClient& c, Ids& ids, DevService&) {
                run(c.recordings().updateFolder(ids.folder, QStringLiteral("Team")));
            } },
        { "listRecordings",
            [](APIClient& c, Ids& ids, DevService&) {
                // This list makes its own recording only further down, in createRecording, so the
                // service must already hold at least one when this entry runs.
                const auto recordings = run(c.recordings().listRecordings(0, 50, std::nullopt, std::nullopt, false));
                // The assertion keeps front() from being called on an empty list, which would be
                // undefined. It leaves just this lambda, so the later entries still run, then with
                // whatever ids.recording held before.
                ASSERT_FALSE(recordings.empty());
                // The first recording listed is the one that the rename, move, star, transcript,
                // summary, export and speaker entries work on.
                ids.recording = q(recordings.front().id);
            } },
        { "getRecording",
            [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().getRecording(ids.recording)); } },
        { "updateRecording",
            [](APIClient& c, Ids& ids, DevService&) {
                run(c.recordings().updateRecording(ids.recording, QStringLiteral("Weekly planning"), std::nullopt));
            } },
        { "moveRecording",
            [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().moveRecording(ids.recording, ids.folder)); } },
        { "starRecording",
            [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().starRecording(ids.recording)); } },
        { "listStarredRecordings",
            [](APIClient& c, Ids&, DevService&) {
                // Must stay between starRecording and unstarRecording: the star set one entry
                // earlier is what lets the list be expected not to be empty.
                EXPECT_FALSE(run(c.recordings().listStarredRecordings()).empty());
            } },
        { "unstarRecording",
            [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().unstarRecording(ids.recording)); } },
        { "shareRecording",
            [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().shareRecording(ids.recording)); } },
        { "getTranscript",
            [](APIClient& c, Ids& ids, DevService&) {
                EXPECT_FALSE(run(c.recordings().getTranscript(ids.recording)).empty());
            } },
        { "getSummary", [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().getSummary(ids.recording)); } },
        { "generateSummary",
            [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().generateSummary(ids.recording)); } },
        { "startSummaryGeneration",
            [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().startSummaryGeneration(ids.recording)); } },
        { "getSummaryGeneration",
            [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().getSummaryGeneration(ids.recording)); } },
        { "generateSummaryAudio",
            [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().generateSummaryAudio(ids.recording)); } },
        { "getSummaryAudio",
            [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().getSummaryAudio(ids.recording)); } },
        { "downloadSummaryAudio",
            [](APIClient& c, Ids& ids, DevService&) {
                // The audio is made in a few polls, as the screen polls.
                for (int i = 0; i < 10 && run(c.recordings().getSummaryAudio(ids.recording)).status != "succeeded"; ++i)
                    ;
                // The loop above asks at most ten times, with no pause, and stops at the first
                // "succeeded". If the tenth answer is still another status, the download is tried
                // all the same, and an exception or empty data then fails the entry.
                EXPECT_FALSE(run(c.recordings().downloadSummaryAudio(ids.recording)).isEmpty());
            } },
        { "exportRecording",
            [](APIClient& c, Ids& ids, DevService&) {
                EXPECT_FALSE(
                    run(c.recordings().exportRecording(ids.recording, QStringLiteral("markdown"), QStringLiteral("en")))
                        .isEmpty());
            } },
        { "createRecording",
            [](APIClient& c, Ids& ids, DevService&) {
                // Kept apart from ids.recording, so that the transcript and audio sent below go to
                // this new note and the listed recording keeps the transcript and summary that the
                // other entries read.
                ids.newRecording = q(run(c.recordings().createRecording(QStringLiteral("Note"), RecordingType::note,
                                             QStringLiteral("en"), std::nullopt))
                                         .id);
            } },
        { "saveTranscript",
            [](APIClient& c, Ids& ids, DevService&) {
                // One final segment ending at 1200 ms, or 1.2 seconds, is enough for a save. The
                // fields not set here keep the defaults of LiveTranscriptSegment.
                LiveTranscriptSegment segment;
                segment.text = "Hello there.";
                segment.isFinal = true;
                segment.endMs = 1200;
                run(c.recordings().saveTranscript(ids.newRecording, { segment }, 2));
            } },
        { "uploadRecordingAudio",
            [](APIClient& c, Ids& ids, DevService&) {
                // The test writes this file before it runs any entry: "RIFF" and 4096 filler
                // bytes, 4100 in all. It is closed by then, so the upload reads the whole of it.
                // uploadItem sends the same file.
                run(c.recordings().uploadRecordingAudio(ids.newRecording, ids.audioFile, 2));
            } },
        { "createTranscriptionSession",
            [](APIClient& c, Ids&, DevService&) {
                run(c.recordings().createTranscriptionSession(
                    QStringLiteral("en"), 1, RealtimeTranscriptionPurpose::recording));
            } },
        { "createVoiceSession",
            [](APIClient& c, Ids&, DevService&) {
                run(c.assistant().createVoiceSession(
                    RealtimeVoiceMode::recording, std::nullopt, false, std::nullopt, std::nullopt));
            } },

        // People and speakers.
        { "createPerson",
            [](APIClient& c, Ids& ids, DevService&) {
                // Two people are needed: listPeople expects at least two, and mergePerson takes
                // both ids. The first is made without the optional second argument and the other
                // with it, so both forms of the request are tried.
                ids.person = q(run(c.recordings().createPerson(QStringLiteral("Ann Lee"), std::nullopt)).id);
                ids.otherPerson
                    = q(run(c.recordings().createPerson(QStringLiteral("Ann"), QStringLiteral("#3366ff"))).id);
            } },
        { "listPeople",
            [](APIClient& c, Ids&, DevService&) { EXPECT_GE(run(c.recordings().listPeople()).size(), 2U); } },
        { "updatePerson",
            [](APIClient& c, Ids& ids, DevService&) {
                run(c.recordings().updatePerson(ids.person, QStringLiteral("Ann Lee-Smith"), std::nullopt));
            } },
        { "assignSpeaker",
            [](APIClient& c, Ids& ids, DevService&) {
                // The person must exist by now, so this comes after createPerson and before
                // deletePerson. The label has to be one that the recording's transcript uses, or
                // no segment can take the person's id.
                const RecordingDetail detail = run(
                    c.recordings().assignSpeaker(ids.recording, QStringLiteral("Speaker 1"), ids.person, std::nullopt));
                // One segment with the person's id is enough. A reply without segments fails too,
                // since any_of is false for an empty range.
                EXPECT_TRUE(std::any_of(detail.segments.begin(), detail.segments.end(),
                    [&](const Segment& s) { return s.personId == ids.person.toStdString(); }));
            } },
        { "rematchSpeakers",
            [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().rematchSpeakers(ids.recording)); } },
        { "mergePerson",
            [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().mergePerson(ids.otherPerson, ids.person)); } },
        { "deletePerson", [](APIClient& c, Ids& ids, DevService&) { run(c.recordings().deletePerson(ids.person)); } },

        // Search.
        { "search",
            [](APIClient& c, Ids&, DevService&) { run(c.recordings().search(QStringLiteral("planning"), 20, 0)); } },
        { "semanticSearch",
            [](APIClient& c, Ids&, DevService&) {
                // Like the other searches here, this checks that the request is answered and read
                // without an exception. The number of hits is not looked at, so an empty result
                // passes.
                run(c.recordings().semanticSearch(QStringLiteral("planning"), 10, 0.35));
            } },
        { "fullTextSearch",
            [](APIClient& c, Ids&, DevService&) {
                run(c.recordings().fullTextSearch(QStringLiteral("planning"), 10, 0));
            } },
        { "searchAll",
            [](APIClient& c, Ids&, DevService&) { run(c.recordings().searchAll(QStringLiteral("planning"), 20)); } },

        // Inbox and items.
        { "createItem",
            [](APIClient& c, Ids& ids, DevService&) {
                // Two items are made because createComparison takes both ids. The last entry
                // deletes just the second, so ids.item is still there when this list ends.
                ids.item
                    = q(run(c.inbox().createItem(QStringLiteral("paste"), QStringLiteral("note"),
                                QStringLiteral("Plan"), QStringLiteral("Ship on Friday."), std::nullopt, std::nullopt))
                            .id);
                ids.otherItem = q(
                    run(c.inbox().createItem(QStringLiteral("paste"), QStringLiteral("note"), QStringLiteral("Plan B"),
                            QStringLiteral("Ship on Monday."), std::nullopt, std::nullopt))
                        .id);
            } },
        { "listInbox",
            [](APIClient& c, Ids&, DevService&) {
                run(c.inbox().listInbox(std::nullopt, std::nullopt, std::nullopt, 50, std::nullopt));
            } },
        { "listItems",
            [](APIClient& c, Ids&, DevService&) {
                run(c.inbox().listItems(std::nullopt, std::nullopt, std::nullopt, 25, 0));
            } },
        { "getItem", [](APIClient& c, Ids& ids, DevService&) { run(c.inbox().getItem(ids.item)); } },
        { "generateItemSummaryAudio",
            [](APIClient& c, Ids& ids, DevService&) { run(c.inbox().generateItemSummaryAudio(ids.item)); } },
        { "getItemSummaryAudio",
            [](APIClient& c, Ids& ids, DevService&) { run(c.inbox().getItemSummaryAudio(ids.item)); } },
        { "downloadItemSummaryAudio",
            [](APIClient& c, Ids& ids, DevService&) {
                // The count is tested before the request, so at most ten polls go out, and the
                // first "succeeded" ends them. The audio must have been asked for by
                // generateItemSummaryAudio above.
                for (int i = 0; i < 10 && run(c.inbox().getItemSummaryAudio(ids.item)).status != "succeeded"; ++i)
                    ;
                EXPECT_FALSE(run(c.inbox().downloadItemSummaryAudio(ids.item)).isEmpty());
            } },
        { "uploadItem", [](APIClient& c, Ids& ids, DevService&) { run(c.inbox().uploadItem(ids.audioFile)); } },

        // Comparisons and action items.
        { "createComparison",
            [](APIClient& c, Ids& ids, DevService&) {
                const ComparisonSet set = run(
                    c.inbox().createComparison({ ids.item, ids.otherItem }, QStringLiteral("Plans"), std::nullopt));
                // The rows are optional in the reply, so they are checked before the next line
                // reads through them. If they are missing, the lambda ends here and ids.comparison
                // is not set for getComparison and deleteComparison.
                ASSERT_TRUE(set.rows);
                EXPECT_EQ(set.rows->size(), 2U);
                ids.comparison = q(set.id);
            } },
        { "listComparisons",
            [](APIClient& c, Ids&, DevService&) { EXPECT_FALSE(run(c.inbox().listComparisons(20, 0)).empty()); } },
        { "getComparison", [](APIClient& c, Ids& ids, DevService&) { run(c.inbox().getComparison(ids.comparison)); } },
        { "deleteComparison",
            [](APIClient& c, Ids& ids, DevService&) { run(c.inbox().deleteComparison(ids.comparison)); } },
        { "listActionItems",
            [](APIClient& c, Ids& ids, DevService&) {
                // No entry in this list creates an action item, so one must come from the
                // service's own data or from earlier calls. The first is taken, then completed and
                // deleted by the next two entries.
                const auto items = run(c.inbox().listActionItems(std::nullopt, std::nullopt));
                ASSERT_FALSE(items.empty());
                ids.actionItem = q(items.front().id);
            } },
        { "updateActionItem",
            [](APIClient& c, Ids& ids, DevService&) {
                // The new status is read from the reply to the update itself; the list is not
                // fetched again.
                EXPECT_EQ(run(c.inbox().updateActionItem(ids.actionItem, ActionItemStatus::completed)).status,
                    ActionItemStatus::completed);
            } },
        { "deleteActionItem",
            [](APIClient& c, Ids& ids, DevService&) { run(c.inbox().deleteActionItem(ids.actionItem)); } },
        { "deleteItem", [](APIClient& c, Ids& ids, DevService&) { run(c.inbox().deleteItem(ids.otherItem)); } },
    };
}

} // namespace vell::test::service_routes
