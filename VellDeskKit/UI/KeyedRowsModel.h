#pragma once

#include <QAbstractListModel>
#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vell::ui {

// What one `KeyedRowsModel::replaceRows` did to the rows shown.
struct RowChanges {
    bool reset = false;
    int removed = 0;
    int inserted = 0;
    int moved = 0;
    int changed = 0;

    bool any() const { return reset || removed || inserted || moved || changed; }
};

// A flat list of rows, each known by a key of its own (an id), that takes a
// new list row by row: rows whose key went are removed, new keys inserted,
// rows that changed place moved and rows that show something else reported
// as changed, so that a view keeps its scroll position, selection and the
// rows it already laid out. A list with nothing in common with the one shown,
// a list with a repeated key, or one so reordered that moving rows would cost
// more than showing them afresh, resets the model.
//
// `Traits` provides `static Key key(const Row&)`,
// `static bool showsSame(const Row& held, const Row& next)` and
// `static void keep(Row& held, Row&& next)`, which takes what `next` holds
// beyond what it shows into the held row (and keeps whatever that cached).
template <class Row, class Traits> class KeyedRowsModel : public QAbstractListModel {
public:
    // Past this many rows out of place a reset is cheaper for a view.
    static constexpr int kMaxMoves = 32;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }

    const std::vector<Row>& rows() const { return m_rows; }
    const Row* rowAt(int row) const
    {
        return row >= 0 && static_cast<std::size_t>(row) < m_rows.size() ? &m_rows[static_cast<std::size_t>(row)]
                                                                         : nullptr;
    }

    RowChanges replaceRows(std::vector<Row> next)
    {
        RowChanges changes;
        // Into an empty list the rows move whole, as one insertion.
        if (m_rows.empty()) {
            if (!next.empty()) {
                beginInsertRows({}, 0, static_cast<int>(next.size()) - 1);
                m_rows = std::move(next);
                endInsertRows();
                changes.inserted = static_cast<int>(m_rows.size());
            }
            return changes;
        }
        if (sameKeysInOrder(next)) {
            updateInPlace(next, changes);
            return changes;
        }
        using Key = std::decay_t<decltype(Traits::key(std::declval<const Row&>()))>;
        std::unordered_map<Key, int> wanted;
        wanted.reserve(next.size());
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (!wanted.emplace(Traits::key(next[i]), static_cast<int>(i)).second)
                return resetTo(std::move(next));
        }
        std::unordered_map<Key, int> held;
        held.reserve(m_rows.size());
        int common = 0;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const Key key = Traits::key(m_rows[i]);
            if (!held.emplace(key, static_cast<int>(i)).second)
                return resetTo(std::move(next));
            common += wanted.count(key) ? 1 : 0;
        }
        if (common == 0 && !m_rows.empty() && !next.empty())
            return resetTo(std::move(next));

        // Where each held row that stays goes; those on the longest run
        // already in order stay put, the others move.
        std::vector<int> target;
        target.reserve(static_cast<std::size_t>(common));
        for (const Row& row : m_rows) {
            const auto found = wanted.find(Traits::key(row));
            if (found != wanted.end())
                target.push_back(found->second);
        }
        const std::vector<bool> stays = longestIncreasingRun(target);
        const int moves = static_cast<int>(std::count(stays.begin(), stays.end(), false));
        if (moves > kMaxMoves)
            return resetTo(std::move(next));

        removeRowsNotIn(wanted, changes);
        moveIntoOrder(next, target, stays, changes);
        insertAndUpdate(next, changes);
        return changes;
    }

    RowChanges resetTo(std::vector<Row> next)
    {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
        RowChanges changes;
        changes.reset = true;
        return changes;
    }

    // Reports every row as changed (what they show depends on something
    // outside the rows, such as the language).
    void touchAll()
    {
        if (!m_rows.empty())
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    }

