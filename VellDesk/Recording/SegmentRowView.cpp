/*
 * Builds one transcript row: a header with the speaker and the start time, and the spoken text
 * below it. The constructor decides once whether the speaker is a chip or plain text, so just one
 * of the two exists for the life of the row. Colours and the plain speaker's wording are set again
 * by refreshTexts, which runs at the end of construction, on a language change and on a palette
 * change.
 */
#include "Recording/SegmentRowView.h"

#include "Design/DesignSystem.h"
#include "Foundation/Text/LanguageManager.h"
#include "Recording/RecordingViewText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vell {

SegmentRowView::SegmentRowView(Segment segment, std::optional<QString> recordingId,
    SpeakerChipView::AssignedHandler onAssigned, SpeakerChipView::Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_segment(std::move(segment))
    , m_env(environment)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    column->addLayout(header);

    // The same choice as SpeakerChipView::assignableRawLabel, so a chip made here has a label to
    // assign and is enabled. A raw label that is present but empty still wins over the speaker,
    // and the row then shows plain text.
    const std::optional<std::string>& chipLabel = m_segment.rawLabel ? m_segment.rawLabel : m_segment.speaker;
    if (recordingId && chipLabel && !chipLabel->empty()) {
        // The row's handler, when there is one, receives the new detail;
        // without one the detail is dropped.
        auto forward = [handler = std::move(onAssigned)](const RecordingDetail& detail) {
            if (handler)
                handler(detail);
        };
        m_chip = new SpeakerChipView(m_segment, *recordingId, forward, m_env, this);
        header->addWidget(m_chip);
    } else {
        m_speakerText = recordingview::plainLabel({}, this);
        m_speakerText->setFont(design::label());
        header->addWidget(m_speakerText);
    }
    m_time = recordingview::plainLabel(QString::fromStdString(m_segment.formattedStartTime()), this);
    m_time->setFont(design::mono());
    header->addWidget(m_time);
    header->addStretch(1);

    m_content = recordingview::plainLabel(QString::fromStdString(m_segment.content), this);
    m_content->setFont(design::bodyLarge());
    m_content->setWordWrap(true);
    m_content->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(m_content);

    connect(&m_env.language, &LanguageManager::currentChanged, this, &SegmentRowView::refreshTexts);
    refreshTexts();
}

void SegmentRowView::refreshTexts()
{
    const QPalette& pal = palette();
    recordingview::setTextColor(m_time, design::textTertiary(pal));
    recordingview::setTextColor(m_content, design::textPrimary(pal));
    // A chip words and colours itself in its own changeEvent, so a row with a chip is done here.
    if (!m_speakerText)
        return;
    const std::string code = recordingview::labelLanguageCode(m_env.language).toStdString();
    const auto label = m_segment.speakerDisplayLabel(code);
    // A hidden label takes no room in the header, so the time moves to the left edge when the
    // segment has no speaker label.
    m_speakerText->setVisible(label.has_value());
    m_speakerText->setText(label ? QString::fromStdString(*label) : QString());
    recordingview::setTextColor(m_speakerText, design::accent(pal));
}

void SegmentRowView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refreshTexts();
}

} // namespace vell
