/*
 * Builds a recording's labels once in the constructor and fills them in refresh, which runs at the
 * end of construction and again when the language or the palette changes. The recording and its
 * two flags are fixed at construction, so showing changed data takes a new view. The language
 * manager is held by reference and must outlive the row.
 */
#include "Recording/RecordingRowView.h"

#include "Foundation/Text/LanguageManager.h"
#include "Recording/RecordingViewText.h"
#include "Shell/DesignSystem.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vell {

RecordingRowView::RecordingRowView(Recording recording, bool hasLocalRecoveryBackup, bool hasPermanentLocalFailure,
    LanguageManager& language, QWidget* parent)
    : QWidget(parent)
    , m_recording(std::move(recording))
    , m_hasLocalRecoveryBackup(hasLocalRecoveryBackup)
    , m_hasPermanentLocalFailure(hasPermanentLocalFailure)
    , m_language(language)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);

    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    m_title = recordingview::plainLabel({}, this);
    m_title->setFont(design::headline());
    // Ignored keeps a long title from widening the row: it takes whatever the fixed-width status
    // leaves. The tooltip set in refresh still gives the whole title.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleLine->addWidget(m_title, 1);
    titleLine->addSpacing(8);
    m_status = recordingview::plainLabel({}, this);
    m_status->setFont(design::label());
    m_status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    titleLine->addWidget(m_status);
    column->addLayout(titleLine);

    auto* metaLine = new QHBoxLayout;
    metaLine->setSpacing(8);
    m_dot = new QFrame(this);
    m_dot->setFixedSize(6, 6);
    metaLine->addWidget(m_dot);
    m_created = recordingview::plainLabel({}, this);
    m_created->setFont(design::label());
    metaLine->addWidget(m_created);
    m_duration = recordingview::plainLabel({}, this);
    m_duration->setFont(design::mono());
    metaLine->addWidget(m_duration);
    metaLine->addStretch(1);
    column->addLayout(metaLine);

    m_failure = recordingview::plainLabel({}, this);
    m_failure->setFont(design::caption());
    // As with the title, a long message must not dictate the row's width.
    m_failure->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_failure);

    connect(&m_language, &LanguageManager::currentChanged, this, &RecordingRowView::refresh);
    refresh();
}

// For example, 65 gives "1:05" and 3725 gives "62:05": 62 whole minutes, then the remaining 5
// seconds padded to two digits.
QString RecordingRowView::durationText(std::int64_t seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Sets each label's text, visibility and colour from scratch, so it can run any number of times.
void RecordingRowView::refresh()
{
    const QPalette& pal = palette();
    const QColor secondary = design::textSecondary(pal);
    // The placeholder stands in only for an absent title; a title that is present but empty is
    // shown as it is.
    const QString title = m_recording.title
        ? QString::fromStdString(*m_recording.title)
        : m_language.pick(QStringLiteral("Untitled"), QStringLiteral("Без названия"));
    m_title->setText(title);
    m_title->setToolTip(title);

    const std::string code = recordingview::labelLanguageCode(m_language).toStdString();
    const auto status = m_recording.statusLabel(m_hasLocalRecoveryBackup, m_hasPermanentLocalFailure, code);
    m_status->setVisible(status.has_value());
    m_status->setText(status ? QString::fromStdString(*status) : QString());
    // A permanent local failure turns the status red even when the recording itself has not
    // failed.
    const bool alarming = m_recording.isFailed() || m_hasPermanentLocalFailure;
    recordingview::setTextColor(m_status, alarming ? design::red() : secondary);

    // A radius of 3 on the 6 by 6 frame makes a circle. The accent is written into the style sheet
    // as a fixed colour name, so a palette change needs this line to run again.
    m_dot->setStyleSheet(
        QStringLiteral("QFrame { background: %1; border-radius: 3px; }").arg(design::accent(pal).name()));
    m_created->setText(design::formatDate(recordingview::localDateTime(m_recording.createdAt),
        design::DateStyle::medium, design::DateStyle::shortStyle, m_language.current()));
    recordingview::setTextColor(m_created, secondary);

    // A missing duration and 0 both hide the label; 1 shows "0:01".
    const bool hasDuration = m_recording.durationSeconds && *m_recording.durationSeconds >= 1;
    m_duration->setVisible(hasDuration);
    m_duration->setText(hasDuration ? durationText(*m_recording.durationSeconds) : QString());
    recordingview::setTextColor(m_duration, secondary);

    // A message on a recording that has not failed is not shown.
    const auto failure = m_recording.isFailed() ? m_recording.userFacingFailureMessage() : std::nullopt;
    m_failure->setVisible(failure.has_value());
    m_failure->setText(failure ? QString::fromStdString(*failure) : QString());
    recordingview::setTextColor(m_failure, secondary);
    // The taller minimum makes room for the failure line under the other two.
    setMinimumHeight(failure ? 68 : 48);
}

// The colours are worked out from the palette at the time of refresh, so they are worked out anew
// when it changes. A language change comes through the signal connected in the constructor
// instead.
void RecordingRowView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refresh();
}

} // namespace vell
