#pragma once

#include "Client/ClientRequest.h"
#include "Client/DictationCleanupStreamEvent.h"
#include "Client/EdgeTransport.h"
#include "Client/HTTPMethod.h"
#include "Client/MessageResponse.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Models/ActionItem.h"
#include "Models/AgentAction.h"
#include "Models/AgentCapabilitiesResponse.h"
#include "Models/AgentDefinition.h"
#include "Models/AgentRun.h"
#include "Models/AuthResponse.h"
#include "Models/BrainContextResponse.h"
#include "Models/BrainGraph.h"
#include "Models/BrainPage.h"
#include "Models/BrainProjection.h"
#include "Models/BrainReviewPack.h"
#include "Models/BrainSpace.h"
#include "Models/BulkRecordingAction.h"
#include "Models/BulkRecordingOperationResponse.h"
#include "Models/CompanionConversation.h"
#include "Models/CompanionStreamEvent.h"
#include "Models/ComparisonSet.h"
#include "Models/DataOwnershipMap.h"
#include "Models/DictationCleanupContext.h"
#include "Models/DictationEntryDTO.h"
#include "Models/Entity.h"
#include "Models/EntityPage.h"
#include "Models/Folder.h"
#include "Models/InboxResponse.h"
#include "Models/InboxRow.h"
#include "Models/Item.h"
#include "Models/ItemListResponse.h"
#include "Models/ItemUploadOutcome.h"
#include "Models/LiveTranscriptSegment.h"
#include "Models/McpIngestionConnection.h"
#include "Models/MemoryProposal.h"
#include "Models/Person.h"
#include "Models/RealtimeTranscriptionSessionConfig.h"
#include "Models/Recording.h"
#include "Models/RecordingDetail.h"
#include "Models/RecordingShareLink.h"
#include "Models/RecordingType.h"
#include "Models/RematchSpeakersResponse.h"
#include "Models/Reminder.h"
#include "Models/SearchResponse.h"
#include "Models/Segment.h"
#include "Models/SelfHostMigrationContract.h"
#include "Models/SelfHostProvision.h"
#include "Models/Summary.h"
#include "Models/SummaryAudioState.h"
#include "Models/SummaryGenerationState.h"
#include "Models/SystemInfo.h"
#include "Models/TelegramLinkStatus.h"
#include "Models/TranscriptionOptions.h"
#include "Models/UnifiedSearchResponse.h"
#include "Models/UpdateSettingsRequest.h"
#include "Models/User.h"
#include "Models/UserIdentity.h"
#include "Models/UserSettings.h"
#include "Models/VoiceEnrollmentResponse.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <QVariantMap>
#include <coroutine>
#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace vell {
class APIRequest;
class OpenReply;
} // namespace vell

namespace vell {

// The one client of the service's REST interface. Lives on the main thread;
// its operations are coroutines, and code between two awaits runs without
// interruption, which is what serialises its state. It builds every request,
// sends it with its log lines and breadcrumbs, answers a 401 with one shared
// token refresh and one retry, and maps every failure to APIError.
using OpenReplyHandle = std::shared_ptr<OpenReply>;

class APIClient : public QObject, public EdgeTransport {
    Q_OBJECT
public:
    // The largest recording file the client uploads: 200 MiB.
    static constexpr qint64 maxUploadBytes = 209'715'200;
    // Every request starts with this time-out: the longest it may go
    // without a byte moving.
    static constexpr double kDefaultTimeoutSeconds = 60.0;
    // And with this deadline for the whole transfer, so that a reply that
    // trickles in never keeps its caller waiting for ever.
    static constexpr double kDefaultDeadlineSeconds = 180.0;
    // The deadline of a download that may be large (audio, an export) on a
    // slow connection.
    static constexpr double kLargeDownloadDeadlineSeconds = 1800.0;
    // The deadline of an upload of up to maxUploadBytes.
    static constexpr double kUploadDeadlineSeconds = 3600.0;

    using UploadOperation = std::function<QCoro::Task<std::optional<HTTPReply>>(const BuiltRequest&)>;

