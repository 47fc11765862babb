/*
 * Builds the two stacked sections of the page and refreshes them through render(), which has to
 * run before any text or row appears. The two are kept up differently: the summary section is
 * deleted and built again on each render, while the transcript's widgets are made once in the
 * constructor and updated in place. The view model's transcript generation ties rows and data
 * together: it decides whether the rows are refilled and whether the copy button may read the
 * segments. Copying and generating are not done here; clicks leave as signals, and the copied
 * section comes back as an argument of the next render(), which then shows the mark.
 */
#include "Library/RecordingDetailContent.h"

#include "Design/DesignSystem.h"
#include "Design/TabOrder.h"
#include "Design/VellComponents.h"
#include "Library/LibraryText.h"
#include "Library/LibraryTr.h"
#include "Library/RecordingDetailTexts.h"
#include "Library/RecordingDetailViewModel.h"
#include "Library/TranscriptSegmentsModel.h"
#include "Library/TranscriptSegmentsView.h"
#include "Library/WidthAdaptiveContainer.h"
#include "Recording/RecordingViewText.h"
#include "UI/LayoutClearing.h"
#include "UI/StyleRole.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell {

namespace {

// Wrapping is on by default here, so long summary text grows downwards instead of widening the
// page; chipBlock() turns it off again for its chips.
QLabel* textLabel(const QString& text, design::TextStyle style, QWidget* parent)
{
    QLabel* label = recordingview::plainLabel(text, parent);
    design::setTextStyle(label, style);
    label->setWordWrap(true);
    return label;
}

// A section's header: its symbol, then its title.
QHBoxLayout* sectionLabel(const QString& symbol, VellSectionHeader* title, QWidget* parent)
{
    // The layout has no parent yet: the caller must add it to another layout, which then takes
    // ownership of it.
    auto* label = new QHBoxLayout;
    label->setSpacing(design::space::sm);
    auto* icon = new QLabel(parent);
    // The symbol's name derives from the title's, so the title must be named before this call:
    // "summary-header" gives "summary-header-symbol".
    icon->setObjectName(title->objectName() + QStringLiteral("-symbol"));
    recordingview::setSymbol(icon, symbol, 14);
    label->addWidget(icon);
    label->addWidget(title);
    return label;
}

// A small busy indicator beside a text, on a faint red box.
QFrame* statusBox(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(objectName);
    ui::setStyleRole(box, QStringLiteral("error-box"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(design::space::m, design::space::s, design::space::m, design::space::s);
    row->setSpacing(design::space::s);
    auto* spinner = new QProgressBar(box);
    // A range of 0 to 0 makes QProgressBar show a busy animation instead of a percentage, since a
    // text is all the caller passes in.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    row->addWidget(spinner);
    QLabel* label = textLabel(text, design::TextStyle::callout, box);
    label->setObjectName(objectName + QStringLiteral("-text"));
    design::setTextTone(label, design::TextTone::secondary);
    row->addWidget(label, 1);
    return box;
}

QLabel* failureLine(const QString& text, const QString& objectName, QWidget* parent)
{
    QLabel* label = textLabel(text, design::TextStyle::caption, parent);
    label->setObjectName(objectName);
    design::setTextTone(label, design::TextTone::destructive);
    return label;
}

// Callers check that entries is not empty, as the heading is added regardless. Entries appear in
// their given order, and a repeated entry gets a chip of its own.
QWidget* chipBlock(
    const QString& heading, const std::vector<std::string>& entries, const QString& objectName, QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setObjectName(objectName);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::space::s);
    column->addWidget(recordingview::plainLabel(heading, block));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(design::space::sm);
    grid->setVerticalSpacing(design::space::sm);
    constexpr int kColumns = 4;
    int index = 0;
    for (const std::string& entry : entries) {
        QLabel* chip = textLabel(QString::fromStdString(entry), design::TextStyle::captionStrong, block);
        chip->setObjectName(objectName + QStringLiteral("-chip"));
        // A chip stays on one line, so a long entry widens its grid column rather than growing
        // taller.
        chip->setWordWrap(false);
        chip->setMinimumWidth(96);
        chip->setContentsMargins(design::space::s, design::space::xs, design::space::s, design::space::xs);
        // A capsule: the style sheet's radius is half the chip's height.
        ui::setStyleRole(chip, QStringLiteral("summary-chip"));
        design::setTextTone(chip, design::TextTone::secondary);
        // Fills the grid row by row: with four columns, index 3 lands in row 0, column 3, and
        // index 4 starts row 1 at column 0.
        grid->addWidget(chip, index / kColumns, index % kColumns, Qt::AlignLeft);
        ++index;
    }
    column->addLayout(grid);
    return block;
}

// An icon-only button ignores title and gets a text only when no icon could be set, so that it is
// never left blank. The symbol must therefore be set before the icon is tested.
void setCopyLook(QPushButton* button, bool copied, const QString& title, bool iconOnly)
{
    recordingview::setSymbol(button, copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    if (!iconOnly)
        //: Recording page: a copy button's text after it copied
        button->setText(design::escapeMnemonic(copied ? LibraryTr::tr("Copied") : title));
    else if (button->icon().isNull())
        button->setText(copied ? QStringLiteral("\u2713") : QStringLiteral("\u2398"));
}

} // namespace

RecordingDetailContent::RecordingDetailContent(SpeakerChipView::Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_env(environment)
{
    // The cap of 984 includes the layout's side margins set below, so the text itself is narrower.
    setMaximumWidth(920 + 64);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(design::space::xxl, design::space::xl, design::space::xxl, design::space::xl);
    m_column->setSpacing(design::space::xxxl);

    // This half is built once and kept for the widget's lifetime. Its texts are left empty here,
    // because renderTranscript() sets them on each render and so also picks up a changed interface
    // language.
    m_transcript = new QWidget(this);
    m_transcript->setObjectName(QStringLiteral("transcript-content"));
    auto* transcript = new QVBoxLayout(m_transcript);
    transcript->setContentsMargins(0, 0, 0, 0);
    transcript->setSpacing(design::space::l);
    auto* header = new QHBoxLayout;
    header->setSpacing(design::space::m);
    m_transcriptTitle = new VellSectionHeader(QString(), m_transcript);
    m_transcriptTitle->setObjectName(QStringLiteral("transcript-header"));
    header->addLayout(sectionLabel(QStringLiteral("text.alignleft"), m_transcriptTitle, m_transcript));
    header->addStretch(1);
    // Two buttons stand for the same action, one with a text and one with a symbol alone. Both are
    // connected to the same handler below, so it does not matter which of them is on show.
    m_copyTranscript = new WidthAdaptiveContainer(m_transcript);
    m_copyTranscriptLabelled = new VellGhostButton(QString(), m_copyTranscript);
    m_copyTranscriptLabelled->setObjectName(QStringLiteral("transcript-copy-button"));
    m_copyTranscriptIcon = new VellGhostButton(QString(), m_copyTranscript);
    m_copyTranscriptIcon->setObjectName(QStringLiteral("transcript-copy-icon-button"));
    m_copyTranscript->addArrangement(m_copyTranscriptLabelled);
    m_copyTranscript->addArrangement(m_copyTranscriptIcon);
    header->addWidget(m_copyTranscript);
    transcript->addLayout(header);
    m_placeholder = textLabel(QString(), design::TextStyle::callout, m_transcript);
    m_placeholder->setObjectName(QStringLiteral("transcript-placeholder"));
    transcript->addWidget(m_placeholder);
    // The model has to exist before the view, which takes it by reference.
    m_segments = new TranscriptSegmentsModel(m_env.language, this);
    m_rowsView = new TranscriptSegmentsView(*m_segments, m_env, m_transcript);
    transcript->addWidget(m_rowsView);
    m_column->addWidget(m_transcript);
    // The stretch takes up spare height, so short content stays at the top. The summary is later
    // inserted at index 0, ahead of both the transcript and this stretch.
    m_column->addStretch(1);

    // The copy text is built when clicked, from the segments shown then.
    auto copyTranscript = [this] {
        // Null means that the rows and the view model no longer match, or that nothing has been
        // rendered yet; the click then does nothing.
        const std::vector<Segment>* segments = shownSegments();
        if (!segments)
            return;
        Q_EMIT copyRequested(
            RecordingDetailTexts::transcriptCopyText(*segments, m_env.language), QStringLiteral("transcript-all"));
    };
    connect(m_copyTranscriptLabelled, &QPushButton::clicked, this, copyTranscript);
    connect(m_copyTranscriptIcon, &QPushButton::clicked, this, copyTranscript);
    // The selection has a section name of its own. renderTranscript() compares with
    // "transcript-all", so copying selected rows does not put the copied mark on the button for
    // the whole transcript.
    connect(m_rowsView, &TranscriptSegmentsView::copyRequested, this,
        [this](const QString& text) { Q_EMIT copyRequested(text, QStringLiteral("transcript-selection")); });
    connect(m_rowsView, &TranscriptSegmentsView::speakerAssigned, this, &RecordingDetailContent::speakerAssigned);
}

// Call this after a change in the recording, in the view model's jobs or in copiedSection. Calling
// it again with the same transcript is cheap for the rows, but the summary's widgets are replaced
// each time, so no pointer to them may be kept across calls.
void RecordingDetailContent::render(const RecordingDetail& detail, const RecordingDetailViewModel& viewModel,
    const std::optional<QString>& copiedSection)
{
    renderSummary(detail, viewModel, copiedSection);
    renderTranscript(detail, viewModel, copiedSection);
    // The summary, made anew, comes before the transcript below it.
    design::followLayoutOrder(this);
}

void RecordingDetailContent::renderSummary(const RecordingDetail& detail, const RecordingDetailViewModel& viewModel,
    const std::optional<QString>& copiedSection)
{
    // Deleting the old section also takes it out of m_column and drops its buttons' connections,
    // so nothing piles up over repeated renders. On the first render the pointer is null and the
    // delete has no effect.
    delete m_summary;
    m_summary = new QWidget(this);
    auto* section = new QVBoxLayout(m_summary);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(design::space::l);
    // The name tells the two states apart: one for a section with a summary, one for the card that
    // offers to generate it.
    m_summary->setObjectName(
        detail.summary ? QStringLiteral("summary-content") : QStringLiteral("summary-empty-state"));

    // The job's state is worked out from both the recording and the id the view model is
    // generating for, so the decision takes in more than the recording's own data.
    const bool generating
        = RecordingDetailTexts::summaryGenerationActive(detail, viewModel.generatingSummaryRecordingId());
    const bool generationFailed = RecordingDetailTexts::summaryGenerationFailed(detail);
    const QString progressText = RecordingDetailTexts::generationProgressText(detail.summaryGeneration);

    auto* header = new QHBoxLayout;
    header->setSpacing(design::space::m);
    //: Recording page: heading over the recording's summary
    auto* title = new VellSectionHeader(LibraryTr::tr("Summary"), m_summary);
    title->setObjectName(QStringLiteral("summary-header"));
    header->addLayout(sectionLabel(QStringLiteral("doc.text.magnifyingglass"), title, m_summary));
    header->addStretch(1);
    if (detail.summary) {
        auto* copy = new VellGhostButton(QString(), m_summary);
        copy->setObjectName(QStringLiteral("summary-copy-button"));
        const bool copied = copiedSection == QLatin1String("summary-all");
        setCopyLook(copy, copied, LibraryTr::tr("Copy Summary"), false);
        //: Recording page: help of the copy-summary button after it copied
        copy->setToolTip(copied ? LibraryTr::tr("Copied!") : LibraryTr::tr("Copy Summary"));
        // The text is captured by value, so the click does not depend on detail still existing. It
        // cannot go stale either, since the next render replaces this button along with its text.
        const QString text = RecordingDetailTexts::summaryCopyText(*detail.summary);
        connect(copy, &QPushButton::clicked, this,
            [this, text] { Q_EMIT copyRequested(text, QStringLiteral("summary-all")); });
        header->addWidget(copy);
    }
    section->addLayout(header);
    if (generating)
        section->addWidget(statusBox(progressText, QStringLiteral("summary-generation-progress"), m_summary));

    if (detail.summary) {
        const Summary& summary = *detail.summary;
        // A running audio job takes precedence over a failed one, so at most one of the two lines
        // appears. The dereference in the failure branch relies on summaryAudioFailed() being true
        // only when summaryAudio is set.
        if (RecordingDetailTexts::summaryAudioActive(detail, viewModel.generatingSummaryAudioRecordingId()))
            section->addWidget(statusBox(RecordingDetailTexts::audioProgressText(detail.summaryAudio),
                QStringLiteral("summary-audio-progress"), m_summary));
        else if (RecordingDetailTexts::summaryAudioFailed(detail))
            section->addWidget(failureLine(RecordingDetailTexts::audioFailureText(*detail.summaryAudio),
                QStringLiteral("summary-audio-failure"), m_summary));
        // Each part of a summary is optional and is skipped by itself: a summary with topics alone
        // shows just the chips.
        if (summary.summary) {
            QLabel* text = textLabel(QString::fromStdString(*summary.summary), design::TextStyle::bodyLarge, m_summary);
            text->setObjectName(QStringLiteral("summary-text"));
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            section->addWidget(text);
        }
        // Absent and empty lists are treated alike, so the heading never stands over nothing. The
        // topics and people below follow the same rule.
        if (summary.keyPoints && !summary.keyPoints->empty()) {
            auto* points = new QWidget(m_summary);
            points->setObjectName(QStringLiteral("summary-key-points"));
            auto* column = new QVBoxLayout(points);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(design::space::s);
            column->addWidget(recordingview::plainLabel(LibraryTr::tr("Key Points"), points));
            for (const std::string& point : *summary.keyPoints) {
                auto* row = new QHBoxLayout;
                row->setSpacing(design::space::s);
                // A bullet in the points' own type, so it sits on their first line.
                auto* bullet = new QLabel(QStringLiteral("\u2022"), points);
                design::setTextStyle(bullet, design::TextStyle::bodyLarge);
                design::setTextTone(bullet, design::TextTone::accent);
                // The bullet keeps its own width at the top of the row while the text takes the
                // rest, so wrapped lines align with the text and not with the bullet.
                row->addWidget(bullet, 0, Qt::AlignTop);
                QLabel* text = textLabel(QString::fromStdString(point), design::TextStyle::bodyLarge, points);
                text->setTextInteractionFlags(Qt::TextSelectableByMouse);
                row->addWidget(text, 1);
                column->addLayout(row);
            }
            section->addWidget(points);
        }
        if (summary.topics && !summary.topics->empty())
            section->addWidget(
                //: Recording page: heading over the chips of the summary's topics
                chipBlock(LibraryTr::tr("Topics"), *summary.topics, QStringLiteral("summary-topics"), m_summary));
        if (summary.peopleMentioned && !summary.peopleMentioned->empty())
            section->addWidget(chipBlock(
                //: Recording page: heading over the chips of the people the summary mentions
                LibraryTr::tr("People"), *summary.peopleMentioned, QStringLiteral("summary-people"), m_summary));
    } else {
        auto* card = new QFrame(m_summary);
        card->setObjectName(QStringLiteral("summary-empty-card"));
        ui::setStyleRole(card, QStringLiteral("faint-card"));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(design::space::l, design::space::l, design::space::l, design::space::l);
        column->setSpacing(design::space::m);
        column->addWidget(textLabel(LibraryTr::tr("Summary is not ready yet."), design::TextStyle::body, card));
        auto* generate = new VellPrimaryButton(
            design::escapeMnemonic(RecordingDetailTexts::generateButtonTitle(generating, generationFailed)), card);
        generate->setObjectName(QStringLiteral("summary-generate-button"));
        generate->setDisabledLook(generating);
        // While a job runs the button cannot be clicked, so no second request leaves from here. It
        // becomes usable again when a later render finds the job over.
        generate->setEnabled(!generating);
        connect(generate, &QPushButton::clicked, this, &RecordingDetailContent::generateSummaryRequested);
        column->addWidget(generate, 0, Qt::AlignLeft);
        // Progress is tested before failure, so the message of an earlier failed attempt is not
        // shown during a retry.
        if (generating)
            column->addWidget(statusBox(progressText, QStringLiteral("summary-generation-progress"), card));
        else if (generationFailed)
            column->addWidget(failureLine(RecordingDetailTexts::generationFailureText(detail.summaryGeneration),
                QStringLiteral("summary-generation-failure"), card));
        section->addWidget(card);
    }
    // Index 0 puts the new section back above the transcript; adding it at the end would place it
    // below the stretch.
    m_column->insertWidget(0, m_summary);
}

void RecordingDetailContent::renderTranscript(const RecordingDetail& detail, const RecordingDetailViewModel& viewModel,
    const std::optional<QString>& copiedSection)
{
    //: Recording page: heading over the transcript
    m_transcriptTitle->setHeaderText(LibraryTr::tr("Transcript"));
    // This one flag switches the section between its two looks: copy button and rows with
    // segments, placeholder without them.
    const bool hasSegments = !detail.segments.empty();
    m_copyTranscript->setVisible(hasSegments);
    const bool copied = copiedSection == QLatin1String("transcript-all");
    setCopyLook(m_copyTranscriptLabelled, copied, LibraryTr::tr("Copy Transcript"), false);
    //: Recording page: help of the copy-transcript button after it copied
    m_copyTranscriptLabelled->setToolTip(copied ? LibraryTr::tr("Copied!") : LibraryTr::tr("Copy Transcript"));
    // The title is empty because the icon-only look does not use it; the tool tip and accessible
    // name below carry the meaning instead.
    setCopyLook(m_copyTranscriptIcon, copied, QString(), true);
    m_copyTranscriptIcon->setToolTip(LibraryTr::tr("Copy transcript"));
    m_copyTranscriptIcon->setAccessibleName(LibraryTr::tr("Copy transcript"));
    // The labelled button's text may just have changed length, for example from "Copy Transcript"
    // to "Copied", so the choice between the two buttons is made again after the texts are set.
    m_copyTranscript->refit();

    m_placeholder->setVisible(!hasSegments);
    if (!hasSegments)
        m_placeholder->setText(RecordingDetailTexts::transcriptPlaceholder(
            viewModel.backupSyncState(), viewModel.localRecoveryManifest()));
    design::setTextTone(m_placeholder, design::TextTone::secondary);

    // The rows take the segments only when what they show changed; a row
    // that shows the same stays as it is.
    m_source = &viewModel;
    // This and m_source are set ahead of the early return, so they are kept current even when the
    // rows stay untouched.
    m_rowsView->setVisible(hasSegments);
    // The generation is an optional that starts empty, and an empty optional equals no number, so
    // the first render fills the rows even if the counter is 0. After that, generation 7 shown
    // against 7 returns here, while 7 against 8 goes on to replace the rows.
    if (m_shownGeneration == viewModel.transcriptGeneration())
        return;
    m_shownGeneration = viewModel.transcriptGeneration();
    m_segments->setRecordingId(QString::fromStdString(detail.id));
    m_segments->replaceRows(detail.segments);
}

// The view model can move on before the next render. If the rows show generation 7 and it already
// holds 8, this returns null, so a click cannot copy text that is not on screen. The result points
// into the view model's own detail, so use it at once and do not store it; the view model must
// also outlive its use here.
const std::vector<Segment>* RecordingDetailContent::shownSegments() const
{
    if (!m_source || m_shownGeneration != m_source->transcriptGeneration() || !m_source->recordingDetail())
        return nullptr;
    return &m_source->recordingDetail()->segments;
}

} // namespace vell

#include "moc_RecordingDetailContent.cpp"
