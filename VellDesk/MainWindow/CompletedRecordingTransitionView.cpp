#include "MainWindow/CompletedRecordingTransitionView.h"

#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "MainWindow/MainWindowText.h"
#include "MainWindow/MainWindowTr.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStackedWidget>
#include <cmath>

namespace vell {

namespace {

QProgressBar* spinner(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(12, 12);
    return bar;
}

const char* typeKey(RecordingType type)
{
    switch (type) {
    case RecordingType::meeting:
        //: Saved recording: its type, a meeting
        return QT_TRANSLATE_NOOP("MainWindow", "Meeting");
    case RecordingType::note:
        //: Saved recording: its type, a spoken note
        return QT_TRANSLATE_NOOP("MainWindow", "Note");
    case RecordingType::reflection:
        //: Saved recording: its type, a personal reflection
        return QT_TRANSLATE_NOOP("MainWindow", "Reflection");
    }
    //: Saved recording: its type, a spoken note
    return QT_TRANSLATE_NOOP("MainWindow", "Note");
}

} // namespace

QString CompletedRecordingTransitionView::durationText(double seconds)
{
    const auto whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0LL;
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

CompletedRecordingTransitionView::CompletedRecordingTransitionView(
    const CompletedRecordingContext& transition, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("completed-recording-transition"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    m_header = new QBoxLayout(QBoxLayout::LeftToRight, header);
    m_header->setContentsMargins(design::space::l, design::space::l, design::space::l, design::space::l);
    m_header->setSpacing(design::space::m);
    auto* status = new QHBoxLayout;
    status->setSpacing(design::space::m);
    status->addWidget(spinner(header));
    m_status = new QLabel(header);
    m_status->setObjectName(QStringLiteral("completed-recording-status"));
    design::setTextStyle(m_status, design::TextStyle::title);
    m_status->setWordWrap(true);
    status->addWidget(m_status);
    // The status takes the room left over; the duration and type keep
    // their natural width beside it or, when stacked, in a row below it.
    m_header->addLayout(status, 1);
    m_meta = new QHBoxLayout;
    m_meta->setSpacing(design::space::m);
    m_duration = new QLabel(header);
    m_duration->setObjectName(QStringLiteral("completed-recording-duration"));
    design::setTextStyle(m_duration, design::TextStyle::monoLarge);
    m_type = new QLabel(header);
    m_type->setObjectName(QStringLiteral("completed-recording-type"));
    design::setTextStyle(m_type, design::TextStyle::captionStrong);
    design::setTextTone(m_type, design::TextTone::accent);
    m_meta->addWidget(m_duration);
    m_meta->addWidget(m_type);
    m_header->addLayout(m_meta);
    column->addWidget(header);
    column->addWidget(new VellDivider(this));
    // The transcript so far, or a spinner while there is none yet.
    m_body = new QStackedWidget(this);
    m_transcript = new QPlainTextEdit(m_body);
    m_transcript->setObjectName(QStringLiteral("completed-recording-transcript"));
    m_transcript->setReadOnly(true);
    // As the live view showed it a moment before, and read the same way.
    m_transcript->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_transcript->setFrameShape(QFrame::NoFrame);
    design::setTextStyle(m_transcript, design::TextStyle::bodyLarge);
    m_body->addWidget(m_transcript);
    m_waiting = new QWidget(m_body);
    auto* waiting = new QVBoxLayout(m_waiting);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(spinner(m_waiting));
    m_finalizing = new QLabel(m_waiting);
    m_finalizing->setObjectName(QStringLiteral("completed-recording-finalizing"));
    row->addWidget(m_finalizing);
    row->addStretch(1);
    waiting->addLayout(row);
    waiting->addStretch(1);
    m_body->addWidget(m_waiting);
    column->addWidget(m_body, 1);
    setTransition(transition);
}

QPlainTextEdit* CompletedRecordingTransitionView::transcriptView() const
{
    return m_body->currentWidget() == m_transcript ? m_transcript : nullptr;
}

void CompletedRecordingTransitionView::setTransition(const CompletedRecordingContext& transition)
{
    m_status->setText(MainWindowTr::tr("Saving transcript..."));
    m_duration->setText(durationText(transition.duration));
    m_type->setText(mainWindowText(typeKey(transition.recordingType)));
    m_finalizing->setText(MainWindowTr::tr("Finalizing transcript..."));
    // The same transcript stays as it is, with its scroll position and selection.
    if (m_transcript->toPlainText() != transition.transcript)
        m_transcript->setPlainText(transition.transcript);
    m_body->setCurrentWidget(transition.transcript.isEmpty() ? m_waiting : m_transcript);
}

int CompletedRecordingTransitionView::oneRowWidth() const
{
    // Margins, the spinner, the status on one line, and the duration and type.
    return 16 + 12 + 12 + m_status->fontMetrics().horizontalAdvance(m_status->text()) + 12 + m_meta->sizeHint().width()
        + 16;
}

void CompletedRecordingTransitionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The header stands in one row while that fits; otherwise the duration
    // and the type go under the status.
    const bool stacked = event->size().width() < oneRowWidth();
    if (stacked == m_stacked)
        return;
    m_stacked = stacked;
    m_header->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_header->setSpacing(stacked ? design::space::s : design::space::m);
    m_header->setAlignment(m_meta, stacked ? Qt::AlignLeft : Qt::Alignment());
}

} // namespace vell

#include "moc_CompletedRecordingTransitionView.cpp"
