/*
 * Keeps the state behind the inbox list (rows, paging cursor, draft, messages, upload phase) and
 * runs the requests that fill or extend it, emitting changed() so that a view can read the state
 * again. Pasting, uploading and starting a chat share one path: take m_isAdding, send the request,
 * then let finishAdding() reload the list and return the detail to select. m_isAdding admits one
 * such task at a time, and m_listGeneration lets a newer reload make older list answers void. The
 * tasks suspend while they wait, so they check the lifetime token before touching members again.
 */
#include "Inbox/InboxViewModel.h"

#include "Audio/AudioFileProbe.h"
#include "Client/AssistantClient.h"
#include "Client/InboxClient.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/Captured.h"
#include "Inbox/InboxText.h"
#include "Inbox/InboxTr.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QtConcurrentRun>
#include <algorithm>

namespace vell {

namespace {

// Row ids in m_rows are this prefix followed by the plain id, and newRowDetail() finds rows by
// that form. followRecording() spells the recording prefix out itself, so the two must change
// together.
const char* kindPrefix(InboxSourceKind kind)
{
    switch (kind) {
    case InboxSourceKind::recording:
        return "recording:";
    case InboxSourceKind::item:
        return "item:";
    case InboxSourceKind::chat:
        return "chat:";
    }
    return "";
}

// An absent cursor marks the last page: loadMore() then returns without a request.
std::optional<QString> cursorOf(const InboxResponse& page)
{
    if (!page.nextCursor)
        return std::nullopt;
    return QString::fromStdString(*page.nextCursor);
}

} // namespace

InboxViewModel::InboxViewModel(
    APIClient* apiClient, std::optional<InboxSourceKind> sourceKind, std::optional<QString> folderId, QObject* parent)
    : QObject(parent)
    , m_apiClient(apiClient)
    , m_sourceKind(sourceKind)
    , m_folderId(std::move(folderId))
{
}

InboxViewModel::~InboxViewModel() = default;

void InboxViewModel::setDraft(const QString& draft)
{
    // An unchanged draft emits nothing, so a listener that writes the same text back from
    // changed() ends the exchange here.
    if (m_draft == draft)
        return;
    m_draft = draft;
    Q_EMIT changed();
}

void InboxViewModel::setErrorMessage(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    Q_EMIT changed();
}

void InboxViewModel::setStatusMessage(std::optional<QString> message)
{
    m_statusMessage = std::move(message);
    Q_EMIT changed();
}

QCoro::Task<void> InboxViewModel::configure(std::optional<InboxSourceKind> sourceKind, std::optional<QString> folderId)
{
    // The same filter and folder cost no request, unlike selectSourceKind(), which reloads even
    // when the kind is unchanged.
    if (sourceKind == m_sourceKind && folderId == m_folderId)
        co_return;
    m_sourceKind = sourceKind;
    m_folderId = std::move(folderId);
    // The cursor belongs to the previous filter. With it dropped before the reload, a loadMore()
    // during the wait finds none and returns instead of fetching a page of the old list.
    m_nextCursor.reset();
    co_await reload();
}

QCoro::Task<void> InboxViewModel::selectSourceKind(std::optional<InboxSourceKind> sourceKind)
{
    m_sourceKind = sourceKind;
    m_nextCursor.reset();
    co_await reload();
}

QCoro::Task<void> InboxViewModel::reload()
{
    if (!m_apiClient)
        co_return;
    auto alive = m_lifetime.alive();
    // Each reload takes a new number. If reload A takes 5 and B takes 6 while A waits, A's answer
    // finds 5 != 6 and leaves without touching the rows or m_isLoading, which are then B's to
    // settle.
    const std::uint64_t generation = ++m_listGeneration;
    m_isLoading = true;
    Q_EMIT changed();
    // Copies in the coroutine frame last until the request has ended, and a filter change during
    // the wait cannot alter them.
    const std::optional<InboxSourceKind> kind = m_sourceKind;
    const std::optional<QString> folder = m_folderId;
    const std::optional<QString> noCursor;
    const std::optional<InboxStatusFilter> anyStatus;
    auto outcome = co_await captured(m_apiClient->inbox().listInbox(kind, anyStatus, folder, kPageSize, noCursor));
    if (!alive || generation != m_listGeneration)
        co_return;
    m_listFailed = outcome.failed();
    // A failure replaces only the message and the failed flag; the rows and cursor from before
    // stay as they were.
    if (outcome.failed()) {
        m_errorMessage = describeExceptionPtr(outcome.error());
    } else {
        InboxResponse page = std::move(outcome).value();
        m_errorMessage.reset();
        m_rows = std::move(page.rows);
        m_nextCursor = cursorOf(page);
    }
    m_isLoading = false;
    Q_EMIT changed();
}

QCoro::Task<void> InboxViewModel::loadMore()
{
    if (!m_apiClient || !m_nextCursor || m_isLoadingMore)
        co_return;
    auto alive = m_lifetime.alive();
    const std::uint64_t generation = m_listGeneration;
    m_isLoadingMore = true;
    Q_EMIT changed();
    const std::optional<InboxSourceKind> kind = m_sourceKind;
    const std::optional<QString> folder = m_folderId;
    const std::optional<QString> cursor = m_nextCursor;
    const std::optional<InboxStatusFilter> anyStatus;
    auto outcome = co_await captured(m_apiClient->inbox().listInbox(kind, anyStatus, folder, kPageSize, cursor));
    if (!alive)
        co_return;
    // Cleared before the generation is compared, because a page that came too late must still
    // release the flag; otherwise the guard at the top would refuse further pages.
    m_isLoadingMore = false;
    // A reload since this page was asked for: the page belongs to a list that is gone.
    if (generation == m_listGeneration) {
        if (outcome.failed()) {
            m_errorMessage = describeExceptionPtr(outcome.error());
        } else {
            InboxResponse page = std::move(outcome).value();
            m_errorMessage.reset();
            m_rows.insert(
                m_rows.end(), std::make_move_iterator(page.rows.begin()), std::make_move_iterator(page.rows.end()));
            m_nextCursor = cursorOf(page);
        }
    }
    Q_EMIT changed();
}

// Ends a paste or chat whose request failed. upload() does this by itself, since it also has a
// phase and a progress value to settle.
void InboxViewModel::failAdding(const std::exception_ptr& error)
{
    m_errorMessage = describeExceptionPtr(error);
    m_isAdding = false;
    Q_EMIT changed();
}

// Expects m_isAdding to be set by the caller and holds it through the reload, so a second add is
// refused until the list has settled. The id is taken by value to live in the coroutine frame
// across that wait.
QCoro::Task<std::optional<InboxDetailRef>> InboxViewModel::finishAdding(InboxSourceKind kind, std::string id)
{
    auto alive = m_lifetime.alive();
    co_await reload();
    if (!alive)
        co_return std::nullopt;
    const InboxDetailRef detail = newRowDetail(kind, id);
    m_isAdding = false;
    Q_EMIT changed();
    co_return detail;
}

InboxDetailRef InboxViewModel::newRowDetail(InboxSourceKind kind, const std::string& id) const
{
    // For an item with id "42" this looks for the row "item:42" and returns that row's own detail.
    // The row can be missing, for instance when the reload failed or was overtaken by a newer one;
    // the detail is then built from the kind and id alone.
    const std::string rowId = kindPrefix(kind) + id;
    for (const InboxRow& row : m_rows) {
        if (row.id == rowId)
            return row.detail;
    }
    return InboxDetailRef { kind, id };
}

QCoro::Task<std::optional<InboxDetailRef>> InboxViewModel::submitPaste()
{
    // A draft of nothing but blanks trims to empty and sends no request.
    const QString text = trimmedDraft(m_draft);
    if (text.isEmpty() || m_isAdding || !m_apiClient)
        co_return std::nullopt;
    auto alive = m_lifetime.alive();
    m_isAdding = true;
    Q_EMIT changed();
    const bool isLink = looksLikeLink(text);
    const std::optional<QString> noTitle;
    // Exactly one of body and url is set: a link goes out as an "article" with a url, any other
    // text as a "note" with a body.
    const std::optional<QString> body = isLink ? std::nullopt : std::optional<QString>(text);
    const std::optional<QString> url = isLink ? std::optional<QString>(text) : std::nullopt;
    const QString source = isLink ? QStringLiteral("url") : QStringLiteral("paste");
    const QString kind = isLink ? QStringLiteral("article") : QStringLiteral("note");
    const std::optional<QString> folder = m_folderId;
    auto outcome = co_await captured(m_apiClient->inbox().createItem(source, kind, noTitle, body, url, folder));
    if (!alive)
        co_return std::nullopt;
    if (outcome.failed()) {
        failAdding(outcome.error());
        co_return std::nullopt;
    }
    const std::string itemId = outcome.value().id;
    // Cleared only after the service took the text, so a failed request leaves the draft in place
    // for another try.
    m_draft.clear();
    m_errorMessage.reset();
    // Survives the reload that follows, which writes the error message but not the status message.
    m_statusMessage = isLink ? InboxTr::tr("Link added to Inbox.") : InboxTr::tr("Text added to Inbox.");
    Q_EMIT changed();
    co_return co_await finishAdding(InboxSourceKind::item, itemId);
}

void InboxViewModel::selectUploadFile(const QString& path)
{
    // The earlier choice goes first, so an unreadable pick leaves nothing for uploadSelectedFile()
    // to send.
    m_selectedUploadFile.reset();
    const QFileInfo info(path);
    // A folder or a path that does not exist fails isFile() and ends up here too.
    if (!info.isFile() || !info.isReadable()) {
        const QString message = InboxTr::tr("The file %1 couldn't be read.").arg(info.fileName());
        m_uploadPhase = InboxUploadPhase::failed(message);
        m_errorMessage = message;
        Q_EMIT changed();
        return;
    }
    PendingInboxUploadFile file;
    file.url = info.absoluteFilePath();
    file.filename = info.fileName();
    file.byteCount = info.size();
    // MatchExtension judges by the file name alone and does not read the content.
    const QString description = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    if (!description.isEmpty())
        file.typeDescription = description;
    m_selectedUploadFile = std::move(file);
    m_uploadPhase = InboxUploadPhase::selected();
    m_errorMessage.reset();
    m_statusMessage.reset();
    Q_EMIT changed();
}

namespace {

// The sentence that refuses a file before it is sent, if any.
QCoro::Task<std::optional<QString>> uploadRefusal(PendingInboxUploadFile file)
{
    const QFileInfo info(file.url);
    // QFileInfo reports size 0 for a missing file as well, so isFile() keeps such a file from
    // being called empty.
    if (info.isFile() && info.size() == 0)
        co_return InboxTr::tr("%1 is empty. Choose a file with something in it.").arg(file.filename);
    const QString mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).name();
    // Other types pass without a probe: "notes.pdf" is let through here, while "talk.mp3" maps to
    // an audio type and goes on to be opened.
    if (!mime.startsWith(QLatin1String("audio/")) && !mime.startsWith(QLatin1String("video/")))
        co_return std::nullopt;
    const QString path = file.url;
    // Runs on the thread pool, so reading the file does not block the thread that awaits it. The
    // lambda holds its own copy of the path.
    QFuture<bool> probing = QtConcurrent::run([path] { return AudioFileProbe::hasReadableAudio(path); });
    const bool readable = co_await probing;
    if (!readable)
        co_return InboxTr::tr("%1 has no audio that can be played. Choose an audio or video file.").arg(file.filename);
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<InboxDetailRef>> InboxViewModel::uploadSelectedFile()
{
    if (!m_selectedUploadFile)
        co_return std::nullopt;
    // Works on a copy and leaves the selection set; upload() drops it only on success, so the same
    // file can be sent again after a failure.
    PendingInboxUploadFile file = *m_selectedUploadFile;
    co_return co_await upload(std::move(file));
}

QCoro::Task<std::optional<InboxDetailRef>> InboxViewModel::upload(PendingInboxUploadFile file)
{
    if (m_isAdding || !m_apiClient)
        co_return std::nullopt;
    auto alive = m_lifetime.alive();
    m_isAdding = true;
    m_uploadPhase = InboxUploadPhase::preparing(InboxTr::tr("Preparing %1...").arg(file.filename));
    m_uploadPhase = InboxUploadPhase::uploading(InboxTr::tr("Uploading %1...").arg(file.filename));
    // An engaged value, even with nothing sent yet, marks the upload as running; the progress
    // callback below ignores reports once it has been reset.
    m_uploadProgress = UploadProgress {};
    Q_EMIT changed();
    // The callback is handed to the client and may outlive this object. QPointer turns null when
    // the object is destroyed, which the callback checks first.
    const QPointer<InboxViewModel> self(this);
    APIClient::UploadProgress progress = [self](qint64 sent, qint64 total) {
        if (!self || !self->m_uploadProgress)
            return;
        self->m_uploadProgress = UploadProgress { sent, total };
        Q_EMIT self->changed();
    };
    // Read before the first wait, so the file goes to the folder that was open when the upload
    // began, even if configure() switches folders during the probe.
    const std::optional<QString> folder = m_folderId;
    const std::optional<QString> noTitle;
    // Refused here with a sentence: an empty file, or one that claims to be
    // audio or video (by its name) and that FFmpeg cannot read as audio.
    const std::optional<QString> refusal = co_await uploadRefusal(file);
    if (!alive)
        co_return std::nullopt;
    if (refusal) {
        m_uploadProgress.reset();
        m_uploadPhase = InboxUploadPhase::failed(*refusal);
        m_errorMessage = *refusal;
        m_isAdding = false;
        Q_EMIT changed();
        co_return std::nullopt;
    }
    auto outcome = co_await captured(m_apiClient->inbox().uploadItem(file.url, folder, noTitle, std::move(progress)));
    if (!alive)
        co_return std::nullopt;
    // Reset for success and failure alike, before the phase changes, so that a late progress
    // report cannot bring it back.
    m_uploadProgress.reset();
    if (outcome.failed()) {
        const QString message = describeExceptionPtr(outcome.error());
        m_uploadPhase = InboxUploadPhase::failed(message);
        m_errorMessage = message;
        m_isAdding = false;
        Q_EMIT changed();
        co_return std::nullopt;
    }
    const ItemUploadOutcome result = std::move(outcome).value();
    InboxSourceKind kind = InboxSourceKind::item;
    std::string id;
    m_errorMessage.reset();
    // The service answers with either an item or a recording. The kind chosen here also decides
    // which row prefix finishAdding() looks for, and a recording stays in the processing phase
    // because its transcription goes on after the upload.
    if (const Item* item = result.itemValue()) {
        id = item->id;
        const QString message = InboxTr::tr("Added %1 to Inbox.").arg(file.filename);
        m_statusMessage = message;
        m_uploadPhase = InboxUploadPhase::added(message);
    } else {
        kind = InboxSourceKind::recording;
        id = result.recordingValue()->recordingId;
        const QString message = InboxTr::tr("Added %1 to Inbox. Transcription has started.").arg(file.filename);
        m_statusMessage = message;
        m_uploadPhase = InboxUploadPhase::processing(message);
    }
    m_selectedUploadFile.reset();
    Q_EMIT changed();
    co_return co_await finishAdding(kind, id);
}

// Brings one listed row in line with a recording obtained elsewhere, without a request. A
// recording that is not among the loaded rows changes nothing.
void InboxViewModel::followRecording(const Recording& recording)
{
    const std::string id = "recording:" + recording.id;
    const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const InboxRow& each) { return each.id == id; });
    if (row == m_rows.end())
        return;
    // Where the service's processing stands; a row it marked otherwise
    // (archived, waiting for input) keeps its own word.
    const InboxStatus status = recording.status == RecordingStatus::ready ? InboxStatus::ready
        : recording.status == RecordingStatus::failed                     ? InboxStatus::failed
                                                                          : InboxStatus::processing;
    const bool follows = row->status == InboxStatus::ready || row->status == InboxStatus::processing
        || row->status == InboxStatus::failed;
    // A processing row becomes ready when the recording is ready, while an archived row stays
    // archived but can still take a new duration below.
    const InboxStatus shown = follows ? status : row->status;
    // A recording without a duration does not erase a known one: a row showing 60 seconds keeps
    // 60.
    const std::optional<std::int64_t> duration
        = recording.durationSeconds ? recording.durationSeconds : row->durationSeconds;
    // Handing in the same recording again ends here, so repeated fetches cause no further
    // changed() signals.
    if (shown == row->status && duration == row->durationSeconds)
        return;
    row->status = shown;
    row->durationSeconds = duration;
    Q_EMIT changed();
}

// Creates a chat without a scope and follows the same path as a paste, but sets no status message:
// the returned detail is the only sign of success besides the reloaded list.
QCoro::Task<std::optional<InboxDetailRef>> InboxViewModel::startChat()
{
    if (m_isAdding || !m_apiClient)
        co_return std::nullopt;
    auto alive = m_lifetime.alive();
    m_isAdding = true;
    Q_EMIT changed();
    const std::optional<CompanionScope> noScope;
    auto outcome = co_await captured(m_apiClient->assistant().createCompanionChat(noScope));
    if (!alive)
        co_return std::nullopt;
    if (outcome.failed()) {
        failAdding(outcome.error());
        co_return std::nullopt;
    }
    const std::string chatId = outcome.value().id;
    co_return co_await finishAdding(InboxSourceKind::chat, chatId);
}

} // namespace vell

#include "moc_InboxViewModel.cpp"
