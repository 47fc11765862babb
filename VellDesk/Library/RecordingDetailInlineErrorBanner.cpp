/*
 * Lays out an error symbol, a wrapping message and a dismiss button in one row. The constructor
 * builds the widgets, and restyle() sets whatever depends on language or palette, both at the
 * start and after such a change. The banner does not show or hide itself: its owner sets the
 * message and reacts to dismissed().
 */
#include "Library/RecordingDetailInlineErrorBanner.h"

#include "Design/DesignSystem.h"
#include "Library/LibraryText.h"
#include "Library/LibraryTr.h"
#include "Recording/RecordingViewText.h"
#include "UI/StyleRole.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace vell {

RecordingDetailInlineErrorBanner::RecordingDetailInlineErrorBanner(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("recording-detail-inline-error"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(design::space::m, design::space::s, design::space::m, design::space::s);
    row->setSpacing(design::space::s);
    m_icon = new QLabel(this);
    recordingview::setSymbol(m_icon, QStringLiteral("wifi.exclamationmark"), 13);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_message = recordingview::plainLabel(QString(), this);
    m_message->setObjectName(QStringLiteral("recording-detail-inline-error-message"));
    m_message->setWordWrap(true);
    design::setTextStyle(m_message, design::TextStyle::callout);
    // The message takes the spare width, and its preferred height is a minimum, so wrapped lines
    // are not squeezed.
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    row->addWidget(m_message, 1, Qt::AlignTop);
    row->addSpacing(12);
    m_dismiss = new QToolButton(this);
    m_dismiss->setObjectName(QStringLiteral("recording-detail-inline-error-dismiss"));
    m_dismiss->setAutoRaise(true);
    recordingview::setSymbol(m_dismiss, QStringLiteral("xmark"));
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    connect(m_dismiss, &QToolButton::clicked, this, &RecordingDetailInlineErrorBanner::dismissed);
    // This comes last because restyle() uses all three child widgets.
    restyle();
}

void RecordingDetailInlineErrorBanner::setMessage(const QString& message)
{
    // Only the text changes; an empty message does not hide the banner.
    m_message->setText(message);
}

QString RecordingDetailInlineErrorBanner::message() const
{
    return m_message->text();
}

void RecordingDetailInlineErrorBanner::changeEvent(QEvent* event)
{
    // The message itself is not translated again here, as it comes from the owner.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        restyle();
    QFrame::changeEvent(event);
}

void RecordingDetailInlineErrorBanner::restyle()
{
    const QString label = LibraryTr::tr("Dismiss recording detail message");
    m_dismiss->setAccessibleName(label);
    m_dismiss->setToolTip(label);
    // Without an icon the button would be blank, so a cross character stands in for it.
    if (m_dismiss->icon().isNull())
        m_dismiss->setText(QStringLiteral("\u2715"));
    ui::setStyleRole(this, QStringLiteral("error-box"));
    design::setTextTone(m_message, design::TextTone::secondary);
    design::setTextTone(m_icon, design::TextTone::destructive);
}

} // namespace vell

#include "moc_RecordingDetailInlineErrorBanner.cpp"
