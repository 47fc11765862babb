#pragma once

#include "Client/ClientFamily.h"
#include "Foundation/Async/CancellationToken.h"
#include "Models/BulkRecordingAction.h"
#include "Models/BulkRecordingOperationResponse.h"
#include "Models/Folder.h"
#include "Models/LiveTranscriptSegment.h"
#include "Models/Person.h"
#include "Models/RealtimeTranscriptionSessionConfig.h"
#include "Models/Recording.h"
#include "Models/RecordingDetail.h"
#include "Models/RecordingShareLink.h"
#include "Models/RecordingType.h"
#include "Models/RematchSpeakersResponse.h"
#include "Models/SearchResponse.h"
#include "Models/Segment.h"
#include "Models/Summary.h"
#include "Models/SummaryAudioState.h"
#include "Models/SummaryGenerationState.h"
#include "Models/UnifiedSearchResponse.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace vell {

// Recordings, their transcripts, summaries and export, the people who speak in
// them, folders and search; the live transcription session and the audio
// upload.
// Reached through APIClient::recordings(); every call goes through the client's
// one send step.
class RecordingsClient final : public ClientFamily {
public:
    using ClientFamily::ClientFamily;

    // Recordings. Ids become one path segment each. A cancelled token aborts
    // the request.
    QCoro::Task<std::vector<Recording>> listRecordings(int skip, int limit, std::optional<RecordingType> type,
        std::optional<QString> folderId, bool trashed, CancellationToken cancel = {});
    QCoro::Task<Recording> createRecording(
        std::optional<QString> title, RecordingType type, QString language, std::optional<QString> folderId);
    QCoro::Task<RecordingDetail> getRecording(QString recordingId);
    QCoro::Task<Recording> updateRecording(
        QString recordingId, std::optional<QString> title, std::optional<RecordingType> type);
    // Absent folder: out of any folder ("folder_id": null).
    QCoro::Task<Recording> moveRecording(QString recordingId, std::optional<QString> folderId);
    QCoro::Task<void> deleteRecording(QString recordingId, bool permanent, CancellationToken cancel = {});
    QCoro::Task<Recording> restoreRecording(QString recordingId);
    QCoro::Task<BulkRecordingOperationResponse> performBulkRecordingOperation(
        QStringList recordingIds, BulkRecordingAction action, std::optional<QString> folderId);
    QCoro::Task<RecordingShareLink> shareRecording(QString recordingId);
    QCoro::Task<std::vector<Segment>> getTranscript(QString recordingId);
    QCoro::Task<Recording> starRecording(QString recordingId);
    QCoro::Task<Recording> unstarRecording(QString recordingId);
    QCoro::Task<std::vector<Recording>> listStarredRecordings();

    // A short-lived session for one live transcription socket.
    // A cancelled `token` aborts the request (the session is no longer wanted).
    QCoro::Task<RealtimeTranscriptionSessionConfig> createTranscriptionSession(
        QString language, int channels, RealtimeTranscriptionPurpose purpose, CancellationToken token = {});

    // Recording transcripts: the transcript gathered live, every segment in
    // order; `isFinal` is not sent. (The audio upload is with the uploads.)
    QCoro::Task<RecordingDetail> saveTranscript(
        QString recordingId, std::vector<LiveTranscriptSegment> segments, std::int64_t durationSeconds);

    // Folders.
    QCoro::Task<std::vector<Folder>> listFolders(CancellationToken cancel = {});
    QCoro::Task<Folder> createFolder(QString name);
    QCoro::Task<Folder> updateFolder(QString folderId, QString name);
    QCoro::Task<void> deleteFolder(QString folderId);

    // Summaries, summary audio and export. The export is sent bare (no
    // content type), on its own: no refresh on 401, and any status but 200
    // fails with "Export failed".
    QCoro::Task<Summary> getSummary(QString recordingId);
    QCoro::Task<Summary> generateSummary(QString recordingId);
    QCoro::Task<SummaryGenerationState> getSummaryGeneration(QString recordingId);
    QCoro::Task<SummaryGenerationState> startSummaryGeneration(QString recordingId);
    QCoro::Task<SummaryAudioState> getSummaryAudio(QString recordingId);
    QCoro::Task<SummaryAudioState> generateSummaryAudio(QString recordingId);
    QCoro::Task<QByteArray> downloadSummaryAudio(QString recordingId);
    QCoro::Task<QString> exportRecording(QString recordingId, QString format, std::optional<QString> locale);

    // People and speaker assignment.
    QCoro::Task<std::vector<Person>> listPeople();
    QCoro::Task<Person> createPerson(QString displayName, std::optional<QString> color);
    QCoro::Task<Person> updatePerson(
        QString personId, std::optional<QString> displayName, std::optional<QString> color);
    QCoro::Task<void> deletePerson(QString personId);
    QCoro::Task<Person> mergePerson(QString personId, QString intoPersonId);
    QCoro::Task<RecordingDetail> assignSpeaker(
        QString recordingId, QString rawLabel, std::optional<QString> personId, std::optional<QString> newDisplayName);
    QCoro::Task<RematchSpeakersResponse> rematchSpeakers(QString recordingId);

    // Search. Every argument is sent, unchecked.
    QCoro::Task<SearchResponse> search(QString query, int limit, int offset);
    QCoro::Task<SearchResponse> semanticSearch(QString query, int limit, double threshold);
    QCoro::Task<SearchResponse> fullTextSearch(QString query, int limit, int offset);
    QCoro::Task<UnifiedSearchResponse> searchAll(QString query, int limit);

    // A multipart upload, staged in a 0600 file on a worker thread and
    // streamed from disk; the staging file is removed on every road.
    // `progress`, when given, is told the bytes of the request body sent so
    // far and its size, on the main thread, while it goes out.
    QCoro::Task<RecordingDetail> uploadRecordingAudio(QString recordingId, QString localPath,
        std::optional<qint64> durationSeconds = std::nullopt, UploadProgress progress = {});
};

} // namespace vell
