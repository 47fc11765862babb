#pragma once

#include "Foundation/Text/SupportedLanguage.h"
#include "Inbox/InboxDisplayRow.h"
#include "Shell/DesignSystem.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QTableView;

namespace vell {

class InboxRowsModel;

// The inbox rows in a table of fixed 64-point rows: icon, title, metadata
// and status, the selection painted in the accent at 16 %. It keeps the
// table's selection in step with the screen's, reports the row the user
// picks, and asks once per loading cycle for the next page when the visible
// end comes within 256 points of the last row. It redraws only when what it
// shows (or the accent) changed.
class InboxRowsTable final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        std::vector<InboxRow> rows;
        SupportedLanguage language;
        std::optional<QString> selectedRowID;
        AccentChoice accentChoice = AccentChoice::amber;
        bool canLoadMore = false;
        bool isLoadingMore = false;
    };

    InboxRowsTable(
        std::function<void(const InboxRow&)> onSelect, std::function<void()> onLoadMore, QWidget* parent = nullptr);
    ~InboxRowsTable() override;

    // Applies new inputs (and the screen's current actions).
    void update(Inputs inputs);
    void setActions(std::function<void(const InboxRow&)> onSelect, std::function<void()> onLoadMore);

    QTableView* tableView() const { return m_table; }
    const std::vector<InboxDisplayRow>& displayRows() const;
    const std::optional<QString>& selectedRowID() const { return m_selectedRowID; }
    // How often the table reloaded its data (each reload redraws every row).
    int reloadCount() const { return m_reloads; }
    void requestLoadMoreIfNeeded();

    static constexpr int kRowHeight = 64;
    static constexpr int kLoadMoreDistance = 256;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applySelection();
    void pick(int row);

    std::function<void(const InboxRow&)> m_onSelect;
    std::function<void()> m_onLoadMore;
    QTableView* m_table = nullptr;
    InboxRowsModel* m_model = nullptr;
    std::vector<InboxRow> m_rows;
    SupportedLanguage m_language;
    std::optional<QString> m_selectedRowID;
    AccentChoice m_accentChoice = AccentChoice::system;
    bool m_canLoadMore = false;
    bool m_isLoadingMore = false;
    bool m_didRequestLoadMore = false;
    bool m_isApplyingSelection = false;
    bool m_hasInputs = false;
    int m_reloads = 0;
};

} // namespace vell
