#pragma once

#include <QLabel>

namespace vell {

// The detail page's title: at most two lines of plain text; a double click
// asks to rename it.
class RecordingTitleLabel final : public QLabel {
    Q_OBJECT

public:
    explicit RecordingTitleLabel(QWidget* parent = nullptr);
    void setTitleText(const QString& text);

Q_SIGNALS:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void limitToTwoLines();
};

} // namespace vell