    // `session` is used unchanged when given (the client does not take it
    // over); otherwise the client makes its own.
    explicit APIClient(QUrl baseURL, std::optional<QString> accessToken = std::nullopt,
        QNetworkAccessManager* session = nullptr, QObject* parent = nullptr);
    ~APIClient() override;

    const QUrl& baseURL() const { return m_baseURL; }
    // Null once the session is gone (a session given by the owner may go
    // first): every request then fails as a closed client's.
    QNetworkAccessManager* session() const;

    // Absent clears the token. Replacing either token makes a refresh that is
    // still on the network change nothing when it comes back.
    void setAccessToken(std::optional<QString> token);
    void setRefreshToken(std::optional<QString> token);
    const std::optional<QString>& currentAccessToken() const { return m_accessToken; }
    const std::optional<QString>& currentRefreshToken() const { return m_refreshToken; }

    // The clock the requests' overall deadlines run on; the system's unless
    // set. The clock must outlive the client.
    void setClock(Clock& clock) { m_clock = &clock; }

    // Builds a request: base URL + path (the base's own path stays in front;
    // characters not allowed in a path are percent-encoded, "%XX" escapes made
    // by pathSegment stay), the query items exactly as given, the headers of
    // the request's road ("Content-Type" "application/json" unless it is an
    // upload or bare), "Authorization" when a token is held, the time-out
    // (60 s unless given), the overall deadline (180 s unless given) on the
    // client's clock and the encoded body. Throws APIError::invalidURL,
    // or the body's own encoding error.
    BuiltRequest makeRequest(const APIRequest& spec) const;
    BuiltRequest makeRequest(HTTPMethod method, QString path) const;

    // The three call operations. `T` is a record or a list of records. Each
    // sends through performRequest with the request's report extras. The
    // bodies of the templates are in Client/APIClientCalls.h, with the
    // request and the JSON codec they need, for the endpoints that call them.
    template <class T> QCoro::Task<T> request(APIRequest spec);
    QCoro::Task<void> requestVoid(APIRequest spec);
    QCoro::Task<QByteArray> requestData(APIRequest spec);
    // A request with nothing but a method and a path.
    template <class T> QCoro::Task<T> request(HTTPMethod method, QString path);
    QCoro::Task<void> requestVoid(HTTPMethod method, QString path);
    QCoro::Task<QByteArray> requestData(HTTPMethod method, QString path);

    // The send step every request leaves through, and its twin for uploads,
    // which runs `upload` (once, and once more for the retry) in place of
    // the plain send.
    QCoro::Task<HTTPReply> performRequest(
        BuiltRequest request, QString path, QString method, QVariantMap extra = {}, CancellationToken token = {});
    QCoro::Task<HTTPReply> performUpload(
        BuiltRequest request, QString path, QString method, QVariantMap extra, UploadOperation upload);

    // The 401 reaction: a new access token, or APIError::unauthorized.
    QCoro::Task<QString> handleUnauthorized(QString path);
    // The single-flight refresh: every caller during one refresh gets its
    // outcome; only the first sends.
    QCoro::Task<QString> autoRefresh();

    // The text of an httpError for a failed reply; never empty.
    static QString serverErrorMessage(const QByteArray& body, int statusCode);

    // Decodes a reply as T; a failure becomes APIError::decodingError
    // (Client/APIClientCalls.h).
    template <class T> static T decodeReply(const QByteArray& body);

    // Sets "Authorization" to "Bearer " + token (or removes it).
    static void setBearer(BuiltRequest& request, const std::optional<QString>& token);

    // The desktop agent's transport.
    QCoro::Task<DeviceHeartbeatResponse> sendDeviceHeartbeat(DeviceHeartbeatRequest request) override;
    QCoro::Task<DesktopActionQueue> listDesktopActions(QString deviceId) override;
    QCoro::Task<DesktopResultResponse> submitChatDesktopResult(
        QString chatId, QString actionId, DesktopResultRequest result) override;
    QCoro::Task<DesktopResultResponse> submitAgentRunDesktopResult(
        QString agentId, QString runId, QString actionId, DesktopResultRequest result) override;

