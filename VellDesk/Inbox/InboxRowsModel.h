#pragma once

#include "Foundation/Text/SupportedLanguage.h"
#include "Inbox/InboxDisplayRow.h"
#include "Models/InboxRow.h"
#include "UI/KeyedRowsModel.h"

#include <QColor>
#include <functional>
#include <optional>
#include <string>

namespace vell {

// One inbox row as the service sent it, with its display row, made when the
// row is first painted or asked about.
struct InboxRowsEntry {
    InboxRow source;
    mutable std::optional<InboxDisplayRow> display;
};

struct InboxRowsEntryTraits {
    static const std::string& key(const InboxRowsEntry& entry) { return entry.source.id; }
    // Whether the two rows map to the same display row: the fields it is made of.
    static bool showsSame(const InboxRowsEntry& held, const InboxRowsEntry& next);
    static void keep(InboxRowsEntry& held, InboxRowsEntry&& next) { held.source = std::move(next.source); }
};

// The inbox rows the table shows, updated row by row, with the language
// their texts are in and the accent they are drawn in.
class InboxRowsModel final : public ui::KeyedRowsModel<InboxRowsEntry, InboxRowsEntryTraits> {
public:
    using KeyedRowsModel::KeyedRowsModel;

    QVariant data(const QModelIndex& index, int role) const override;

    // The display row at `row`, made on first use; none out of range.
    const InboxDisplayRow* displayRow(int row) const;
    const InboxRow* sourceRow(int row) const;
    int rowOf(const QString& id) const;

    // What the rows show beside themselves; each reports every row changed
    // and returns whether it changed.
    bool setLanguage(SupportedLanguage language);
    bool setAccent(const QColor& accent);
    SupportedLanguage language() const { return m_language; }
    QColor accent() const { return m_accent; }

    // The next page: `fetch` asks for it. A view asks through fetchMore, and
    // the model passes on one request per loading cycle: none while a page
    // loads, none again until the load has ended, none for an empty list.
    void setFetcher(std::function<void()> fetch) { m_fetch = std::move(fetch); }
    void setLoadState(bool canLoadMore, bool isLoadingMore);
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    SupportedLanguage m_language = SupportedLanguage::english;
    QColor m_accent;
    std::function<void()> m_fetch;
    bool m_canLoadMore = false;
    bool m_isLoadingMore = false;
    bool m_didRequestMore = false;
};

} // namespace vell
