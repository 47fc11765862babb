#pragma once

#include <QLabel>
#include <QUrl>
#include <optional>

namespace vell {

// One line of text that takes only the width it is given: what does not fit
// ends in "…" (in the middle for an address), and the whole text is its
// tooltip. A link keeps its target whatever is shown. A long title or URL
// would otherwise widen what holds it, or be cut without a sign.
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showElided();

    QString m_text;
    std::optional<QUrl> m_link;
    Qt::TextElideMode m_mode = Qt::ElideRight;
};

} // namespace vell
