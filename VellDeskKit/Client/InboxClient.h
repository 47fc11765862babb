#pragma once

#include "Client/ClientFamily.h"
#include "Models/ActionItem.h"
#include "Models/ComparisonSet.h"
#include "Models/InboxResponse.h"
#include "Models/InboxRow.h"
#include "Models/Item.h"
#include "Models/ItemListResponse.h"
#include "Models/ItemUploadOutcome.h"
#include "Models/SummaryAudioState.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vell {

// The unified inbox and its items, their upload, comparisons and action items.
// Reached through APIClient::inbox(); every call goes through the client's
// one send step.
class InboxClient final : public ClientFamily {
public:
    using ClientFamily::ClientFamily;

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

    // A multipart upload, staged in a 0600 file on a worker thread and
    // streamed from disk; the staging file is removed on every road.
    // `progress`, when given, is told the bytes of the request body sent so
    // far and its size, on the main thread, while it goes out.
    QCoro::Task<ItemUploadOutcome> uploadItem(QString localPath, std::optional<QString> folderId = std::nullopt,
        std::optional<QString> title = std::nullopt, UploadProgress progress = {});
};

} // namespace vell
