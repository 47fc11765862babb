/*
 * Takes one audio file to the service in steps that build on each other: choose the file, create a
 * note recording, upload the audio into it, then read the status that comes back. m_busy covers
 * the whole run, including the open panel, while m_isImporting starts only once a file is chosen.
 * Failures after that point end in fail(), which publishes them through one changed signal.
 */
#include "MainWindow/ImportViewModel.h"

#include "Client/RecordingsClient.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "MainWindow/MainWindowPresenter.h"
#include "MainWindow/MainWindowText.h"
#include "MainWindow/MainWindowTr.h"

#include <QFileInfo>

namespace vell {

ImportViewModel::ImportViewModel(MainWindowPresenter& presenter, QObject* parent)
    : QObject(parent)
    , m_presenter(presenter)
{
}

QStringList ImportViewModel::allowedTypes()
{
    return { QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a"), QStringLiteral("ogg"),
        QStringLiteral("webm"), QStringLiteral("opus"), QStringLiteral("flac") };
}

// Hiding the error leaves the state and message as they are. An unchanged value emits nothing, so
// a view that writes the flag back from its changed handler does not loop.
void ImportViewModel::setShowError(bool show)
{
    if (m_showError == show)
        return;
    m_showError = show;
    Q_EMIT changed();
}

// The fields are set before the single signal, so a slot sees them agree. Callers clear m_busy
// first, which lets such a slot start the next import.
void ImportViewModel::fail(const QString& message)
{
    m_errorMessage = message;
    m_showError = true;
    m_importState = ImportState::error;
    m_isImporting = false;
    Q_EMIT changed();
}

QCoro::Task<void> ImportViewModel::importAudioFile(APIClient* client, QWidget* context)
{
    // One import at a time: a second request while one runs (or its panel is
    // open) leaves the running one's banner and state alone.
    if (m_busy || !client)
        co_return;
    m_busy = true;
    auto alive = m_lifetime.alive();
    const QString panelTitle = MainWindowTr::tr("Import Audio File");
    const std::optional<QString> chosen = co_await m_presenter.chooseAudioFile(context, panelTitle, allowedTypes());
    if (!alive)
        co_return;
    // A dismissed panel keeps the last import's state and filename and emits nothing, as nothing
    // on show has changed.
    if (!chosen || chosen->isEmpty()) {
        m_busy = false;
        co_return;
    }
    const QFileInfo file(*chosen);
    m_currentFilename = file.fileName();
    // Drops the previous upload's figures, so they do not appear beside the new filename.
    m_uploadProgress.reset();
    m_isImporting = true;
    m_importState = ImportState::importing;
    Q_EMIT changed();

    // "talk.final.mp3" is titled "talk.final": only the last extension goes.
    const QString title = file.completeBaseName();
    const std::optional<QString> optionalTitle = title;
    auto created = co_await captured(
        client->recordings().createRecording(optionalTitle, RecordingType::note, QStringLiteral("en"), std::nullopt));
    if (!alive)
        co_return;
    if (created.failed()) {
        m_busy = false;
        fail(UserFacingErrorFormatter::message(created.error(), UserFacingErrorContext::recording));
        co_return;
    }
    const QString recordingId = QString::fromStdString(created.value().id);
    QPointer<ImportViewModel> self(this);
    // The callback holds a QPointer because it may be called after this object is gone. A report
    // that arrives once the import has ended, or repeats the last one, such as 500 of 1000 twice,
    // emits nothing.
    APIClient::UploadProgress progress = [self](qint64 sent, qint64 total) {
        const UploadProgress reported { sent, total };
        if (!self || !self->m_isImporting || self->m_uploadProgress == reported)
            return;
        self->m_uploadProgress = reported;
        Q_EMIT self->uploadProgressChanged();
    };
    const QString path = file.absoluteFilePath();
    auto uploaded = co_await captured(
        client->recordings().uploadRecordingAudio(recordingId, path, std::nullopt, std::move(progress)));
    if (!alive)
        co_return;
    if (uploaded.failed()) {
        // The recording has no audio: it goes, whether or not the removal works.
        auto removed = co_await captured(client->recordings().deleteRecording(recordingId, true));
        // The user is told of the upload's error, not of the removal's.
        Q_UNUSED(removed);
        if (!alive)
            co_return;
        m_busy = false;
        fail(UserFacingErrorFormatter::message(uploaded.error(), UserFacingErrorContext::recording));
        co_return;
    }
    m_busy = false;
    const RecordingDetail& detail = uploaded.value();
    // An upload that went through can still fail on the service: a failed status counts, and so
    // does a non-empty message under another status. An empty message alone does not.
    const bool failedOnService
        = detail.status == RecordingStatus::failed || (detail.failureMessage && !detail.failureMessage->empty());
    if (!failedOnService) {
        m_importState = ImportState::done;
        m_isImporting = false;
        Q_EMIT changed();
        co_return;
    }
    const QString fallback
        = MainWindowTr::tr("We couldn't transcribe that audio file right now. Please try again in a moment.");
    // Stays unset when the service gave no message, so the formatter has only the fallback to go
    // on.
    std::optional<QString> serverText;
    if (detail.failureMessage)
        serverText = QString::fromStdString(*detail.failureMessage);
    fail(UserFacingErrorFormatter::serverMessageOrFallback(serverText, fallback));
}

} // namespace vell

#include "moc_ImportViewModel.cpp"
