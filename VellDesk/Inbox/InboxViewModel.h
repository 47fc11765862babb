#pragma once

#include "Foundation/Async/LifetimeGuard.h"
#include "Inbox/InboxUploadPhase.h"
#include "Models/InboxRow.h"
#include "Models/Recording.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class APIClient;

// Everything the inbox screen shows and does that is not layout: the
// cursor-paged rows of one source filter and folder, the paste composer,
// the picked file and its upload, and new assistant threads. Lives on the
// main thread; `changed` follows every change of state.
//
// Only replies for the current list are applied: a reload supersedes every
// earlier reload and further page, so rows of another filter or folder, or
// a page of a list that has since been reloaded, never show.
class InboxViewModel final : public QObject {
    Q_OBJECT

public:
    static constexpr int kPageSize = 50;

    InboxViewModel(APIClient* apiClient, std::optional<InboxSourceKind> sourceKind, std::optional<QString> folderId,
        QObject* parent = nullptr);
    ~InboxViewModel() override;

    const std::vector<InboxRow>& rows() const { return m_rows; }
    const std::optional<InboxSourceKind>& sourceKind() const { return m_sourceKind; }
    const std::optional<QString>& folderId() const { return m_folderId; }
    const std::optional<QString>& nextCursor() const { return m_nextCursor; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool isAdding() const { return m_isAdding; }
    const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // The last load of the list failed: an empty list says nothing about the inbox.
    bool listFailed() const { return m_listFailed; }
    void setErrorMessage(std::optional<QString> message);
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    void setStatusMessage(std::optional<QString> message);
    const std::optional<PendingInboxUploadFile>& selectedUploadFile() const { return m_selectedUploadFile; }
    const InboxUploadPhase& uploadPhase() const { return m_uploadPhase; }
    // The bytes of the running upload's body sent so far and its size.
    struct UploadProgress {
        qint64 sent = 0;
        qint64 total = 0;
        bool operator==(const UploadProgress&) const = default;
    };
    const std::optional<UploadProgress>& uploadProgress() const { return m_uploadProgress; }

    // Takes the filter and folder and reloads, unless both are as they are.
    QCoro::Task<void> configure(std::optional<InboxSourceKind> sourceKind, std::optional<QString> folderId);
    // Takes the filter and reloads, also when it is the current one.
    QCoro::Task<void> selectSourceKind(std::optional<InboxSourceKind> sourceKind);
    QCoro::Task<void> reload();
    QCoro::Task<void> loadMore();

    // Each returns the new row's detail, or none when nothing was added.
    QCoro::Task<std::optional<InboxDetailRef>> submitPaste();
    void selectUploadFile(const QString& path);
    QCoro::Task<std::optional<InboxDetailRef>> uploadSelectedFile();
    QCoro::Task<std::optional<InboxDetailRef>> upload(PendingInboxUploadFile file);
    QCoro::Task<std::optional<InboxDetailRef>> startChat();

    // A recording as the service has sent it since the list was loaded (its
    // page's fetch): its row, when loaded, takes its status and duration.
    void followRecording(const Recording& recording);

Q_SIGNALS:
    void changed();

private:
    InboxDetailRef newRowDetail(InboxSourceKind kind, const std::string& id) const;
    // The end of a failed create: its message, and the busy guard falls.
    void failAdding(const std::exception_ptr& error);
    // The end of a successful create: reloads the first page and gives the new row's detail.
    QCoro::Task<std::optional<InboxDetailRef>> finishAdding(InboxSourceKind kind, std::string id);

    APIClient* m_apiClient;
    std::vector<InboxRow> m_rows;
    std::optional<InboxSourceKind> m_sourceKind;
    std::optional<QString> m_folderId;
    std::optional<QString> m_nextCursor;
    bool m_isLoading = false;
    bool m_isLoadingMore = false;
    bool m_isAdding = false;
    bool m_listFailed = false;
    QString m_draft;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_statusMessage;
    std::optional<PendingInboxUploadFile> m_selectedUploadFile;
    InboxUploadPhase m_uploadPhase;
    std::optional<UploadProgress> m_uploadProgress;
    // Counts reloads; a reply is applied only while its list is the current one.
    std::uint64_t m_listGeneration = 0;
    LifetimeGuard m_lifetime;
};

} // namespace vell