    // Dictation clean-up and translation; each returns the service's text.
    QCoro::Task<QString> cleanupDictation(
        QString text, QStringList vocabulary, std::optional<DictationCleanupContext> context = std::nullopt);
    QCoro::Task<QString> translateDictation(QString text, QString targetLanguageCode, QString targetLanguageName,
        QStringList vocabulary, std::optional<DictationCleanupContext> context = std::nullopt);

    // The two event streams. Every failure before the reply is accepted is
    // thrown (APIError, the 401 refresh and retry included); afterwards
    // failures arrive as an `error` event, after which the stream ends.
    // Letting go of the stream stops the transfer.
    QCoro::Task<AsyncStream<CompanionStreamEvent>> sendCompanionMessage(QString chatId, QString content,
        std::optional<QString> viewingRecordingId, std::optional<QString> viewingFolderId, QStringList capabilities,
        QDateTime date, QTimeZone timeZone);
    QCoro::Task<AsyncStream<DictationCleanupStreamEvent>> streamDictationCleanup(
        QString text, QStringList vocabulary, std::optional<DictationCleanupContext> context = std::nullopt);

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

    // Realtime sessions: a short-lived session for one live transcription
    // socket, and a realtime voice session.
    // A cancelled `token` aborts the request (the session is no longer wanted).
    QCoro::Task<RealtimeTranscriptionSessionConfig> createTranscriptionSession(
        QString language, int channels, RealtimeTranscriptionPurpose purpose, CancellationToken token = {});
    QCoro::Task<RealtimeVoiceSession> createVoiceSession(RealtimeVoiceMode mode, std::optional<QString> agentId,
        bool includeConversationId, std::optional<QString> branchId, std::optional<QString> environment);

    // Recording transcripts: the transcript gathered live, every segment in
    // order; `isFinal` is not sent. (The audio upload is with the uploads.)
    QCoro::Task<RecordingDetail> saveTranscript(
        QString recordingId, std::vector<LiveTranscriptSegment> segments, std::int64_t durationSeconds);

    // Assistant chats (the message stream is with the event streams).
    QCoro::Task<CompanionConversation> createCompanionChat(std::optional<CompanionScope> scope);
    QCoro::Task<CompanionConversationList> listCompanionChats(std::optional<int> limit, std::optional<QString> before);
    QCoro::Task<CompanionConversationDetail> getCompanionChat(
        QString chatId, std::optional<int> messagesLimit, std::optional<QString> beforeMessageId);
    QCoro::Task<CompanionConversation> updateCompanionChat(QString chatId, std::optional<QString> title,
        std::optional<CompanionScope> scope, std::optional<bool> pinned, std::optional<bool> archived);
    QCoro::Task<void> deleteCompanionChat(QString chatId);

    // Sign-in and the account. The returned tokens are the caller's to keep.
    // `register` is a keyword: the operation is `register_`.
    QCoro::Task<AuthResponse> register_(QString email, QString password, std::optional<QString> region,
        std::optional<QString> locale, bool acceptedLegalTerms);
    QCoro::Task<AuthResponse> login(QString email, QString password, std::optional<QString> locale);
    QCoro::Task<MessageResponse> requestMagicLink(QString email, std::optional<QString> client,
        std::optional<QString> region, std::optional<QString> locale, std::optional<bool> acceptedLegalTerms,
        std::optional<QString> legalTermsVersion, std::optional<QString> legalPrivacyVersion);
    QCoro::Task<MessageResponse> requestPasswordReset(QString email, std::optional<QString> locale);
    QCoro::Task<AuthResponse> verifyMagicLink(QString token);
    QCoro::Task<User> getCurrentUser();
    QCoro::Task<MessageResponse> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<MessageResponse> logout(std::optional<QString> refreshToken);
    QCoro::Task<MessageResponse> deleteAccount();

