/*
 * Checks how a recording detail view model loads, polls, plays audio, renames and counts
 * transcript changes, without a real service, clock or audio device. The first tests call static
 * rules directly with hand-built values. The others build a model through the fixture, script HTTP
 * replies on a fake service, run the coroutine tasks to completion and read the model's public
 * state. Time moves when a test advances the virtual clock, so a test must let the model reach its
 * next wait before advancing again. Player behaviour is steered through fixture fields that are
 * read as a player is created.
 */
#include "Client/APIClientCalls.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Json/JsonCodec.h"
#include "Library/LibraryTestSupport.h"
#include "Library/RecordingDetailViewModel.h"
#include "support/AwaitTask.h"
#include "support/FakeService.h"
#include "support/HeldRecordingBackups.h"

#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;
using namespace std::chrono_literals;

namespace {

// Builds the reply by joining strings, so arguments are not escaped and must already be valid
// inside JSON quotes. extra lands just before the closing brace and therefore has to begin with
// its own comma.
QByteArray detailJson(const char* id, const char* status, const char* title = "T", QByteArray extra = {})
{
    return QByteArray(R"({"id":")") + id + R"(","title":")" + title + R"(","type":"meeting","status":")" + status
        + R"(","created_at":"2025-01-31T09:30:00Z")" + extra + "}";
}

// Starts with a comma so that it can be passed as the extra argument of detailJson. The source id
// is fixed to r1, which matches the recording the polling test loads.
QByteArray audioState(const char* status)
{
    return QByteArray(R"(,"summary_audio":{"source_kind":"recording","source_id":"r1","status":")") + status
        + R"(","stage":"s","progress_percent":0,"message":""})";
}

// Counts stops through a pointer rather than in the object, because the model owns the player and
// the test has no handle on it. The counter must outlive the player.
struct FakePlayer final : SummaryAudioPlaying {
    explicit FakePlayer(bool starts, double length, int* stops)
        : m_starts(starts)
        , m_length(length)
        , m_stops(stops)
    {
    }
    double duration() const override { return m_length; }
    bool prepareToPlay() override { return true; }
    bool play() override { return m_starts; }
    void stop() override { ++*m_stops; }
    bool m_starts;
    double m_length;
    int* m_stops;
};

class DetailViewModelTest : public ::testing::Test {
protected:
    void SetUp() override { client = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("token")); }

    // The factory ignores the audio bytes and reads playerStarts and playerLength through this
    // when it runs, so a test can change them between two plays of one model. The model is a local
    // of the test body and is destroyed before the fixture it points to.
    std::unique_ptr<RecordingDetailViewModel> makeModel(std::optional<RecordingDetail> initial = std::nullopt)
    {
        auto factory = [this](QByteArray) -> QCoro::Task<std::unique_ptr<SummaryAudioPlaying>> {
            co_return std::make_unique<FakePlayer>(playerStarts, playerLength, &stops);
        };
        return std::make_unique<RecordingDetailViewModel>(initial, factory, clock, backups);
    }

    FakeService fake;
    VirtualClock clock;
    std::unique_ptr<APIClient> client;
    test::HeldRecordingBackups backups;
    bool playerStarts = true;
    double playerLength = 3.0;
    int stops = 0;
};

TEST(DetailRules, LocalTranscriptSegments)
{
    RecordingBackupManifest manifest;
    LiveTranscriptSegment blank;
    blank.text = "   ";
    LiveTranscriptSegment spoken;
    spoken.text = "  hello \n";
    spoken.speaker = "speaker_1";
    spoken.startMs = 100;
    spoken.endMs = 900;
    // The blank segment is dropped, but the survivor keeps its position in the input: the id ends
    // in 1, not 0. Text is trimmed at both ends and the speaker becomes the raw label.
    auto segments = RecordingDetailViewModel::localTranscriptSegments("r", manifest, { blank, spoken });
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].id, "r-local-1");
    EXPECT_EQ(segments[0].content, "hello");
    EXPECT_EQ(segments[0].rawLabel, std::optional<std::string>("speaker_1"));

    struct Case {
        double duration;
        std::int64_t endMs;
    };
    // Without live segments the whole transcript becomes one segment from 0 to the duration in
    // whole seconds. 0.4 s gives 1000 ms, so one second is the floor; 2.5 rounds up to 3000, while
    // 61.2 goes down to 61000, which rules out always rounding up.
    for (const Case c : { Case { 0.4, 1000 }, Case { 2.5, 3000 }, Case { 61.2, 61000 } }) {
        manifest.transcript = "  whole text  ";
        manifest.durationSeconds = c.duration;
        segments = RecordingDetailViewModel::localTranscriptSegments("r", manifest, {});
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_EQ(segments[0].id, "r-local-transcript");
        EXPECT_EQ(segments[0].content, "whole text");
        EXPECT_EQ(segments[0].startMs, 0);
        EXPECT_EQ(segments[0].endMs, c.endMs);
    }
    // A transcript of spaces counts as none, even though the manifest still has a duration from
    // the last case.
    manifest.transcript = "  ";
    EXPECT_TRUE(RecordingDetailViewModel::localTranscriptSegments("r", manifest, {}).empty());
}

