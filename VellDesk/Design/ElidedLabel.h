#pragma once

#include <QLabel>
#include <QUrl>
#include <optional>

namespace vell {

// One line of text (or up to a few, wrapped at words) that takes only the
// width it is given: what does not fit ends in "…" (in the middle for an
// address), and the whole text is its tooltip. A link keeps its target
// whatever is shown. A long title or URL would otherwise widen what holds
// it, or be cut without a sign.
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QString text, std::optional<QUrl> link = std::nullopt, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    // The target a click opens; none shows plain text.
    void setLink(std::optional<QUrl> link);
    QString fullText() const { return m_text; }
    // Where the "…" goes; at the end unless set.
    void setElideMode(Qt::TextElideMode mode);
    // Wraps the text at words over at most `lines` lines (one unless set),
    // the last of them ending in "…" when the rest does not fit.
    void setMaximumLines(int lines);

    // `text` wrapped to `width` in `font`, at most `lines` lines: the last
    // takes the rest of the text, cut to fit with "…".
    static QString elidedLines(const QString& text, const QFont& font, int width, int lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showElided();

    QString m_text;
    std::optional<QUrl> m_link;
    Qt::TextElideMode m_mode = Qt::ElideRight;
    int m_lines = 1;
};

} // namespace vell
