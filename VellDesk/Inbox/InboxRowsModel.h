#pragma once

#include "Inbox/InboxDisplayRow.h"
#include "Models/InboxRow.h"
#include "UI/KeyedRowsModel.h"

#include <QByteArray>
#include <QHash>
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

// The inbox rows the table shows, updated row by row. A row tells what it
// shows through its roles: the title as its display text, the spoken label
// as its accessible text, and the roles below. The texts are worded by the
// view's formatter, which knows the interface language.
class InboxRowsModel final : public ui::KeyedRowsModel<InboxRowsEntry, InboxRowsEntryTraits> {
    Q_OBJECT

public:
    enum Role {
        MetadataRole = Qt::UserRole + 1, // QString: source, sublabel, date and duration
        StatusLabelRole, // QString, or none: the status shown beside the title
        StatusToneRole, // int: the InboxDisplayRow::StatusTone of the status
        IconRole, // QString: the row's symbol name
        SourceKindRole, // int: the row's InboxSourceKind
    };

    // Words one row for the screen.
    using Formatter = std::function<InboxDisplayRow(const InboxRow&)>;

    explicit InboxRowsModel(Formatter format, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;

    // The display row at `row`, made on first use; none out of range.
    const InboxDisplayRow* displayRow(int row) const;
    const InboxRow* sourceRow(int row) const;
    int rowOf(const QString& id) const;

    QHash<int, QByteArray> roleNames() const override;

    // The formatter words rows otherwise now (the language changed): the
    // texts are made anew and every row is reported changed.
    void rewordRows();

    // The next page: a view asks through fetchMore, and the model passes on
    // one request per loading cycle as moreRequested: none while a page
    // loads, none again until the load has ended, none for an empty list.
    void setLoadState(bool canLoadMore, bool isLoadingMore);
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

Q_SIGNALS:
    void moreRequested();

private:
    Formatter m_format;
    bool m_canLoadMore = false;
    bool m_isLoadingMore = false;
    bool m_didRequestMore = false;
};

} // namespace vell
