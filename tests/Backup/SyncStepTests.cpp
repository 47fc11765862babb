/*
 * Runs single sync steps against a fake service and checks the request each one sends and the
 * manifest, files, logs and notices it leaves. A test fills a backup folder, queues replies
 * through upload, transcript or detail, calls step, and then inspects the recorded requests, so
 * replies have to be queued before the step. Audio goes up when the manifest says there is some,
 * or when a WAV lies there without a readable manifest; otherwise the transcript is sent. The
 * reply or the failure then picks the next state, and step returns true in the tests where the
 * service says "ready" and the backup is removed.
 */
#include "Audio/AudioCompressor.h"
#include "Foundation/APIError.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "SyncTestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vell;
using State = RecordingBackupSyncState;

namespace {

using SyncStepTest = test::SyncTest;

// Extra manifest fields that lead a step to the audio upload. Without hasAudioFile the transcript
// is sent, even if a WAV is present.
const QByteArray kWithAudio = R"("hasAudioFile":true,"syncState":"localReady")";

} // namespace

TEST_F(SyncStepTest, AudioGoesUpAsAacWithItsRoundedDurationAndReadyRemovesTheBackup)
{
    // Durations round to whole seconds with halves going up: 0.4 becomes 0 and the part is left
    // out, 0.5 becomes 1, and 2.5 becomes 3, where rounding to the nearest even number would give
    // 2.
    const struct {
        const char* id;
        double seconds;
        QByteArray clientDuration; // empty: the part is not sent
    } cases[] = { { "short", 0.4, {} }, { "half", 0.5, "1" }, { "long", 2.5, "3" } };
    for (const auto& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        putWav(id, c.seconds);
        putManifest(id, test::manifestJson(id, kWithAudio, "2025-01-31T09:30:00Z", c.seconds));
        upload(id).reply(200, test::detailJson(id, "ready"));
        test::LogCapture logs;
        EXPECT_TRUE(step(id)) << c.id;
        // Stops the test when no upload arrived, because the next line takes the first one.
        ASSERT_EQ(uploads(id).size(), 1) << c.id;
        const auto parts = test::multipartParts(uploads(id).first());
        if (c.clientDuration.isEmpty())
            EXPECT_EQ(parts.count("client_duration_seconds"), 0U) << c.id;
        else
            EXPECT_EQ(parts.at("client_duration_seconds"), c.clientDuration) << c.id;
        // The answer "ready" means the service has the recording, so the whole folder goes, the
        // WAV and its compressed copy included.
        EXPECT_FALSE(QFileInfo::exists(folder(id))) << c.id;
        EXPECT_TRUE(logs.contains(QStringLiteral("Uploading audio for recording %1").arg(id)));
        EXPECT_TRUE(logs.contains(QStringLiteral("Recording %1 synced successfully").arg(id)));
        EXPECT_TRUE(logs.contains(QStringLiteral("Compressed audio for %1: ").arg(id)));

        // One case is enough to probe the encoder's output, and this one has the most audio.
        if (c.seconds == 2.5) {
            // The real encoder's output, as the service receives it.
            QTemporaryDir scratch;
            const QString received = scratch.filePath(QStringLiteral("received.m4a"));
            test::writeBytes(received, parts.at("file"));
            const QJsonObject stream = test::probeAudio(received);
            EXPECT_EQ(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
            EXPECT_EQ(stream.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("16000"));
            EXPECT_EQ(stream.value(QStringLiteral("channels")).toInt(), 1);
            // An AAC frame holds 1024 samples, which at 16000 samples a second is 0.064 seconds.
            // The encoder works in whole frames, so the length may differ from 2.5 by up to one of
            // them.
            EXPECT_NEAR(stream.value(QStringLiteral("format_duration")).toString().toDouble(), 2.5, 1024.0 / 16000);
        }
    }
    // One notice for each recording that became ready, in the order of the steps.
    ASSERT_EQ(m_finished.size(), 3);
    EXPECT_EQ(m_finished.at(0).at(0).toString(), QStringLiteral("short"));
    const auto crumbs = m_crash->breadcrumbs(QStringLiteral("backup"));
    EXPECT_TRUE(std::any_of(crumbs.begin(), crumbs.end(),
        [](const CrashBreadcrumb& crumb) { return crumb.message == QStringLiteral("pending recording synced"); }));
}

TEST_F(SyncStepTest, WithoutAudioTheTranscriptIsSentInstead)
{
    // Parses the body of the latest transcript request for an id. It must be called after a step
    // that sent one, since last() needs a non-empty list.
    const auto sent = [&](const QString& id) {
        const QJsonObject body = QJsonDocument::fromJson(transcripts(id).last().body).object();
        return body;
    };

    // The manifest says the audio is gone: the WAV lying there is not sent.
    putWav(QStringLiteral("flagged"), 0.5);
    putManifest(QStringLiteral("flagged"),
        test::manifestJson(
            QStringLiteral("flagged"), R"("transcript":"Hi","syncState":"localReady")", "2025-01-31T09:30:00Z", 0.4));
    // One word between spaces and a line break, with an empty segments file.
    putManifest(QStringLiteral("spaced"),
        test::manifestJson(QStringLiteral("spaced"), R"("transcript":"  word \n","syncState":"retryableFailure")",
            "2025-01-31T09:30:00Z", 2.5));
    // The file exists but holds no segments, so the step has to fall back to the transcript in the
    // manifest instead of sending an empty list.
    test::writeBytes(folder(QStringLiteral("spaced")) + QStringLiteral("/segments.json"), "[]");
    // Nothing at all to say: an empty list with the duration.
    putManifest(
        QStringLiteral("silent"), test::manifestJson(QStringLiteral("silent"), {}, "2025-01-31T09:30:00Z", 0.5));
    // Segments saved by the recorder go as they are.
    putManifest(
        QStringLiteral("segments"), test::manifestJson(QStringLiteral("segments"), R"("transcript":"ignored")"));
    // Saved segments win over the manifest's transcript, which is why that text must not show up
    // in the request.
    test::writeBytes(folder(QStringLiteral("segments")) + QStringLiteral("/segments.json"),
        R"([{"text":"A","speaker":"S1","is_final":true,"start_ms":10,"end_ms":20,"confidence":0.5}])");

    for (const char* id : { "flagged", "spaced", "silent", "segments" })
        transcript(QString::fromLatin1(id)).reply(200, test::detailJson(QString::fromLatin1(id), "processing"));
    // "processing" is an accepted answer but not the end, so step returns false and the backup
    // stays.
    for (const char* id : { "flagged", "spaced", "silent", "segments" })
        EXPECT_FALSE(step(QString::fromLatin1(id))) << id;
    EXPECT_TRUE(uploads(QStringLiteral("flagged")).isEmpty());

    const QJsonObject flagged = sent(QStringLiteral("flagged"));
    // A duration of 0.4 rounds to 0 seconds, yet the single segment built from the transcript
    // still ends at 1000 ms below. It gets at least one second, so that it never has zero length.
    EXPECT_EQ(flagged.value(QStringLiteral("duration_seconds")).toInt(), 0);
    const QJsonArray flaggedSegments = flagged.value(QStringLiteral("segments")).toArray();
    ASSERT_EQ(flaggedSegments.size(), 1);
    EXPECT_EQ(flaggedSegments[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Hi"));
    EXPECT_EQ(flaggedSegments[0].toObject().value(QStringLiteral("end_ms")).toInt(), 1000);
    EXPECT_EQ(flaggedSegments[0].toObject().value(QStringLiteral("start_ms")).toInt(), 0);
    EXPECT_EQ(flaggedSegments[0].toObject().value(QStringLiteral("confidence")).toDouble(), 1.0);

    const QJsonObject spaced = sent(QStringLiteral("spaced"));
    // Here 2.5 rounds to 3, and the segment ends at 3000 ms and not 2500, so its end follows the
    // rounded duration. The text arrives trimmed of its spaces and line break.
    EXPECT_EQ(spaced.value(QStringLiteral("duration_seconds")).toInt(), 3);
    const QJsonArray spacedSegments = spaced.value(QStringLiteral("segments")).toArray();
    ASSERT_EQ(spacedSegments.size(), 1);
    EXPECT_EQ(spacedSegments[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("word"));
    EXPECT_EQ(spacedSegments[0].toObject().value(QStringLiteral("end_ms")).toInt(), 3000);

    const QJsonObject silent = sent(QStringLiteral("silent"));
    // With neither segments nor transcript no segment is made up; the list is empty and only the
    // duration, 0.5 rounded to 1, is reported.
    EXPECT_TRUE(silent.value(QStringLiteral("segments")).toArray().isEmpty());
    EXPECT_EQ(silent.value(QStringLiteral("duration_seconds")).toInt(), 1);

    const QJsonArray saved = sent(QStringLiteral("segments")).value(QStringLiteral("segments")).toArray();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("A"));

    // "processing" hands the backup to the service's follow-up.
    EXPECT_EQ(manifest(QStringLiteral("spaced")).syncState, State::serverProcessing);
    EXPECT_EQ(manifest(QStringLiteral("spaced")).syncAttemptCount, 1);
}

TEST_F(SyncStepTest, WithoutAManifestAudioStillGoesUpAndNothingElseWaits)
{
    const QString id = QStringLiteral("orphan");
    putWav(id, 1.4);
    upload(id).reply(200, test::detailJson(id, "processing"));
    EXPECT_FALSE(step(id));
    ASSERT_EQ(uploads(id).size(), 1);
    // The WAV lasts 1.4 seconds, which would round to 1, but the duration is taken from a manifest
    // and there is none, so the part is left out.
    EXPECT_EQ(test::multipartParts(uploads(id).first()).count("client_duration_seconds"), 0U);
    // The new manifest owns up to the audio and follows the processing.
    EXPECT_EQ(manifest(id).syncState, State::serverProcessing);
    // The flag has to be set in the new manifest, or a later step would take the recording for one
    // without audio and send a transcript instead.
    EXPECT_TRUE(manifest(id).hasAudioFile);

    // A folder with neither manifest nor WAV gives the step nothing to send. It still ends with a
    // manifest marked as retryable, so the backup does not stay without a state.
    const QString empty = QStringLiteral("empty");
    QDir().mkpath(folder(empty));
    test::LogCapture logs;
    EXPECT_FALSE(step(empty));
    EXPECT_TRUE(logs.contains(u"No manifest for recording empty, skipping"));
    EXPECT_EQ(manifest(empty).syncState, State::retryableFailure);
    EXPECT_EQ(manifest(empty).lastErrorMessage, "Saved locally and waiting to sync.");
    EXPECT_TRUE(m_fake.requests().size() == 1);
}

TEST_F(SyncStepTest, AnUndecodableManifestIsSetAsideNeverReplacedAndTheAudioStillGoesUp)
{
    const QString id = QStringLiteral("corrupt");
    putWav(id, 1.0);
    const QByteArray earlier = "first broken copy";
    // The first name for a set-aside manifest is already taken, so the new broken one must move to
    // the suffix ".2" and leave the older copy as it is.
    test::writeBytes(folder(id) + QStringLiteral("/manifest.json.corrupt"), earlier);
    const QByteArray broken = R"({"recordingId":"corrupt","syncState":"exploded"})";
    putManifest(id, broken);
    // Replies are used up in order: the first step gets the 500 and the second one the
    // "processing" answer.
    upload(id).reply(500, R"({"detail":"busy"})").reply(200, test::detailJson(id, "processing"));

    EXPECT_FALSE(step(id));
    EXPECT_EQ(test::readBytes(folder(id) + QStringLiteral("/manifest.json.corrupt")), earlier);
    EXPECT_EQ(test::readBytes(folder(id) + QStringLiteral("/manifest.json.corrupt.2")), broken);
    // The failure made a fresh manifest that still says there is audio.
    EXPECT_EQ(manifest(id).syncState, State::retryableFailure);
    EXPECT_TRUE(manifest(id).hasAudioFile);

    // The second step starts from the fresh manifest written after the failure. Its audio flag
    // leads back to the WAV, so the upload is tried again, no transcript is sent, and nothing more
    // is set aside.
    EXPECT_FALSE(step(id));
    EXPECT_EQ(uploads(id).size(), 2);
    EXPECT_TRUE(transcripts(id).isEmpty());
    EXPECT_EQ(manifest(id).syncState, State::serverProcessing);
    EXPECT_EQ(test::readBytes(folder(id) + QStringLiteral("/manifest.json.corrupt.2")), broken);
}

TEST_F(SyncStepTest, AFinishedCompressedCopyIsReusedAndAPartialOneNeverUploaded)
{
    const QString reused = QStringLiteral("reused");
    putWav(reused, 1.0);
    putManifest(reused, test::manifestJson(reused, kWithAudio));
    AudioCompressor::compress(wavPath(reused), m4aPath(reused), 48000);
    const QByteArray finished = test::readBytes(m4aPath(reused));
    ASSERT_FALSE(finished.isEmpty());
    // "uploading" is answered instead of "ready" because the folder then survives the step and the
    // copy in it can be compared.
    upload(reused).reply(200, test::detailJson(reused, "uploading"));
    test::LogCapture logs;
    EXPECT_FALSE(step(reused));
    // Equal bytes, together with the absent log line below, show that the existing copy was sent
    // and no second encoding took its place.
    EXPECT_EQ(test::multipartParts(uploads(reused).first()).at("file"), finished);
    EXPECT_FALSE(logs.contains(u"Compressed audio for reused"));
    // The copy stays whatever the service answered.
    EXPECT_EQ(test::readBytes(m4aPath(reused)), finished);

    // An empty copy, and what a compression killed part-way left behind,
    // give way to a new compression.
    const QString partial = QStringLiteral("partial");
    putWav(partial, 1.0);
    putManifest(partial, test::manifestJson(partial, kWithAudio));
    // The empty file stands under the final name, so a check that the copy merely exists would
    // upload nothing but an empty part.
    test::writeBytes(m4aPath(partial), "");
    test::writeBytes(folder(partial) + QStringLiteral("/recording.partial.m4a"), "half an encode");
    upload(partial).reply(200, test::detailJson(partial, "uploading"));
    EXPECT_FALSE(step(partial));
    const QByteArray sent = test::multipartParts(uploads(partial).first()).at("file");
    // More than 1000 bytes rules out both the empty copy and the 14-byte leftover, so the part
    // must come from a new compression.
    EXPECT_GT(sent.size(), 1000);
    EXPECT_FALSE(sent.contains("half an encode"));
    EXPECT_EQ(test::readBytes(m4aPath(partial)), sent);
    EXPECT_TRUE(logs.contains(u"Compressed audio for partial: "));
}

// The copy that goes up is a plain file of audio that decodes to its end;
// any other is set aside, kept, and a new one made from the recording.
TEST_F(SyncStepTest, OnlyAPlainCopyOfReadableAudioGoesUpAndARefusedOneIsKept)
{
    const QString reference = QStringLiteral("reference");
    putWav(reference, 3.0);
    AudioCompressor::compress(wavPath(reference), m4aPath(reference), 48000);
    const QByteArray whole = test::readBytes(m4aPath(reference));
    // The cut variants below need a copy long enough that half of it, or all but its last 200
    // bytes, is still a sizeable file.
    ASSERT_GT(whole.size(), 4000);
    const QString elsewhere = m_data.filePath(QStringLiteral("passwd"));
    test::writeBytes(elsewhere, "root:x:0:0:root:/root:/bin/bash\n");

    // plant puts one unfit file where the step looks for a finished compressed copy.
    struct Case {
        const char* id;
        std::function<void(const QString& m4a)> plant;
    };
    // The two cut copies begin with the same bytes as a good file, so looking at the start alone
    // would accept them; only reading through to the end tells them apart. The link leads to a
    // file that has nothing to do with the recording.
    const Case cases[] = {
        { "linked", [&](const QString& m4a) { ASSERT_TRUE(QFile::link(elsewhere, m4a)); } },
        { "garbage", [](const QString& m4a) { test::writeBytes(m4a, QByteArray(5000, '\x7f')); } },
        { "half", [&](const QString& m4a) { test::writeBytes(m4a, whole.left(whole.size() / 2)); } },
        { "tail-cut", [&](const QString& m4a) { test::writeBytes(m4a, whole.left(whole.size() - 200)); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        putWav(id, 1.0);
        putManifest(id, test::manifestJson(id, kWithAudio));
        c.plant(m4aPath(id));
        // Reading a link would return its target's content, so for that case the value stays empty
        // and serves below as the mark for "this was a link".
        const QByteArray planted = QFileInfo(m4aPath(id)).isSymLink() ? QByteArray() : test::readBytes(m4aPath(id));
        upload(id).reply(200, test::detailJson(id, "uploading"));
        EXPECT_FALSE(step(id));
        ASSERT_EQ(uploads(id).size(), 1);
        const QByteArray sent = test::multipartParts(uploads(id).first()).at("file");
        EXPECT_FALSE(sent.contains("root:x:0"));
        EXPECT_NE(sent, planted);
        // The copy sent is also the one now stored under the normal name, so a later step can
        // reuse it.
        EXPECT_EQ(test::readBytes(m4aPath(id)), sent);
        EXPECT_EQ(test::probeAudio(m4aPath(id)).value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
        const QFileInfo kept(m4aPath(id) + QStringLiteral(".refused"));
        // A refused link is kept as a link that still points to its target, not as a copy of what
        // it points to. The other cases keep their exact bytes under the ".refused" name.
        if (planted.isEmpty())
            EXPECT_EQ(kept.symLinkTarget(), elsewhere);
        else
            EXPECT_EQ(test::readBytes(kept.filePath()), planted);
    }
    EXPECT_EQ(test::readBytes(elsewhere), "root:x:0:0:root:/root:/bin/bash\n");

    // Without a plain recording to make a copy from, nothing goes up and
    // the backup stays as it is, marked for the user.
    const QString noRecording = QStringLiteral("linked-recording");
    // The WAV link leads to a good recording, but being a link is enough to refuse it. With no
    // source for a new copy the step makes no request, so no reply is queued.
    putManifest(noRecording, test::manifestJson(noRecording, kWithAudio));
    ASSERT_TRUE(QFile::link(wavPath(reference), wavPath(noRecording)));
    ASSERT_TRUE(QFile::link(elsewhere, m4aPath(noRecording)));
    EXPECT_FALSE(step(noRecording));
    EXPECT_TRUE(uploads(noRecording).isEmpty());
    EXPECT_EQ(manifest(noRecording).syncState, State::permanentFailure);
    EXPECT_EQ(manifest(noRecording).lastErrorMessage,
        "This recording's audio could not be read, so it was not uploaded. Its files are kept on this computer.");
    // The recording's link keeps its name, while the refused compressed copy is only renamed.
    EXPECT_EQ(QFileInfo(wavPath(noRecording)).symLinkTarget(), wavPath(reference));
    EXPECT_EQ(QFileInfo(m4aPath(noRecording) + QStringLiteral(".refused")).symLinkTarget(), elsewhere);
}

TEST_F(SyncStepTest, TheServiceAnswerDecidesTheNextState)
{
    // For "failed" answers the service's message is shown only if it suits a user: the first is
    // trimmed and kept, while the technical and the empty one give way to a general sentence. The
    // failure code is stored even when its message is replaced.
    const struct {
        const char* id;
        QByteArray reply;
        State state;
        std::optional<std::string> message;
        std::optional<std::string> failureCode;
    } cases[] = {
        { "pending", test::detailJson(QStringLiteral("pending"), "pending_upload"), State::localReady, std::nullopt,
            std::nullopt },
        { "uploading", test::detailJson(QStringLiteral("uploading"), "uploading"), State::serverProcessing,
            std::nullopt, std::nullopt },
        { "failed-usable",
            test::detailJson(QStringLiteral("failed-usable"), "failed",
                R"("failure_message":"  The audio was silent.  ","failure_code":"silent_audio")"),
            State::retryableFailure, "The audio was silent.", "silent_audio" },
        { "failed-technical",
            test::detailJson(QStringLiteral("failed-technical"), "failed",
                R"("failure_message":"Internal Server Error: worker crashed","failure_code":"x")"),
            State::retryableFailure,
            "We couldn't finish saving your recording right now. We'll keep trying in the background.", "x" },
        { "failed-empty", test::detailJson(QStringLiteral("failed-empty"), "failed", R"("failure_message":"")"),
            State::retryableFailure,
            "We couldn't finish saving your recording right now. We'll keep trying in the background.", std::nullopt },
    };
    for (const auto& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        // No audio flag and a short transcript, so each case goes through the transcript request
        // and differs only in the answer.
        putManifest(id, test::manifestJson(id, R"("syncState":"localReady","transcript":"t")"));
        transcript(id).reply(200, c.reply);
        test::LogCapture logs;
        EXPECT_FALSE(step(id)) << c.id;
        const RecordingBackupManifest after = manifest(id);
        EXPECT_EQ(after.syncState, c.state) << c.id;
        EXPECT_EQ(after.lastErrorMessage, c.message) << c.id;
        EXPECT_EQ(after.lastFailureCode, c.failureCode) << c.id;
        // The attempt is counted whatever the answer was, even for "pending_upload", which leaves
        // the state at localReady.
        EXPECT_EQ(after.syncAttemptCount, 1) << c.id;
    }
    // pending_upload marked nothing: the next step sends again.
    EXPECT_FALSE(step(QStringLiteral("pending")));
    EXPECT_EQ(transcripts(QStringLiteral("pending")).size(), 2);
    EXPECT_TRUE(m_finished.isEmpty());
}

TEST_F(SyncStepTest, FailuresAreSortedIntoPermanentSignInAndRetryable)
{
    // A 404 means there is nothing left on the server to sync to, so trying again cannot help and
    // the state becomes permanent. A 413 is treated the same way below, since the same audio would
    // be refused again.
    const QString deleted = QStringLiteral("deleted");
    putManifest(deleted, test::manifestJson(deleted, R"("syncState":"localReady")"));
    transcript(deleted).reply(404, R"({"detail":"Not found"})");
    EXPECT_FALSE(step(deleted));
    EXPECT_EQ(manifest(deleted).syncState, State::permanentFailure);
    EXPECT_EQ(manifest(deleted).lastErrorMessage, "This recording was deleted from the server.");
    EXPECT_EQ(manifest(deleted).lastFailureCode, "permanent_failure");

    const QString large = QStringLiteral("large");
    putWav(large, 0.5);
    putManifest(large, test::manifestJson(large, kWithAudio));
    upload(large).reply(413, R"({"detail":"Too big"})");
    EXPECT_FALSE(step(large));
    EXPECT_EQ(manifest(large).syncState, State::permanentFailure);
    EXPECT_EQ(manifest(large).lastErrorMessage, "This recording is too large to upload.");

    // The service refuses the token and there is no refresh token to cure it.
    const QString signIn = QStringLiteral("sign-in");
    putManifest(signIn, test::manifestJson(signIn, R"("syncState":"localReady")"));
    transcript(signIn).reply(401, R"({"detail":"expired"})");
    EXPECT_FALSE(step(signIn));
    EXPECT_EQ(manifest(signIn).syncState, State::authenticationRequired);
    EXPECT_EQ(manifest(signIn).lastErrorMessage, "Please sign in again to sync this recording.");
    EXPECT_EQ(manifest(signIn).lastFailureCode, "authentication_required");

    // A 401 that arrives as an HTTP error is an ordinary retryable failure.
    const QString http401 = QStringLiteral("http-401");
    putManifest(http401, test::manifestJson(http401, R"("syncState":"localReady")"));
    // Hands the error straight to the failure handler, because a 401 from the fake service turns
    // into the sign-in case above and would not arrive in this form. The result is retryable and
    // has a message but no failure code.
    m_coordinator->recordStepFailure(http401, std::make_exception_ptr(APIError::httpError(401, QStringLiteral("No"))));
    EXPECT_EQ(manifest(http401).syncState, State::retryableFailure);
    EXPECT_FALSE(manifest(http401).lastFailureCode);
    EXPECT_FALSE(manifest(http401).lastErrorMessage->empty());

    // A failed question about a recording in processing keeps it there.
    const QString processing = QStringLiteral("processing");
    // In this state the step asks for the recording's details instead of sending it again, so the
    // reply is queued on detail.
    putManifest(processing, test::manifestJson(processing, R"("syncState":"serverProcessing","serverJobId":"j")"));
    detail(processing).reply(test::FakeResponse::garbage("not http at all"));
    EXPECT_FALSE(step(processing));
    const RecordingBackupManifest kept = manifest(processing);
    EXPECT_EQ(kept.syncState, State::serverProcessing);
    // The job id must survive the failed question, as the recording is still in the service's
    // hands and will be asked about again.
    EXPECT_EQ(kept.serverJobId, "j");
    // Not the live recording's sentence: the capture has long ended.
    EXPECT_EQ(kept.lastErrorMessage, "We couldn't reach Vell. Check your internet connection and try again.");
}

TEST_F(SyncStepTest, AFailedRemovalAfterReadyCountsAsAFailureAndPostsNothing)
{
    const QString id = QStringLiteral("stuck");
    putManifest(id, test::manifestJson(id, R"("syncState":"localReady","transcript":"t")"));
    // A file that cannot be deleted makes the removal of the folder fail after the service has
    // already answered "ready".
    const QString pinned = folder(id) + QStringLiteral("/pinned");
    test::writeBytes(pinned, "x");
    // Root removes anything it may write to, so the file is made immutable;
    // anyone else is refused by a folder without write permission.
    const bool immutable = QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), pinned }) == 0;
    if (!immutable)
        ::chmod(QFile::encodeName(folder(id)).constData(), 0500);
    // Undoes both obstacles however the test ends, including the skip below; otherwise the
    // temporary folder could not be cleaned up. It is set up before the first possible early exit
    // for that reason.
    const auto restore = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), pinned });
        ::chmod(QFile::encodeName(folder(id)).constData(), 0700);
    });
    // Root is not held back by mode bits, so without the immutable flag the removal would succeed
    // and there would be no failure to test.
    if (::geteuid() == 0 && !immutable)
        GTEST_SKIP() << "chattr +i is not available here";

    transcript(id).reply(200, test::detailJson(id, "ready"));
    // The upload itself worked, but the step counts as done only once the backup is gone, so it
    // returns false and no finished notice is posted.
    EXPECT_FALSE(step(id));
    EXPECT_TRUE(m_finished.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder(id)));
    // The immutable flag sits on one file and leaves the folder writable, so the failure can be
    // recorded in the manifest. With mode 0500 no new file can be created in the folder, so no
    // message is expected there.
    if (immutable) {
        EXPECT_TRUE(manifest(id).lastErrorMessage.has_value());
    }
}
