#pragma once

namespace vell {

// Which bulk library operation runs.
enum class LibraryBulkOperationKind { moving, movingToTrash, restoring, deletingPermanently };

// The bulk operation in progress: its kind, how many recordings it was asked
// to handle and how many are done so far.
struct LibraryBulkOperation {
    LibraryBulkOperationKind kind = LibraryBulkOperationKind::moving;
    int totalCount = 0;
    int completedCount = 0;

    friend bool operator==(const LibraryBulkOperation&, const LibraryBulkOperation&) = default;
};

} // namespace vell
