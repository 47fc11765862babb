#pragma once

#include <QLabel>

namespace vell {

// The detail page's title: at most two lines of plain text, wrapped at
// words, a longer title cut at the end of the second with "…"; a double
// click asks to rename it.
class RecordingTitleLabel final : public QLabel {
    Q_OBJECT

public:
    explicit RecordingTitleLabel(QWidget* parent = nullptr);
    void setTitleText(const QString& text);
    QString titleText() const { return m_fullText; }

Q_SIGNALS:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void limitToTwoLines();
    void showCut();

    QString m_fullText;
};

} // namespace vell
