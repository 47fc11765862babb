#include "Inbox/InlineMessageRow.h"

#include "Design/DesignSystem.h"
#include "Inbox/InboxText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace vell {

InlineMessageRow::InlineMessageRow(
    const QString& systemImage, const QString& message, const QColor& color, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inline-message-row"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(4);
    m_icon = new QLabel(this);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("inline-message-text"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(design::callout());
    m_systemImage = systemImage;
    setColor(color);
    m_message->setMaximumHeight(QFontMetrics(design::callout()).lineSpacing() * 3 + 2);
    setMessage(message);
    layout->addWidget(m_message, 1);
    m_dismiss = new QToolButton(this);
    m_dismiss->setObjectName(QStringLiteral("inline-message-dismiss"));
    m_dismiss->setAutoRaise(true);
    m_dismiss->setIcon(inboxIcon(QStringLiteral("xmark")));
    m_dismiss->setAccessibleName(inboxText(QT_TRANSLATE_NOOP("Inbox", "Dismiss")));
    if (m_dismiss->icon().isNull())
        m_dismiss->setText(QStringLiteral("×"));
    connect(m_dismiss, &QToolButton::clicked, this, &InlineMessageRow::dismissed);
    layout->addWidget(m_dismiss, 0, Qt::AlignVCenter);
}

void InlineMessageRow::setMessage(const QString& message)
{
    m_message->setText(message);
    m_message->setAccessibleName(message);
}

void InlineMessageRow::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_icon->setPixmap(tintedInboxIcon(m_systemImage, color, 14));
    QPalette text = m_message->palette();
    text.setColor(QPalette::WindowText, color);
    m_message->setPalette(text);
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