    // Settings, identity and voice sharing.
    // `deadlineSeconds`, when given, in place of the default overall deadline.
    QCoro::Task<UserSettings> getSettings(std::optional<double> deadlineSeconds = std::nullopt);
    QCoro::Task<TranscriptionOptions> getTranscriptionOptions();
    QCoro::Task<UserSettings> updateSettings(UpdateSettingsRequest update);
    QCoro::Task<UserIdentity> getIdentity();
    QCoro::Task<UserIdentity> updateIdentity(std::optional<QString> firstName, std::optional<QString> lastName);
    QCoro::Task<VoiceSharingState> getVoiceSharing();
    QCoro::Task<VoiceSharingState> enableVoiceSharing();
    QCoro::Task<VoiceSharingState> disableVoiceSharing();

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

    // Inbox and items (the item upload is with the uploads).
    QCoro::Task<InboxResponse> listInbox(std::optional<InboxSourceKind> sourceKind,
        std::optional<InboxStatusFilter> status, std::optional<QString> folderId, int limit,
        std::optional<QString> cursor);
    QCoro::Task<Item> createItem(QString source, QString kind, std::optional<QString> title,
        std::optional<QString> body, std::optional<QString> url, std::optional<QString> folderId);
    QCoro::Task<ItemListResponse> listItems(std::optional<QString> source, std::optional<QString> kind,
        std::optional<QString> folderId, int limit, int offset);
    QCoro::Task<Item> getItem(QString itemId);
    QCoro::Task<void> deleteItem(QString itemId);
    QCoro::Task<SummaryAudioState> getItemSummaryAudio(QString itemId);
    QCoro::Task<SummaryAudioState> generateItemSummaryAudio(QString itemId);
    QCoro::Task<QByteArray> downloadItemSummaryAudio(QString itemId);

    // The Brain: overview, graph and entity pages.
    QCoro::Task<BrainProjection> getBrain();
    // An empty focus is left out like an absent one.
    QCoro::Task<BrainGraph> getBrainGraph(std::optional<QString> focus, bool includeSources, int limit);
    QCoro::Task<EntityPage> getEntityPage(QString entityId);

    // Brain spaces and review packs.
    QCoro::Task<BrainSpacesResponse> listBrainSpaces();
    QCoro::Task<BrainSpace> createBrainSpace(BrainSpaceCreateRequest space);
    QCoro::Task<BrainSpaceMember> addBrainSpaceMember(QString spaceId, QString email, QString role);
    QCoro::Task<BrainSpaceHome> getBrainSpaceHome(QString spaceId);
    QCoro::Task<BrainPagesResponse> listBrainSpacePages(QString spaceId);
    QCoro::Task<BrainPage> createBrainSpacePage(QString spaceId, BrainSpacePageCreateRequest page);
    QCoro::Task<BrainReviewPacksResponse> listBrainReviewPacks(QString spaceId, std::optional<QString> status);
    QCoro::Task<BrainReviewPack> acceptBrainReviewPack(QString spaceId, QString packId);
    // Without a reason the body is {"reason": null}.
    QCoro::Task<BrainReviewPack> rejectBrainReviewPack(QString spaceId, QString packId, std::optional<QString> reason);
    QCoro::Task<BrainReviewPack> matchBrainSpace(QString spaceId, BrainSpaceMatchRequest match);
    QCoro::Task<BrainContextResponse> getBrainSpaceContext(QString spaceId, BrainSpaceContextRequest context);
    QCoro::Task<BrainExportResponse> exportBrainSpace(QString spaceId, QString profile);

    // Memory proposals.
    QCoro::Task<MemoryProposalList> listMemoryProposals(std::optional<QString> status, int limit);
    QCoro::Task<MemoryProposal> acceptMemoryProposal(QString proposalId);
    QCoro::Task<MemoryProposal> rejectMemoryProposal(QString proposalId, std::optional<QString> reason);

