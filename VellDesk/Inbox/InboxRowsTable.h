#pragma once

#include "Design/DesignSystem.h"
#include "Foundation/Text/SupportedLanguage.h"
#include "Inbox/InboxDisplayRow.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QTableView;

namespace vell {

class InboxCellDelegate;
class InboxRowsModel;

// The inbox rows in a table of fixed 64-point rows: icon, title, metadata
// and status, the selection painted in the accent at 16 %. It keeps the
// table's selection in step with the screen's, reports the row the user
// picks, and asks its model for the next page (once per loading cycle) when
// the visible end comes within 256 points of the last row. An update reaches the view
// row by row, and only for the rows whose texts changed (or for every row
// when the language or the accent did).
class InboxRowsTable final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        std::vector<InboxRow> rows;
        SupportedLanguage language;
        std::optional<QString> selectedRowID;
        bool canLoadMore = false;
        bool isLoadingMore = false;
    };

    explicit InboxRowsTable(QWidget* parent = nullptr);
    ~InboxRowsTable() override;

    // Applies new inputs.
    void update(Inputs inputs);

    QTableView* tableView() const { return m_table; }
    InboxRowsModel* rowsModel() const { return m_model; }
    const std::optional<QString>& selectedRowID() const { return m_selectedRowID; }
    // How many updates changed what the table shows.
    int reloadCount() const { return m_reloads; }
    void requestLoadMoreIfNeeded();

    static constexpr int kRowHeight = 64;
    static constexpr int kLoadMoreDistance = 256;

Q_SIGNALS:
    // The user picked a row other than the selected one.
    void rowSelected(const InboxRow& row);
    // The end of the list came near while more can load.
    void loadMoreRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The accent in effect, from the palette: the rows are painted in it.
    void takeAccent();
    void applySelection();
    void pick(int row);

    QTableView* m_table = nullptr;
    InboxRowsModel* m_model = nullptr;
    InboxCellDelegate* m_delegate = nullptr;
    QColor m_accent;
    SupportedLanguage m_language = SupportedLanguage::english;
    std::optional<QString> m_selectedRowID;
    bool m_isApplyingSelection = false;
    int m_reloads = 0;
};

} // namespace vell
