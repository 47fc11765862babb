#pragma once

#include <QFrame>
#include <QString>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vell {

class SpeakerChipView;
class VellTextField;

// The popover a speaker chip opens: a search field that also names a new
// person, an error banner, and the user's people as rows to assign, each
// with a context menu to rename or delete that person. It shows the chip's
// state and hands every action back to the chip.
class PeoplePopover final : public QFrame {
    Q_OBJECT
public:
    PeoplePopover(SpeakerChipView& chip, QWidget* parent);

    // Rebuilds the rows and texts from the chip's state.
    void refresh();

    VellTextField* searchField() const { return m_search; }
    QLabel* errorText() const { return m_errorText; }
    bool isErrorShown() const;
    // The rows in the order shown; the create row, when offered, is last.
    std::vector<QPushButton*> personRows() const { return m_rows; }
    QPushButton* createRow() const { return m_createRow; }
    QLabel* emptyText() const { return m_emptyText; }
    // The context menu of the row for the person with this id (the caller
    // owns it); null when no such row is shown.
    QMenu* contextMenuFor(const QString& personId);

Q_SIGNALS:
    // The popover's window went away, whoever closed it.
    void hidden();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildRows();

    SpeakerChipView& m_chip;
    VellTextField* m_search = nullptr;
    QFrame* m_errorBanner = nullptr;
    QLabel* m_errorIcon = nullptr;
    QLabel* m_errorText = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_list = nullptr;
    std::vector<QPushButton*> m_rows;
    QPushButton* m_createRow = nullptr;
    QLabel* m_emptyText = nullptr;
};

} // namespace vell
