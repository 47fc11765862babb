/*
 * Shows a running recording: a header with status dot, title, time and source badge, two banners,
 * the transcript and the discard, pause and stop buttons. The constructor builds the widgets once,
 * mostly without texts; after that RecorderState drives the view by two signals. Its changed
 * signal leads to refresh(), which derives everything but the transcript from the recorder's
 * present state, while transcriptChanged leads to refreshTranscript(), which edits only the end of
 * the text. The buttons start detached coroutines and change no widget themselves; the view
 * follows when the recorder reports its new state.
 */
#include "Recording/LiveRecordingView.h"

#include "Core/AppState.h"
#include "Core/Detached.h"
#include "Core/RecorderOperations.h"
#include "Core/RecorderState.h"
#include "Design/DesignSystem.h"
#include "Design/Spinner.h"
#include "Recording/PulseModifier.h"
#include "Recording/RecordingTr.h"
#include "Recording/RecordingViewPresenter.h"
#include "Recording/RecordingViewText.h"
#include "UI/StyleRole.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QVariant>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace vell {

namespace {

// Gives the free-standing tr() calls the translation context "LiveRecordingView", under which the
// translations have to be filed.
struct LiveRecordingViewTr {
    Q_DECLARE_TR_FUNCTIONS(LiveRecordingView)
};

} // namespace

