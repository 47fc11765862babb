#pragma once

#include "Models/InboxRow.h"

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace vell {

// What the inbox shows when its list is empty, worded by the source filter,
// with buttons to record, upload, ask and (under "More") paste.
class InboxEmptyState final : public QWidget {
    Q_OBJECT

public:
    explicit InboxEmptyState(std::optional<InboxSourceKind> sourceKind, QWidget* parent = nullptr);

    void setSourceKind(std::optional<InboxSourceKind> sourceKind);
    // In a folder the list with every source says the folder is empty.
    void setInFolder(bool inFolder);
    void retranslate();
    QString title() const;
    QString subtitle() const;
    QString symbol() const;
    QColor accentColor() const { return m_accent; }

Q_SIGNALS:
    void recordRequested();
    void uploadRequested();
    void pasteRequested();
    void chatRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<InboxSourceKind> m_sourceKind;
    bool m_inFolder = false;
    QColor m_accent;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_record = nullptr;
    QPushButton* m_upload = nullptr;
    QPushButton* m_ask = nullptr;
    QToolButton* m_more = nullptr;
    QAction* m_paste = nullptr;
};

} // namespace vell
