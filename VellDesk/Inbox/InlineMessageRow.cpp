/*
 * Draws one message as a strip over the surface colour: a tinted mark, wrapped text and a close
 * button in a single row. The constructor keeps the mark's name and tone because the mark is a
 * finished pixmap, which changeEvent has to draw again when the palette or style changes. Closing
 * only emits dismissed; hiding or deleting the row is left to whoever listens.
 */
#include "Inbox/InlineMessageRow.h"

#include "Design/DesignSystem.h"
#include "Inbox/InboxText.h"
#include "Inbox/InboxTr.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace vell {

InlineMessageRow::InlineMessageRow(
    const QString& systemImage, const QString& message, design::TextTone tone, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inline-message-row"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(design::space::l, design::space::s, design::space::l, design::space::s);
    layout->setSpacing(design::space::xs);
    m_icon = new QLabel(this);
    m_systemImage = systemImage;
    m_tone = tone;
    m_icon->setPixmap(tintedInboxIcon(systemImage, design::toneColor(tone, palette()), 14));
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("inline-message-text"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    design::setTextStyle(m_message, design::TextStyle::callout);
    design::setTextTone(m_message, tone);
    // Three callout lines and 2 points of slack: with a line spacing of 16 the limit is 50. Text
    // beyond that is cut off, as a QLabel does not scroll.
    m_message->setMaximumHeight(QFontMetrics(design::callout()).lineSpacing() * 3 + 2);
    setMessage(message);
    layout->addWidget(m_message, 1);
    m_dismiss = new QToolButton(this);
    m_dismiss->setObjectName(QStringLiteral("inline-message-dismiss"));
    m_dismiss->setAutoRaise(true);
    m_dismiss->setIcon(inboxIcon(QStringLiteral("xmark")));
    //: Inbox: accessible name of the button that closes a message line
    m_dismiss->setAccessibleName(InboxTr::tr("Dismiss"));
    // When no icon could be loaded the button would be blank, so it shows a plain × instead.
    if (m_dismiss->icon().isNull())
        m_dismiss->setText(QStringLiteral("×"));
    connect(m_dismiss, &QToolButton::clicked, this, &InlineMessageRow::dismissed);
    layout->addWidget(m_dismiss, 0, Qt::AlignVCenter);
}

void InlineMessageRow::setMessage(const QString& message)
{
    // Text and accessible name are set together here, and the constructor goes through this method
    // too, so the two never differ.
    m_message->setText(message);
    m_message->setAccessibleName(message);
}

void InlineMessageRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The mark follows the look in effect; the text's tone comes from the style sheet.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        m_icon->setPixmap(tintedInboxIcon(m_systemImage, design::toneColor(m_tone, palette()), 14));
}

QString InlineMessageRow::message() const
{
    return m_message->text();
}

void InlineMessageRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), design::surface(palette()));
}

} // namespace vell

#include "moc_InlineMessageRow.cpp"