private:
    bool sameKeysInOrder(const std::vector<Row>& next) const
    {
        if (next.size() != m_rows.size())
            return false;
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (!(Traits::key(next[i]) == Traits::key(m_rows[i])))
                return false;
        }
        return true;
    }

    // Takes the rows of `next` that show something else and reports them
    // in runs.
    void updateInPlace(std::vector<Row>& next, RowChanges& changes)
    {
        int runStart = -1;
        for (std::size_t i = 0; i <= next.size(); ++i) {
            const bool differs = i < next.size() && !Traits::showsSame(m_rows[i], next[i]);
            if (i < next.size() && !differs)
                Traits::keep(m_rows[i], std::move(next[i]));
            if (differs) {
                m_rows[i] = std::move(next[i]);
                ++changes.changed;
                if (runStart < 0)
                    runStart = static_cast<int>(i);
            } else if (runStart >= 0) {
                Q_EMIT dataChanged(index(runStart), index(static_cast<int>(i) - 1));
                runStart = -1;
            }
        }
    }

    template <class Map> void removeRowsNotIn(const Map& wanted, RowChanges& changes)
    {
        int end = static_cast<int>(m_rows.size());
        while (end > 0) {
            if (wanted.count(Traits::key(m_rows[static_cast<std::size_t>(end - 1)]))) {
                --end;
                continue;
            }
            int first = end - 1;
            while (first > 0 && !wanted.count(Traits::key(m_rows[static_cast<std::size_t>(first - 1)])))
                --first;
            beginRemoveRows({}, first, end - 1);
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + end);
            endRemoveRows();
            changes.removed += end - first;
            end = first;
        }
    }

    // `target[k]` is where the k-th held row goes in `next`; the rows not
    // marked in `stays` move next to the row that comes before them there.
    void moveIntoOrder(const std::vector<Row>& next, const std::vector<int>& target, const std::vector<bool>& stays,
        RowChanges& changes)
    {
        // Which targets are placed in their final order, by target index.
        std::vector<bool> placed(next.size(), false);
        std::vector<int> movers;
        for (std::size_t k = 0; k < target.size(); ++k) {
            if (stays[k])
                placed[static_cast<std::size_t>(target[k])] = true;
            else
                movers.push_back(target[k]);
        }
        std::sort(movers.begin(), movers.end());
        for (const int goal : movers) {
            const auto goalKey = Traits::key(next[static_cast<std::size_t>(goal)]);
            const int from = positionOf(goalKey);
            int before = goal - 1;
            while (before >= 0 && !placed[static_cast<std::size_t>(before)])
                --before;
            int to = before < 0 ? 0 : positionOf(Traits::key(next[static_cast<std::size_t>(before)])) + 1;
            placed[static_cast<std::size_t>(goal)] = true;
            if (to == from || to == from + 1)
                continue;
            beginMoveRows({}, from, from, {}, to);
            if (to > from)
                std::rotate(m_rows.begin() + from, m_rows.begin() + from + 1, m_rows.begin() + to);
            else
                std::rotate(m_rows.begin() + to, m_rows.begin() + from, m_rows.begin() + from + 1);
            endMoveRows();
            ++changes.moved;
        }
    }

    template <class Key> int positionOf(const Key& key) const
    {
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            if (Traits::key(m_rows[i]) == key)
                return static_cast<int>(i);
        }
        return -1;
    }

    // The held rows are now the rows of `next` that were held, in its order:
    // what is missing between them is new.
    void insertAndUpdate(std::vector<Row>& next, RowChanges& changes)
    {
        std::vector<int> changed;
        std::size_t i = 0;
        while (i < next.size()) {
            if (i < m_rows.size() && Traits::key(m_rows[i]) == Traits::key(next[i])) {
                if (!Traits::showsSame(m_rows[i], next[i])) {
                    m_rows[i] = std::move(next[i]);
                    changed.push_back(static_cast<int>(i));
                } else {
                    Traits::keep(m_rows[i], std::move(next[i]));
                }
                ++i;
                continue;
            }
            std::size_t end = i + 1;
            const bool atEnd = i >= m_rows.size();
            while (end < next.size() && (atEnd || !(Traits::key(m_rows[i]) == Traits::key(next[end]))))
                ++end;
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(end) - 1);
            m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(i), std::make_move_iterator(next.begin() + i),
                std::make_move_iterator(next.begin() + end));
            endInsertRows();
            changes.inserted += static_cast<int>(end - i);
            i = end;
        }
        changes.changed += static_cast<int>(changed.size());
        for (std::size_t k = 0; k < changed.size();) {
            std::size_t last = k;
            while (last + 1 < changed.size() && changed[last + 1] == changed[last] + 1)
                ++last;
            Q_EMIT dataChanged(index(changed[k]), index(changed[last]));
            k = last + 1;
        }
    }

    // Marks one longest strictly increasing subsequence of `values`.
    static std::vector<bool> longestIncreasingRun(const std::vector<int>& values)
    {
        std::vector<int> tails; // index into values of the smallest tail of each length
        std::vector<int> previous(values.size(), -1);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                [&values](int index, int value) { return values[static_cast<std::size_t>(index)] < value; });
            if (at != tails.begin())
                previous[i] = *(at - 1);
            if (at == tails.end())
                tails.push_back(static_cast<int>(i));
            else
                *at = static_cast<int>(i);
        }
        std::vector<bool> marked(values.size(), false);
        for (int k = tails.empty() ? -1 : tails.back(); k >= 0; k = previous[static_cast<std::size_t>(k)])
            marked[static_cast<std::size_t>(k)] = true;
        return marked;
    }

    std::vector<Row> m_rows;
};

} // namespace vell::ui