TEST(DetailRules, TranscriptPlaceholderTable)
{
    using S = RecordingStatus;
    using T = DetailTranscriptState;
    auto manifestIn = [](RecordingBackupSyncState state) {
        RecordingBackupManifest m;
        m.syncState = state;
        return std::optional<RecordingBackupManifest>(m);
    };
    const std::optional<RecordingBackupManifest> none;
    // Having a segment wins over the status: the transcript is available while the recording is
    // still processing.
    EXPECT_EQ(RecordingDetailViewModel::backupSyncStateFor({ Segment {} }, S::processing, none), T::available);
    EXPECT_EQ(RecordingDetailViewModel::backupSyncStateFor({}, S::uploading, none), T::processing);
    EXPECT_EQ(RecordingDetailViewModel::backupSyncStateFor({}, S::ready, none), T::empty);
    EXPECT_EQ(
        RecordingDetailViewModel::backupSyncStateFor({}, S::failed, manifestIn(RecordingBackupSyncState::localReady)),
        T::empty);
    // With a remoteReady manifest the recording's status decides, as it does with no manifest:
    // processing here, empty for ready in the next check.
    EXPECT_EQ(RecordingDetailViewModel::backupSyncStateFor(
                  {}, S::processing, manifestIn(RecordingBackupSyncState::remoteReady)),
        T::processing);
    EXPECT_EQ(
        RecordingDetailViewModel::backupSyncStateFor({}, S::ready, manifestIn(RecordingBackupSyncState::remoteReady)),
        T::empty);
    // The same ready recording without segments was empty above; a backup waiting for
    // authentication turns the answer into localBackup.
    EXPECT_EQ(RecordingDetailViewModel::backupSyncStateFor(
                  {}, S::ready, manifestIn(RecordingBackupSyncState::authenticationRequired)),
        T::localBackup);
}

TEST(DetailRules, PollRuleAndIntervals)
{
    RecordingDetail detail;
    detail.status = RecordingStatus::ready;
    EXPECT_FALSE(RecordingDetailViewModel::shouldPoll(std::nullopt));
    EXPECT_FALSE(RecordingDetailViewModel::shouldPoll(detail));
    // A ready recording needs no polling by itself, so the unfinished audio job alone turns
    // polling on here.
    detail.summaryAudio = SummaryAudioState {};
    detail.summaryAudio->status = "queued";
    EXPECT_TRUE(RecordingDetailViewModel::shouldPoll(detail));
    EXPECT_EQ(RecordingDetailViewModel::pollInterval(detail), 2s);
    // Ends the audio job first, so that the intervals below come from the recording's status: 4 s
    // for processing, 2 s for uploading.
    detail.summaryAudio->status = "succeeded";
    detail.status = RecordingStatus::processing;
    EXPECT_EQ(RecordingDetailViewModel::pollInterval(detail), 4s);
    detail.status = RecordingStatus::uploading;
    EXPECT_EQ(RecordingDetailViewModel::pollInterval(detail), 2s);
    detail.status = RecordingStatus::failed;
    EXPECT_FALSE(RecordingDetailViewModel::shouldPoll(detail));
}

TEST_F(DetailViewModelTest, OnlyTheNewestLoadApplies)
{
    auto gate = std::make_shared<FakeGate>();
    int calls = 0;
    fake.on("GET", "/api/recordings/r1").handle([&calls, gate](const RecordedRequest&) {
        // The first request gets an error held back by the gate, and later ones answer at once.
        // The replies thus arrive in the opposite order to the requests.
        ++calls;
        if (calls == 1)
            return FakeResponse::json(500, R"({"detail":"stale"})").after(gate);
        return FakeResponse::json(200, detailJson("r1", "ready", "second"));
    });
    auto model = makeModel();
    auto first = model->loadRecording("r1", client.get(), {}, true);
    // The first request must have reached the service before the second load starts. Otherwise the
    // second could take the gated reply, and awaiting it would block before the gate is opened.
    ASSERT_TRUE(fake.waitForRequests(1));
    awaitTask(model->loadRecording("r1", client.get(), {}, true));
    gate->open();
    awaitTask(std::move(first));
    ASSERT_TRUE(model->recordingDetail());
    EXPECT_EQ(model->recordingDetail()->title, std::optional<std::string>("second"));
    // The late 500 belongs to a superseded load, so it must neither set an error nor disturb the
    // loading flag or the title.
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->isLoading());
}