    // Dictation history and dictionary sync. Paths carry the lower-case UUID.
    QCoro::Task<std::vector<DictationEntryDTO>> listDictationEntries();
    QCoro::Task<DictationEntryDTO> createDictationEntry(CreateDictationEntryRequest entry);
    QCoro::Task<void> deleteDictationEntry(Uuid entryId);
    QCoro::Task<std::vector<DictionaryWordDTO>> listDictionaryWords();
    QCoro::Task<DictionaryWordDTO> createDictionaryWord(CreateDictionaryWordRequest word);
    QCoro::Task<void> deleteDictionaryWord(Uuid wordId);

    // Telegram linking.
    QCoro::Task<TelegramLinkStatus> getTelegramLink();
    QCoro::Task<TelegramPairing> startTelegramLink();
    QCoro::Task<TelegramLinkStatus> claimTelegramLink(QString code);
    QCoro::Task<void> deleteTelegramLink();

    // System information and self-hosting.
    QCoro::Task<SystemInfo> getSystemInfo();
    QCoro::Task<DataOwnershipMap> getSystemDataMap();
    QCoro::Task<SelfHostMigrationContract> getSelfHostMigrationContract();
    QCoro::Task<SelfHostProvisionResponse> provisionSelfHost(SelfHostProvisionRequest provision);

    // MCP source connections.
    QCoro::Task<std::vector<McpIngestionConnection>> listMcpConnections();
    QCoro::Task<McpIngestionConnection> createMcpConnection(QString serverLabel, QString serverUrl, QString authType,
        std::optional<QString> authToken, std::int64_t syncIntervalMinutes);
    QCoro::Task<McpIngestionConnection> updateMcpConnection(
        QString connectionId, std::optional<bool> enabled, std::optional<std::int64_t> syncIntervalMinutes);
    QCoro::Task<void> syncMcpConnection(QString connectionId);
    QCoro::Task<void> deleteMcpConnection(QString connectionId);

    // Agents and runs.
    QCoro::Task<AgentCapabilitiesResponse> getAgentCapabilities();
    QCoro::Task<AgentListResponse> listAgents(std::optional<int> limit);
    QCoro::Task<AgentDefinition> createAgent(AgentCreateRequest agent);
    QCoro::Task<AgentDefinition> updateAgent(QString agentId, AgentUpdateRequest changes);
    QCoro::Task<void> deleteAgent(QString agentId);
    QCoro::Task<AgentRun> startAgentRun(QString agentId, StartAgentRunRequest start);
    QCoro::Task<AgentRunListResponse> listAgentRuns(
        QString agentId, std::optional<QString> status, std::optional<int> limit);
    QCoro::Task<AgentRunListResponse> listAllAgentRuns(std::optional<QString> status, std::optional<int> limit);
    QCoro::Task<AgentRun> getAgentRun(QString agentId, QString runId);
    QCoro::Task<AgentStepListResponse> listAgentRunSteps(QString agentId, QString runId);
    // Always sends a JSON object, "{}" without a reason.
    QCoro::Task<AgentRun> cancelAgentRun(QString agentId, QString runId, std::optional<QString> reason);
    QCoro::Task<AgentActionListResponse> listAgentActions(std::optional<QString> status, std::optional<int> limit);
    QCoro::Task<AgentActionListResponse> listAgentRunActions(QString agentId, QString runId);
    QCoro::Task<ResolveAgentActionResponse> resolveAgentAction(
        QString agentId, QString runId, QString actionId, ResolveAgentActionRequest decision);

    // Reminders.
    QCoro::Task<ReminderListResponse> listReminders(std::optional<QString> status, std::optional<int> limit);
    QCoro::Task<Reminder> createReminder(ReminderCreateRequest reminder);
    // A POST without any body.
    QCoro::Task<Reminder> cancelReminder(QString reminderId);

    // Comparisons and action items.
    QCoro::Task<ComparisonSet> createComparison(
        QStringList itemIds, std::optional<QString> title, std::optional<QString> intent);
    QCoro::Task<std::vector<ComparisonListEntry>> listComparisons(int limit, int offset);
    QCoro::Task<ComparisonSet> getComparison(QString comparisonId);
    QCoro::Task<void> deleteComparison(QString comparisonId);
    QCoro::Task<std::vector<ActionItem>> listActionItems(
        std::optional<ActionItemStatus> status, std::optional<ActionItemPriority> priority);
    QCoro::Task<ActionItem> updateActionItem(QString actionItemId, ActionItemStatus status);
    QCoro::Task<void> deleteActionItem(QString actionItemId);

