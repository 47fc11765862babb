#pragma once

#include "Models/SearchResponse.h"
#include "Models/UnifiedSearchResponse.h"
#include "UI/KeyedRowsModel.h"

#include <QString>
#include <string>
#include <variant>

namespace vell {

// One hit the search page lists: a transcript line of a recording, or a hit
// of the search over everything.
struct SearchHitRow {
    std::string key;
    std::variant<SearchResult, UnifiedHit> hit;

    explicit SearchHitRow(SearchResult result);
    explicit SearchHitRow(UnifiedHit unified);
};

struct SearchHitRowTraits {
    static const std::string& key(const SearchHitRow& row) { return row.key; }
    static bool showsSame(const SearchHitRow& held, const SearchHitRow& next);
    static void keep(SearchHitRow& held, SearchHitRow&& next) { held = std::move(next); }
};

// The hits of the last search, in the service's order.
class SearchHitsModel final : public ui::KeyedRowsModel<SearchHitRow, SearchHitRowTraits> {
public:
    enum Role {
        // The recording's title, or "Untitled".
        kTitleRole = Qt::UserRole,
        // The speaker of a recording hit, as the language words it; none without one.
        kSpeakerRole,
        // The kind of a hit over everything, in words; none for a recording hit.
        kKindRole,
        // The hit comes from a recording (its symbol is a waveform).
        kFromRecordingRole,
        // Whether the row is a hit over everything.
        kUnifiedRole,
        // The row's identifier: "search-result-row-" and the recording's id,
        // or "unified-result-" and the chunk's id. The UI test mode publishes
        // it as the row's accessible description.
        kIdentifierRole,
    };

    using KeyedRowsModel::KeyedRowsModel;

    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    int rowOf(const std::string& key) const;
};

} // namespace vell