namespace {

constexpr int kDotSize = 12;

// A filled circle of one colour, at the opacity of its pulse when it has one.
// It paints its square whole, on the window's own background, which the
// view shows around it: each step of the pulse then repaints the dot alone,
// not every widget behind it.
class DotWidget final : public QWidget {
public:
    DotWidget(QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(kDotSize, kDotSize);
        // Qt no longer clears the widget before painting, so paintEvent() has to cover every pixel
        // itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // The pulse is borrowed, not owned; without one the dot is painted at full opacity.
    void setPulse(const PulseModifier* pulse) { m_pulse = pulse; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The circle is drawn once at the screen's scale; each step only
        // lays it on the background at the pulse's opacity.
        const qreal scale = devicePixelRatioF();
        // Drawn anew only when the widget comes to a screen of another scale. At scale 2 the
        // 12-pixel dot gets a pixmap of 24 by 24 device pixels.
        if (m_circle.isNull() || m_circle.devicePixelRatio() != scale) {
            m_circle = QPixmap(size() * scale);
            // Set before the painter opens, so that the ellipse can be given in the widget's
            // logical size.
            m_circle.setDevicePixelRatio(scale);
            m_circle.fill(Qt::transparent);
            QPainter circle(&m_circle);
            circle.setRenderHint(QPainter::Antialiasing);
            circle.setPen(Qt::NoPen);
            circle.setBrush(m_color);
            circle.drawEllipse(QRectF(QPointF(0, 0), QSizeF(size())));
        }
        QPainter painter(this);
        // Filled before the opacity is set: the background has to be solid, or earlier steps of
        // the pulse would show through.
        painter.fillRect(rect(), palette().color(QPalette::Window));
        if (m_pulse)
            painter.setOpacity(m_pulse->opacity());
        painter.drawPixmap(0, 0, m_circle);
    }

private:
    QColor m_color;
    const PulseModifier* m_pulse = nullptr;
    QPixmap m_circle;
};

// A status wider than this may wrap, down to the narrower width.
constexpr int kTitleLineWidth = 360;
constexpr int kTitleWrapWidth = 300;

// Makes an empty banner and hands its layout back through `row` for the caller to fill. The parent
// owns the frame, and the frame owns the row.
QWidget* banner(const char* objectName, QWidget* parent, QHBoxLayout*& row)
{
    auto* frame = new QWidget(parent);
    frame->setObjectName(QLatin1String(objectName));
    // Lets the style sheet paint the background of this plain widget.
    frame->setAttribute(Qt::WA_StyledBackground);
    ui::setStyleRole(frame, QStringLiteral("live-banner"));
    row = new QHBoxLayout(frame);
    row->setContentsMargins(design::space::l, design::space::s, design::space::l, design::space::s);
    row->setSpacing(design::space::s);
    return frame;
}

} // namespace

LiveRecordingView::LiveRecordingView(AppState& appState, RecordingViewPresenter& presenter, QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_recorder(appState.recordingViewModel())
    , m_presenter(presenter)
{
    // The build functions come first, as refresh() and refreshTranscript() use the widgets they
    // make without checking for null.
    setObjectName(QStringLiteral("live-recording-view"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildHeader(column);
    buildBanners(column);
    // Transcript: a read-only text that only appends what is new, so a long
    // transcript is never laid out again as a whole.
    m_transcript = new QPlainTextEdit(this);
    m_transcript->setObjectName(QStringLiteral("live-transcript"));
    m_transcript->setReadOnly(true);
    // Comes after setReadOnly(), which sets interaction flags of its own and would drop the
    // selection by keyboard.
    m_transcript->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_transcript->setFrameShape(QFrame::NoFrame);
    design::setTextStyle(m_transcript, design::TextStyle::bodyLarge);
    // An always visible bar keeps the text width constant: one that appeared with the first
    // overflow would wrap the whole transcript again.
    m_transcript->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_transcript->document()->setDocumentMargin(24);
    m_transcript->setContentsMargins(design::space::s, 0, design::space::s, 0);
    // With undo on, the document would keep a history of each interim text that was put in and
    // taken out.
    m_transcript->setUndoRedoEnabled(false);
    column->addWidget(m_transcript, 1);
    m_placeholder = recordingview::plainLabel({}, this);
    m_placeholder->setObjectName(QStringLiteral("live-transcript-placeholder"));
    design::setTextStyle(m_placeholder, design::TextStyle::placeholder);
    m_placeholder->setContentsMargins(design::space::xxl, design::space::xl, design::space::xxl, design::space::xl);
    m_placeholder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_placeholder->setWordWrap(true);
    // Has the same stretch as the transcript; refreshTranscript() shows just one of the two, which
    // then fills the space.
    column->addWidget(m_placeholder, 1);

    buildControls(column);
    connect(m_discard, &QPushButton::clicked, this, &LiveRecordingView::requestDiscard);
    connect(m_pause, &QPushButton::clicked, this, &LiveRecordingView::togglePause);
    connect(m_stop, &QPushButton::clicked, this, &LiveRecordingView::stop);
    connect(&m_recorder, &RecorderState::changed, this, &LiveRecordingView::refresh);
    // Kept apart from changed, so that a new second or a new state does not touch the text, and
    // new words do not refresh the header and buttons.
    connect(&m_recorder, &RecorderState::transcriptChanged, this,
        [this](const TranscriptChange& change) { refreshTranscript(&change); });
    // The signals tell of changes only, so the state that already exists is fetched here. The null
    // change makes refreshTranscript() put in the whole text.
    refresh();
    refreshTranscript(nullptr);
}

// Makes no status dot: setDot() puts it in front of the title at the first refresh.
void LiveRecordingView::buildHeader(QVBoxLayout* column)
{
    // Header.
    m_header = new QHBoxLayout;
    m_header->setContentsMargins(design::space::xxl, design::space::xl, design::space::xxl, design::space::xl);
    m_header->setSpacing(design::space::m);
    m_title = recordingview::plainLabel({}, this);
    design::setTextStyle(m_title, design::TextStyle::title2);
    // A long status ("Saving transcript..." in Russian) goes on to a second
    // line rather than holding the window wider than a small screen; a short
    // one keeps its line (refreshHeader()).
    m_title->setWordWrap(true);
    m_time = recordingview::plainLabel({}, this);
    design::setTextStyle(m_time, design::TextStyle::monoLarge);
    m_header->addWidget(m_title, 1);
    m_header->addWidget(m_time);
    m_header->addStretch(1);
    m_badge = new QWidget(this);
    m_badge->setObjectName(QStringLiteral("audio-source-badge"));
    auto* badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(design::space::xs);
    m_badgeSymbol = new QLabel(m_badge);
    m_badgeText = recordingview::plainLabel({}, m_badge);
    design::setTextStyle(m_badgeText, design::TextStyle::label);
    badgeRow->addWidget(m_badgeSymbol);
    badgeRow->addWidget(m_badgeText);
    m_header->addWidget(m_badge);
    column->addLayout(m_header);
}

// Builds both banners with the parts that stay the same. Their texts and whether they show are
// left to refreshBanners(), which the constructor reaches before it returns.
void LiveRecordingView::buildBanners(QVBoxLayout* column)
{
    // Reconnection banner.
    QHBoxLayout* row = nullptr;
    // Points `row` at this banner's layout; the second call to banner() moves it on, so what
    // belongs here has to be added before that.
    m_reconnectBanner = banner("reconnection-banner", this, row);
    row->addWidget(new Spinner(design::onAccent(), 12, m_reconnectBanner));
    m_reconnectText = recordingview::plainLabel({}, m_reconnectBanner);
    design::setTextStyle(m_reconnectText, design::TextStyle::label);
    design::setTextTone(m_reconnectText, design::TextTone::onAccent);
    row->addWidget(m_reconnectText);
    row->addStretch(1);
    m_bufferedText = recordingview::plainLabel({}, m_reconnectBanner);
    design::setTextStyle(m_bufferedText, design::TextStyle::label);
    design::setTextTone(m_bufferedText, design::TextTone::onAccentFaint);
    row->addWidget(m_bufferedText);
    column->addWidget(m_reconnectBanner);

    // Offline banner.
    m_offlineBanner = banner("live-transcription-offline-banner", this, row);
    auto* offlineSymbol = new QLabel(m_offlineBanner);
    recordingview::setSymbol(offlineSymbol, QStringLiteral("wifi.exclamationmark"), 14);
    design::setTextTone(offlineSymbol, design::TextTone::onAccent);
    row->addWidget(offlineSymbol);
    auto* offlineTexts = new QVBoxLayout;
    offlineTexts->setSpacing(design::space::xxs);
    m_offlineTitle = recordingview::plainLabel({}, m_offlineBanner);
    design::setTextStyle(m_offlineTitle, design::TextStyle::label);
    design::setTextTone(m_offlineTitle, design::TextTone::onAccent);
    m_offlineDetail = recordingview::plainLabel({}, m_offlineBanner);
    design::setTextStyle(m_offlineDetail, design::TextStyle::caption);
    m_offlineDetail->setWordWrap(true);
    design::setTextTone(m_offlineDetail, design::TextTone::onAccentMuted);
    offlineTexts->addWidget(m_offlineTitle);
    offlineTexts->addWidget(m_offlineDetail);
    // The texts take all the spare width, which the wrapping detail line needs to stay on few
    // lines.
    row->addLayout(offlineTexts, 1);
    column->addWidget(m_offlineBanner);
}

// Creates the three buttons without captions; refreshButtons() sets those with the state. The
// stretches on both sides keep the group in the middle.
void LiveRecordingView::buildControls(QVBoxLayout* column)
{
    // Controls.
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(design::space::xxl, design::space::xl, design::space::xxl, design::space::xl);
    controls->setSpacing(design::space::m);
    controls->addStretch(1);
    m_discard = new QPushButton(this);
    m_discard->setObjectName(QStringLiteral("discard-recording-button"));
    recordingview::setSymbol(m_discard, QStringLiteral("trash"));
    m_pause = new QPushButton(this);
    m_pause->setMinimumWidth(120);
    m_stop = new QPushButton(this);
    m_stop->setObjectName(QStringLiteral("stop-recording-button"));
    m_stop->setMinimumWidth(150);
    recordingview::setSymbol(m_stop, QStringLiteral("stop.fill"));
    for (QPushButton* button : { m_discard, m_pause, m_stop }) {
        button->setMinimumHeight(32);
        button->setProperty("controlSize", QStringLiteral("large"));
        controls->addWidget(button);
    }
    controls->addStretch(1);
    column->addLayout(controls);
}

// Works everything out from the recorder instead of from what changed, so it may run at any time
// once the widgets exist, and as often as needed.
void LiveRecordingView::refresh()
{
    refreshHeader();
    refreshBanners();
    refreshBadge();
    refreshButtons();
    // The placeholder text follows the state, not the transcript.
    m_placeholder->setText(m_recorder.statusDetail());
    design::setTextTone(m_placeholder, design::TextTone::secondary);
}

void LiveRecordingView::setDot(Dot dot)
{
    m_dot = dot;
    // refresh() runs far more often than the dot changes; without this return each run would make
    // a new widget and start the pulse over.
    if (m_shownDot == dot)
        return;
    // Each dot is its own widget: a new one pulses from full opacity.
    const int index = m_dotWidget ? m_header->indexOf(m_dotWidget) : 0;
    if (m_dotWidget) {
        // Taken out of the layout at once, because deleteLater() destroys the widget only when
        // control is back in the event loop. The index read before lets the new dot take the same
        // place.
        m_header->removeWidget(m_dotWidget);
        m_dotWidget->deleteLater();
    }
    // The pulse was made for the dot that goes. The spinner has none, so in that case the pointer
    // stays null.
    m_pulse = nullptr;
    switch (dot) {
    case Dot::red:
    case Dot::orange: {
        const QColor colour = dot == Dot::red ? design::red() : design::orange();
        auto* pulsing = new DotWidget(colour, this);
        pulsing->setObjectName(
            dot == Dot::red ? QStringLiteral("status-dot-recording") : QStringLiteral("status-dot-reconnecting"));
        // The dot has to exist before its pulse, so the two are joined afterwards with setPulse().
        m_pulse = new PulseModifier(pulsing, colour);
        pulsing->setPulse(m_pulse);
        m_dotWidget = pulsing;
        break;
    }
    case Dot::spinner:
        // As large as the dots, so the title does not move when one replaces the other.
        m_dotWidget = new Spinner(design::textSecondary(palette()), kDotSize, this);
        m_dotWidget->setObjectName(QStringLiteral("status-spinner"));
        break;
    }
    m_header->insertWidget(index, m_dotWidget);
    m_shownDot = dot;
}

void LiveRecordingView::refreshHeader()
{
    const bool recording = m_recorder.phase() == RecordingPhase::recording;
    const bool reconnecting = m_recorder.connectionState().kind == RecordingConnectionState::Kind::reconnecting;
    // The phase decides first: outside the recording phase the spinner shows, whatever the
    // connection does. While recording, orange means reconnecting and red any other connection
    // state.
    setDot(recording ? (reconnecting ? Dot::orange : Dot::red) : Dot::spinner);
    m_title->setText(m_recorder.statusTitle());
    const int oneLine = m_title->fontMetrics().horizontalAdvance(m_title->text()) + 1;
    // A wrapping label would let the layout squeeze even a short title, so the minimum width holds
    // it on its line. A title measured at 280 gets a minimum of 280; one of 420 is over 360 and
    // gets 300, so it may wrap. At exactly 360 it still keeps one line.
    m_title->setMinimumWidth(oneLine > kTitleLineWidth ? kTitleWrapWidth : oneLine);
    const QString duration = m_recorder.formattedDuration();
    m_time->setText(duration);
    // Held at the size of its text, so that a new second, as wide as the
    // last in the monospaced digits, lays out nothing else in the window;
    // measured again only when the text grows or shrinks by a digit.
    if (duration.size() != m_timeFittedLength) {
        m_timeFittedLength = duration.size();
        // The size hint follows the text and not the fixed size set earlier, so the label can
        // shrink as well as grow. Comparing first spares the window a layout pass when the size is
        // already right.
        if (const QSize fits = m_time->sizeHint(); m_time->minimumSize() != fits || m_time->maximumSize() != fits)
            m_time->setFixedSize(fits);
    }
    design::setTextTone(m_time, design::TextTone::secondary);
}

void LiveRecordingView::refreshBanners()
{
    const RecordingConnectionState& connection = m_recorder.connectionState();
    const bool reconnecting = connection.kind == RecordingConnectionState::Kind::reconnecting;
    // Visibility is set on each refresh, so a banner goes away by itself once its condition ends.
    m_reconnectBanner->setVisible(reconnecting);
    // The counts mean something only during an attempt: attempt 2 of 5 reads "Reconnecting…
    // (2/5)".
    if (reconnecting) {
        //: Live recording: banner while the transcription connection is restored
        m_reconnectText->setText(LiveRecordingViewTr::tr("Reconnecting…")
            + QStringLiteral(" (%1/%2)").arg(connection.attempt).arg(connection.maxAttempts));
    }
    // Set each time although it does not vary with the state: this is how a change of language
    // reaches it.
    m_bufferedText->setText(LiveRecordingViewTr::tr("Audio is being buffered"));
    // Tied to the recording phase because its text says that audio is being recorded and speaks of
    // the stop as still to come.
    m_offlineBanner->setVisible(
        m_recorder.liveTranscriptionOffline() && m_recorder.phase() == RecordingPhase::recording);
    m_offlineTitle->setText(LiveRecordingViewTr::tr("Live transcription unavailable"));
    m_offlineDetail->setText(
        LiveRecordingViewTr::tr("Audio is recording locally. Transcript will be generated when you stop."));
}

// Picks symbol, text, tone and tooltip together as one Look and applies them in one place, so
// nothing of the previous source stays behind.
void LiveRecordingView::refreshBadge()
{
    struct Look {
        const char* symbol;
        QString text;
        design::TextTone tone;
        QString help;
    };
    const design::TextTone secondary = design::TextTone::secondary;
    Look look;
    switch (m_recorder.recordingInputSource()) {
    case RecordingInputSource::microphone:
        //: Live recording: the audio source, the microphone only
        look = { "mic", LiveRecordingViewTr::tr("Microphone"), secondary, {} };
        break;
    case RecordingInputSource::systemAudio:
        look = { "speaker.wave.2", LiveRecordingViewTr::tr("System Audio"), secondary, {} };
        break;
    case RecordingInputSource::dual:
        // A warning comes before the question whether system audio has started: with a warning and
        // no system audio yet, the badge shows the issue and not "Starting System Audio".
        if (m_recorder.systemAudioWarning()) {
            look = { "exclamationmark.triangle.fill", LiveRecordingViewTr::tr("System Audio Issue"),
                design::TextTone::caution,
                LiveRecordingViewTr::tr(
                    "Microphone is recording. System audio capture is degraded; check the default output's monitor "
                    "source in the sound settings.") };
        } else if (!m_recorder.hasSystemAudio()) {
            look = { "waveform", LiveRecordingViewTr::tr("Starting System Audio"), secondary,
                LiveRecordingViewTr::tr("Waiting for the system-audio tap to start.") };
        } else {
            look = { "checkmark.circle.fill", LiveRecordingViewTr::tr("Mic + System"), secondary,
                LiveRecordingViewTr::tr("Recording mic and system audio (2 channels)") };
        }
        break;
    }
    const bool dual = m_recorder.recordingInputSource() == RecordingInputSource::dual;
    // The symbols of the dual states are drawn a little smaller, at 10 instead of 12.
    recordingview::setSymbol(m_badgeSymbol, QString::fromLatin1(look.symbol), dual ? 10 : 12);
    m_badgeText->setText(look.text);
    design::setTextTone(m_badgeSymbol, look.tone);
    design::setTextTone(m_badgeText, look.tone);
    // An empty help text removes the tooltip that an earlier state may have set.
    m_badge->setToolTip(look.help);
}

void LiveRecordingView::refreshButtons()
{
    const bool recording = m_recorder.phase() == RecordingPhase::recording;
    const bool canResume = m_recorder.canResume();
    //: Live recording: button that throws the recording away
    m_discard->setText(LiveRecordingViewTr::tr("Discard"));
    m_discard->setEnabled(recording);

    // One button serves both actions, so its object name follows the state; code or styles that
    // look for it by name have to know both names.
    m_pause->setObjectName(
        canResume ? QStringLiteral("resume-recording-button") : QStringLiteral("pause-recording-button"));
    //: Live recording: button that resumes a paused recording
    m_pause->setText(canResume
            ? LiveRecordingViewTr::tr("Resume")
            : /*: Live recording: button that pauses the recording */ LiveRecordingViewTr::tr("Pause"));
    recordingview::setSymbol(m_pause, canResume ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    // Enabled when either action is possible. togglePause() asks canResume() again to choose
    // between them.
    m_pause->setEnabled(m_recorder.canPause() || canResume);

    // Outside the recording phase the button repeats the status title. An ampersand in a button's
    // text would be taken as a shortcut marker, hence the escaping.
    m_stop->setText(design::escapeMnemonic(
        //: A button: ends the recording that runs.
        recording ? LiveRecordingViewTr::tr("Stop") : m_recorder.statusTitle()));
    m_stop->setEnabled(recording);
    // Red while there is a recording to stop, gray otherwise; an unchanged tint is not set again.
    if (const QVariant tint = recording ? design::red() : design::gray(); m_stop->property("tint") != tint)
        m_stop->setProperty("tint", tint);
    ui::setStyleRole(m_stop, QStringLiteral("stop-button"));
    ui::setStyleState(m_stop, "recording", recording);
}

QString LiveRecordingView::shownCommittedText() const
{
    // The document holds the committed text first and the interim text after it, so cutting at the
    // committed length leaves the interim part and its line break out.
    return m_transcript->toPlainText().left(m_shownCommittedLength);
}

// Brings the document from the text shown to the recorder's present one by replacing only its end.
// m_shownCommittedLength and m_shownInterim describe what the document holds; they have to be
// updated with each edit, or the next one cuts at the wrong place.
void LiveRecordingView::refreshTranscript(const TranscriptChange* change)
{
    const QString& interim = m_recorder.interimTranscript();
    const bool empty = m_recorder.committedTranscript().isEmpty() && interim.isEmpty();
    m_transcript->setVisible(!empty);
    m_placeholder->setVisible(empty);

    // A change that follows what is shown keeps its prefix and appends the
    // rest; anything else (the first refresh) puts in the whole text.
    qsizetype keep = 0;
    QString appended;
    // The change counts only if it starts from the length shown here. Should a change have been
    // missed, say 9 characters shown but 20 expected, `keep` stays 0 and the whole text is put in
    // again.
    if (change && change->previousCommittedLength == m_shownCommittedLength) {
        keep = std::min(change->keptCommitted, m_shownCommittedLength);
        appended = change->appendedCommitted;
    } else {
        appended = m_recorder.committedTranscript();
    }

    QTextCursor cursor(m_transcript->document());
    // Groups removal and insertions into one edit, so the layout is updated once and the text
    // without its end is never shown.
    cursor.beginEditBlock();
    // The interim part goes first; then only the changed end of the
    // committed part is replaced.
    if (!m_shownInterim.isEmpty() || keep < m_shownCommittedLength) {
        // Everything from the first changed character to the end goes, including the interim text
        // and the line break before it. With `keep` equal to the committed length, only the
        // interim part is removed.
        cursor.setPosition(static_cast<int>(std::min(keep, m_shownCommittedLength)));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    QTextCharFormat plain;
    plain.setForeground(design::textPrimary(palette()));
    cursor.movePosition(QTextCursor::End);
    // The format is given explicitly; otherwise the text could take on the italics of the interim
    // part next to it.
    if (!appended.isEmpty())
        cursor.insertText(appended, plain);
    // Counts neither the interim text nor its line break. With "Hello wor" shown, a change that
    // keeps 6 characters and appends "world" leaves "Hello world" and a length of 6 + 5 = 11.
    m_shownCommittedLength = keep + appended.size();
    if (!interim.isEmpty()) {
        QTextCharFormat italic;
        italic.setFontItalic(true);
        italic.setForeground(design::textTertiary(palette()));
        // The interim text gets a paragraph of its own, but only below committed text; otherwise
        // the transcript would begin with an empty line.
        if (m_shownCommittedLength > 0)
            cursor.insertBlock(QTextBlockFormat(), italic);
        cursor.insertText(interim, italic);
    }
    cursor.endEditBlock();
    m_shownInterim = interim;
    //: Live recording: accessible description of the transcript while words are still coming
    m_transcript->setAccessibleDescription(interim.isEmpty() ? QString() : RecordingTr::tr("Transcribing…"));
    // Each change scrolls to the newest words; the first fill, which has no change, leaves the
    // position alone.
    if (change) {
        QScrollBar* bar = m_transcript->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
}

// Asks before it discards. The question is awaited in a coroutine, so the recording and the rest
// of the interface go on meanwhile.
void LiveRecordingView::requestDiscard()
{
    if (m_recorder.phase() != RecordingPhase::recording)
        return;
    // The answer acts only on the recording it was asked about.
    const std::optional<QString> askedFor = m_recorder.currentRecordingId();
    // View and recorder may both be destroyed while the question is open, so the coroutine holds
    // guarded pointers to them.
    QPointer<LiveRecordingView> self(this);
    QPointer<RecorderState> recorder(&m_recorder);
    // Captures nothing and takes all it needs as parameters: those are copied into the coroutine's
    // frame, while captures would be gone with the lambda once this method returns.
    auto ask = [](QPointer<LiveRecordingView> view, QPointer<RecorderState> model,
                   std::optional<QString> id) -> QCoro::Task<void> {
        if (!view || !model)
            co_return;
        const bool confirmed = co_await view->m_presenter.confirmDiscardRecording(view);
        // Everything is checked again after the wait. If the recording was stopped and another one
        // started meanwhile, the phase fits but the id differs, and the new recording is kept. The
        // view is no longer needed here and may be gone.
        if (!confirmed || !model || model->phase() != RecordingPhase::recording || model->currentRecordingId() != id)
            co_return;
        // Fetched only now, since a pointer taken before the question could be out of date; null
        // means there is nothing to carry out the discard.
        if (RecorderOperations* operations = model->operations())
            co_await operations->discardRecording();
    };
    startDetached(ask(self, recorder, askedFor));
}

void LiveRecordingView::togglePause()
{
    auto run = [](QPointer<RecorderState> model) -> QCoro::Task<void> {
        if (!model)
            co_return;
        RecorderOperations* operations = model->operations();
        if (!operations)
            co_return;
        // Asks the recorder and not the button's caption, so the choice follows the state at the
        // time of the click.
        if (model->canResume())
            co_await operations->resumeRecording();
        else
            co_await operations->pauseRecording();
    };
    startDetached(run(QPointer<RecorderState>(&m_appState.recordingViewModel())));
}

void LiveRecordingView::stop()
{
    // The task comes from the application state and uses nothing of this view; its end is not
    // awaited here.
    startDetached(m_appState.stopRecording());
}

void LiveRecordingView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new font or style may measure the time differently.
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && m_time) {
        // No text has this length, so refreshHeader() is sure to measure the time again. The check
        // for m_time covers events that arrive before buildHeader() has made the label.
        m_timeFittedLength = -1;
        refreshHeader();
    }
    // The captions are set in refresh() rather than at construction, so running it again is enough
    // to translate them.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        refresh();
}

} // namespace vell

#include "moc_LiveRecordingView.cpp"
