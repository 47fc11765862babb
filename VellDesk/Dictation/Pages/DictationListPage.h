#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vell {

class EmptyStateView;

// What the history and dictionary pages have in common below their own
// headers: a search row (the magnifier, the field and the line under them),
// the notice that the store's file could not be read, and the rows, or the
// empty state where none show. The page is worded again, its rows with it,
// on a change of the interface language. Parts are named after the page
// for tests ("history-search-field", "dictionary-empty-state").
class DictationListPage : public QWidget {
    Q_OBJECT
protected:
    // `name` is the page's prefix: the page itself is "<name>-page".
    DictationListPage(const QString& name, QWidget* parent);

    // Adds the search row to `page`, its widgets made in `parent`.
    void addSearchRow(QVBoxLayout* page, QWidget* parent);
    // Adds the unreadable-file notice and the empty state to `page`.
    void addStateViews(QVBoxLayout* page, QWidget* parent);
    // Adds the rows' list under the empty state; the two take turns.
    void addRows(QVBoxLayout* page, QWidget* rows);

    QLineEdit* searchField() const { return m_searchField; }
    QWidget* searchRow() const { return m_searchRow; }
    // The notice, with `sentence`'s %1 the name the file was kept as; hidden
    // while the file was read.
    void showUnreadable(const std::optional<QString>& kept, const QString& sentence);
    // The rows, or where there are none the empty state in their place.
    void showRows(bool any);
    void setEmptyState(const QString& title, const QString& iconName, const QString& description);
    // The empty state of a search that finds nothing.
    void setNoResults(const QString& description);

    // The page's texts, and the rows' texts that follow the language.
    virtual void retranslate() = 0;
    virtual void retranslateRows() = 0;
    void changeEvent(QEvent* event) override;

private:
    QString m_name;
    QWidget* m_searchRow = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_unreadableNotice = nullptr;
    EmptyStateView* m_emptyState = nullptr;
    QWidget* m_rows = nullptr;
};

} // namespace vell
