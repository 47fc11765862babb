#include "Design/ElidedLabel.h"

#include <QEvent>
#include <algorithm>

namespace vell {

ElidedLabel::ElidedLabel(QString text, std::optional<QUrl> link, QWidget* parent)
    : QLabel(parent)
    , m_text(std::move(text))
    , m_link(std::move(link))
{
    setTextFormat(m_link ? Qt::RichText : Qt::PlainText);
    setWordWrap(false);
    setToolTip(m_text);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    showElided();
}

void ElidedLabel::setFullText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(m_text);
    updateGeometry();
    showElided();
}

void ElidedLabel::setLink(std::optional<QUrl> link)
{
    if (link == m_link)
        return;
    m_link = std::move(link);
    setTextFormat(m_link ? Qt::RichText : Qt::PlainText);
    showElided();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    showElided();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return { fontMetrics().horizontalAdvance(m_text) + 2 + margins.left() + margins.right(),
        QLabel::sizeHint().height() };
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for the "…" and a letter or two either side of it.
    const QMargins margins = contentsMargins();
    return { std::min(sizeHint().width(),
                 fontMetrics().horizontalAdvance(QStringLiteral("Ww…")) + margins.left() + margins.right()),
        QLabel::minimumSizeHint().height() };
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showElided();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        showElided();
}

void ElidedLabel::showElided()
{
    const QString shown = fontMetrics().elidedText(m_text, m_mode, std::max(1, contentsRect().width()));
    const QString text = m_link
        ? QStringLiteral("<a href=\"%1\">%2</a>")
              .arg(QString::fromLatin1(m_link->toEncoded()).toHtmlEscaped(), shown.toHtmlEscaped())
        : shown;
    if (text != QLabel::text())
        setText(text);
}

} // namespace vell