TEST_F(DetailViewModelTest, ServiceWithoutSegmentsShowsTheLocalBackup)
{
    fake.on("GET", "/api/recordings/r1").reply(200, detailJson("r1", "processing"));
    backups.manifest = RecordingBackupManifest {};
    backups.manifest->syncState = RecordingBackupSyncState::uploading;
    LiveTranscriptSegment segment;
    segment.text = "saved words";
    backups.segments = { segment };
    auto model = makeModel();
    awaitTask(model->loadRecording("r1", client.get(), {}, true));
    // The service sent no segments, so the one from the backup is put into the detail itself, with
    // an id made from the recording id and index 0.
    ASSERT_EQ(model->recordingDetail()->segments.size(), 1u);
    EXPECT_EQ(model->recordingDetail()->segments[0].id, "r1-local-0");
    EXPECT_TRUE(model->localRecoveryManifest());
}

TEST_F(DetailViewModelTest, SummaryAudioJobIsPolledEveryTwoSecondsUntilItEnds)
{
    int gets = 0;
    fake.on("POST", "/api/recordings/r1/summary/audio")
        .reply(200,
            R"({"source_kind":"recording","source_id":"r1","status":"queued","stage":"s",)"
            R"("progress_percent":0,"message":""})");
    fake.on("GET", "/api/recordings/r1").handle([&gets](const RecordedRequest&) {
        ++gets;
        // Once the counter is reset below, the first poll sees running and the second succeeded. A
        // third would turn the status to failed, so polling past the end would show in the final
        // checks.
        return FakeResponse::json(200,
            detailJson("r1", "ready", "T",
                audioState(gets == 1 ? "running"
                        : gets == 2  ? "succeeded"
                                     : "failed")));
    });
    auto model = makeModel();
    awaitTask(model->loadRecording("r1", client.get(), {}, false));
    // The initial load has already used one GET; starting again from zero makes the counter
    // measure the job's polls.
    gets = 0;
    auto job = model->createSummaryAudio("r1", client.get());
    // The load left the audio as running, so queued can only come from the POST reply. Waiting for
    // it shows that the reply has been applied before time moves.
    ASSERT_TRUE(FakeService::waitUntil([&] { return model->recordingDetail()->summaryAudio->status == "queued"; }));
    EXPECT_EQ(model->generatingSummaryAudioRecordingId(), QStringLiteral("r1"));
    // At 1900 ms no poll may have gone out, and draining events gives an early one the chance to
    // show itself. The next 100 ms complete the two seconds.
    clock.advance(1900ms);
    VirtualClock::drainEvents();
    EXPECT_EQ(gets, 0);
    clock.advance(100ms);
    // Seeing the GET is not enough: the job must also have handled the reply and registered its
    // next wait. Advancing before that would miss the timer and leave the job waiting.
    ASSERT_TRUE(FakeService::waitUntil([&] { return gets == 1 && clock.pendingCount() == 1; }, 2000))
        << gets << " " << clock.pendingCount() << " " << model->error().value_or("none").toStdString();
    clock.advance(2s);
    awaitTask(std::move(job));
    EXPECT_EQ(gets, 2);
    EXPECT_EQ(model->recordingDetail()->summaryAudio->status, "succeeded");
    EXPECT_FALSE(model->generatingSummaryAudioRecordingId());
}

TEST_F(DetailViewModelTest, PlayStopToggleAndAPlayerThatDoesNotStart)
{
    fake.on("GET", "/api/recordings/r1").reply(200, detailJson("r1", "ready"));
    fake.on("GET", "/api/recordings/r1/summary/audio/file").reply(FakeResponse::text(200, "RIFF", "audio/wav"));
    auto model = makeModel();
    awaitTask(model->loadRecording("r1", client.get(), {}, false));
    awaitTask(model->downloadAndPlaySummaryAudio("r1", client.get()));
    EXPECT_EQ(model->playingSummaryAudioRecordingId(), QStringLiteral("r1"));
    EXPECT_FALSE(model->downloadingSummaryAudioRecordingId());

    // The same control stops it, without a download.
    const auto downloads = fake.requests("GET", "/api/recordings/r1/summary/audio/file").size();
    awaitTask(model->downloadAndPlaySummaryAudio("r1", client.get()));
    EXPECT_FALSE(model->playingSummaryAudioRecordingId());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(fake.requests("GET", "/api/recordings/r1/summary/audio/file").size(), downloads);
    // The first watcher finds its token replaced.
    awaitTask(model->downloadAndPlaySummaryAudio("r1", client.get()));
    // The clock has not moved since the first play, so the watchers of both plays fall due within
    // this step. 3250 ms lies beyond the 3.0 s length, and the second play is marked ended.
    clock.advance(3250ms);
    EXPECT_FALSE(model->playingSummaryAudioRecordingId());

    awaitTask(model->downloadAndPlaySummaryAudio("r1", client.get()));
    playerStarts = false;
    // Playback has to be stopped first, since calling download-and-play while r1 is playing would
    // act as the stop control and never create the player that refuses to start.
    model->stopSummaryAudio("r1");
    awaitTask(model->downloadAndPlaySummaryAudio("r1", client.get()));
    EXPECT_FALSE(model->playingSummaryAudioRecordingId());
    EXPECT_TRUE(model->error());

    // A zero-length file is marked ended one second later.
    playerStarts = true;
    playerLength = 0;
    awaitTask(model->downloadAndPlaySummaryAudio("r1", client.get()));
    // The two steps pin the boundary: still playing at 999 ms, ended at 1000 ms.
    clock.advance(999ms);
    EXPECT_TRUE(model->playingSummaryAudioRecordingId());
    clock.advance(1ms);
    EXPECT_FALSE(model->playingSummaryAudioRecordingId());
}