    // Entities.
    QCoro::Task<std::vector<Entity>> listEntities(std::optional<EntityType> type);
    QCoro::Task<EntityDetail> getEntity(QString entityId);

    // "yyyy-MM-dd" of `date` in `timeZone`, Gregorian calendar.
    static QString clientLocalDate(const QDateTime& date, const QTimeZone& timeZone);

    // Multipart uploads, staged in a 0600 file on a worker thread and
    // streamed from disk; the staging file is removed on every road.
    QCoro::Task<VoiceEnrollmentResponse> enrollVoice(QByteArray audio, QString fileName, QString mimeType,
        std::optional<QString> displayName = std::nullopt, std::optional<QString> personId = std::nullopt);
    // `progress`, when given, is told the bytes of the request body sent so
    // far and its size, on the main thread, while it goes out.
    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;
    QCoro::Task<ItemUploadOutcome> uploadItem(QString localPath, std::optional<QString> folderId = std::nullopt,
        std::optional<QString> title = std::nullopt, UploadProgress progress = {});
    QCoro::Task<RecordingDetail> uploadRecordingAudio(QString recordingId, QString localPath,
        std::optional<qint64> durationSeconds = std::nullopt, UploadProgress progress = {});

Q_SIGNALS:
    // A refresh stored new tokens in the client; whoever keeps the session
    // saves them. Emitted on the main thread.
    void tokensRefreshed(const QString& accessToken, const std::optional<QString>& refreshToken);
    // The signed-in session cannot be renewed: once for each request whose
    // 401 a refresh did not cure. The client keeps its tokens; the owner signs
    // out. Emitted on the main thread.
    void authenticationFailed();

protected:
    LifetimeGuard m_lifetime;

private:
    struct RefreshWaiter;
    class RefreshAwaiter;

    QCoro::Task<HTTPReply> send(
        BuiltRequest request, QString path, QString method, QVariantMap extra, UploadOperation upload);
    QCoro::Task<AuthResponse> runRefresh(QString refreshToken);
    // The shared pieces of the two send steps (plain and event stream).
    static APIError reportTransportFailure(const std::exception_ptr& failure, const QString& method,
        const QString& path, const QVariantMap& extra, bool retry);
    // The 401 reaction of the send steps; `sentAuthorization` is the header
    // the refused request carried.
    QCoro::Task<QString> reactToUnauthorized(QString path, QByteArray sentAuthorization);
    [[noreturn]] void failAfterRefresh();
    // Where a coroutine resumes inside the client: throws the networkError of
    // a closed client (a cancellation, neither reported nor retried) when the
    // client, told by `alive`, or its network session is gone. `client` is
    // only read while alive.
    static void throwIfClosed(const LifetimeGuard::Alive& alive, const APIClient* client);
    QCoro::Task<OpenReplyHandle> openEventStream(BuiltRequest request, QString path);
    // One attempt of an event stream's request, the retry after a refresh as
    // the first: its "→" and "←" lines and "api" breadcrumb; a transport
    // failure reported (with no extra values), logged and thrown.
    QCoro::Task<OpenReplyHandle> openEventStreamAttempt(BuiltRequest request, QString path);
    QCoro::Task<HTTPReply> sendUpload(BuiltRequest request, QString path, QString stagingPath, QVariantMap extra);
    void finishRefresh(const std::optional<QString>& token, const std::exception_ptr& error);

    QUrl m_baseURL;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    QPointer<QNetworkAccessManager> m_session;
    Clock* m_clock = &Clock::system();
    quint64 m_tokenGeneration = 0;
    bool m_isRefreshing = false;
    std::vector<std::shared_ptr<RefreshWaiter>> m_refreshWaiters;
};

} // namespace vell
