/*
 * Shows one line of status for work in the inbox: a busy bar or a result mark, a message, and an
 * optional progress text below it. The setters store what the owner reports, and restyle() derives
 * the visible parts and colours from the two flags. The same restyling runs when the palette
 * changes, and painting reads the error flag for the panel's edge colour.
 */
#include "Inbox/InboxUploadStatusRow.h"

#include "Design/DesignSystem.h"
#include "Inbox/InboxText.h"
#include "Inbox/InboxTr.h"
#include "Inbox/InboxWidgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vell {

InboxUploadStatusRow::InboxUploadStatusRow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mac-inbox-upload-status"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(design::space::m, design::space::m, design::space::m, design::space::m);
    layout->setSpacing(design::space::s);
    m_busy = makeInboxSpinner(this);
    m_busy->setObjectName(QStringLiteral("mac-inbox-upload-status-busy"));
    layout->addWidget(m_busy, 0, Qt::AlignVCenter);
    m_mark = new QLabel(this);
    m_mark->setObjectName(QStringLiteral("mac-inbox-upload-status-mark"));
    layout->addWidget(m_mark, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::space::xxs);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("mac-inbox-upload-status-message"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    design::setTextStyle(m_message, design::TextStyle::callout);
    // Room for two lines of the callout font and 2 px to spare: with a line spacing of 18 that is
    // 18 * 2 + 2 = 38 px. A longer message is cut off there instead of pushing the panel down.
    m_message->setMaximumHeight(QFontMetrics(design::callout()).lineSpacing() * 2 + 2);
    texts->addWidget(m_message);
    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("mac-inbox-upload-status-progress"));
    m_progress->setTextFormat(Qt::PlainText);
    design::setTextStyle(m_progress, design::TextStyle::label);
    m_progress->hide();
    texts->addWidget(m_progress);
    layout->addLayout(texts, 1);
    setAccessibleName(InboxTr::tr("Upload status"));
    restyle();
}

void InboxUploadStatusRow::setState(const QString& message, bool isWorking, bool isError)
{
    m_message->setText(message);
    m_isWorking = isWorking;
    m_isError = isError;
    // Translated again on each call, so a row built under another language takes the current one
    // with its next state.
    setAccessibleName(InboxTr::tr("Upload status"));
    setAccessibleDescription(message);
    restyle();
}

// Independent of setState(): a new message leaves the old progress standing until this is called
// with none.
void InboxUploadStatusRow::setProgress(const std::optional<QString>& progress)
{
    m_progress->setText(progress.value_or(QString()));
    m_progress->setVisible(progress.has_value());
}

QString InboxUploadStatusRow::message() const
{
    return m_message->text();
}

void InboxUploadStatusRow::restyle()
{
    m_busy->setVisible(m_isWorking);
    m_mark->setVisible(!m_isWorking);
    const QColor green = design::green();
    // The bar and the mark exclude each other, so the mark's picture is left as it was while work
    // goes on and redrawn when a result shows.
    if (!m_isWorking) {
        m_mark->setPixmap(m_isError
                ? tintedInboxIcon(QStringLiteral("exclamationmark.triangle.fill"), design::red(), 14)
                : tintedInboxIcon(QStringLiteral("checkmark.circle.fill"), green, 14));
    }
    design::setTextTone(m_message, m_isError ? design::TextTone::destructive : design::TextTone::secondary);
    design::setTextTone(m_progress, m_isError ? design::TextTone::destructive : design::TextTone::secondary);
    QWidget::update();
}

void InboxUploadStatusRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The mark is a picture already drawn in its colour, so it can't follow a new palette until it
    // is made again.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void InboxUploadStatusRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintInboxPanel(this, painter, m_isError ? design::wash(design::red(), 0.45) : QColor());
}

} // namespace vell

#include "moc_InboxUploadStatusRow.cpp"
