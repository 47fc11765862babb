#pragma once

#include <QTextEdit>

namespace vell {

// The in-place title editor of the detail page: the title wraps at words
// over at most two lines, the field growing to fit them, and a longer title
// scrolls within those two. Return submits and Escape cancels, neither
// going further; losing the keyboard focus is reported.
class RecordingTitleEditor final : public QTextEdit {
    Q_OBJECT

public:
    static constexpr int kMaximumLines = 2;

    explicit RecordingTitleEditor(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // Shows the text without reporting it as an edit.
    void setText(const QString& text);
    // How many lines the text takes at the field's width, and how many show.
    int lineCount() const;
    int visibleLineCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user changed the text.
    void textEdited(const QString& text);
    void returnPressed();
    void escapePressed();
    void focusLost();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int lineHeight() const;
    int heightFor(int lines) const;
    void fitHeight();

    bool m_settingText = false;
};

} // namespace vell