TEST_F(DetailViewModelTest, RenameTrimsAndRefusesBlankTitles)
{
    fake.on("GET", "/api/recordings/r1").reply(200, detailJson("r1", "ready", "New"));
    fake.on("PATCH", "/api/recordings/r1").reply(200, detailJson("r1", "ready", "New"));
    auto model = makeModel();
    awaitTask(model->loadRecording("r1", client.get(), {}, false));
    // A blank title returns false before any request is sent and is not reported as an error.
    EXPECT_FALSE(awaitTask(model->renameRecording("   ", client.get())));
    EXPECT_TRUE(fake.requests("PATCH", "/api/recordings/r1").isEmpty());
    EXPECT_FALSE(model->error());
    EXPECT_TRUE(awaitTask(model->renameRecording("  New  ", client.get())));
    ASSERT_EQ(fake.requests("PATCH", "/api/recordings/r1").size(), 1);
    // The GET reply says New from the start, so the model's title would prove nothing. The body of
    // the PATCH is what shows that the spaces were trimmed.
    EXPECT_TRUE(fake.requests("PATCH", "/api/recordings/r1")[0].body.contains(R"("title":"New")"));

    // A move the service accepts but whose reload fails answers false.
    fake.on("GET", "/api/recordings/r1").reply(500, R"({"detail":"no"})");
    EXPECT_FALSE(awaitTask(model->moveToFolder(std::nullopt, client.get())));
    EXPECT_TRUE(model->error());
}

} // namespace

TEST_F(DetailViewModelTest, TheTranscriptGenerationCountsOnlyChangesTheRowsShow)
{
    const auto detailWith = [](const char* id, const char* title, const char* segments) {
        return json::decode<RecordingDetail>(detailJson(id, "ready", title, segments));
    };
    // Neither segment has an end, a display name or an automatic match, so the variants below can
    // each set one of these on a decoded copy.
    const char* two = R"(,"segments":[{"id":"s1","speaker":"A","content":"Hi","start_ms":0},)"
                      R"({"id":"s2","speaker":"B","content":"Hello","start_ms":900}])";
    auto model = makeModel(detailWith("r1", "T", two));
    const std::uint64_t first = model->transcriptGeneration();
    struct Case {
        const char* name;
        RecordingDetail next;
        bool rowsChange;
    };
    RecordingDetail renamedSpeaker = detailWith("r1", "T", two);
    renamedSpeaker.segments[1].displayName = "Bea";
    RecordingDetail autoMatched = detailWith("r1", "T", two);
    autoMatched.segments[0].autoAssigned = true;
    RecordingDetail otherEnd = detailWith("r1", "T", two);
    otherEnd.segments[0].endMs = 800;
    // Order matters, because each row is compared with the one before it and not with the initial
    // detail. The title row is followed by one that restores the title and adds an end time, and
    // neither may count. The last two rows share the id r2, so there the loss of the segments
    // alone must be noticed.
    const Case cases[] = {
        { "the same detail again (a poll)", detailWith("r1", "T", two), false },
        { "a new title", detailWith("r1", "Renamed", two), false },
        { "a segment's end, which no row shows", otherEnd, false },
        { "a person named", renamedSpeaker, true },
        { "an automatic match", autoMatched, true },
        { "another recording with the same lines", detailWith("r2", "T", two), true },
        { "no segments", detailWith("r2", "T", ""), true },
    };
    std::uint64_t seen = first;
    for (const Case& c : cases) {
        model->setRecordingDetail(c.next);
        // Compares for difference and not for a step of one, so the size of the increase is left
        // open.
        EXPECT_EQ(model->transcriptGeneration() != seen, c.rowsChange) << c.name;
        seen = model->transcriptGeneration();
    }
    // Clearing the detail counts as a change even though the previous detail already had no
    // segments.
    model->setRecordingDetail(std::nullopt);
    EXPECT_NE(model->transcriptGeneration(), seen);
}
