/*
 * Runs the practice page where the user dictates into a compose field. Each engine signal is
 * compared with the state and transcript seen last, and the differences lead to two pieces of
 * memory: the field's text before the utterance and a final transcript that waits to be merged.
 * The merge timer starts when the engine returns to idle, or at once if the transcript arrives
 * while it is idle; its callback merges the text and unlocks Continue. Leaving the page cancels
 * the timers and drops both pieces of memory, but keeps the field's text and the unlocked button.
 */
#include "Onboarding/OnboardingDictationSandboxSlide.h"

#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "Onboarding/OnboardingDictation.h"
#include "Onboarding/OnboardingHotkeyPickerSlide.h"
#include "Onboarding/OnboardingTr.h"
#include "Onboarding/SandboxTextMerge.h"
#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace vell {

using State = DictationEngine::State;

// The engine's state and transcript at construction become the baseline, so a transcript it
// already holds by then is not taken for a new one.
OnboardingDictationSandboxSlide::OnboardingDictationSandboxSlide(
    LanguageManager& language, AppSettings& appSettings, OnboardingDictation& dictation, Clock& clock, QWidget* parent)
    : OnboardingSlide(language, appSettings, parent)
    , m_dictation(dictation)
    , m_clock(clock)
    , m_seenState(dictation.state())
    , m_seenTranscript(dictation.lastFinalTranscript())
{
    QVBoxLayout* block = addCenteredColumn(24);

    auto* header = new QVBoxLayout;
    header->setSpacing(design::space::s);
    m_title = onboardingLabel(QStringLiteral("onboarding-sandbox-title"), design::TextStyle::largeTitle, this);
    header->addWidget(m_title, 0, Qt::AlignHCenter);
    auto* hint = new QHBoxLayout;
    hint->setSpacing(design::space::sm);
    m_hold = onboardingLabel(QStringLiteral("onboarding-sandbox-hint"), design::TextStyle::body, this);
    m_keyCap = onboardingLabel(QStringLiteral("onboarding-sandbox-keycap"), design::TextStyle::mono, this);
    m_holdRest = onboardingLabel(QStringLiteral("onboarding-sandbox-hint-rest"), design::TextStyle::body, this);
    hint->addStretch(1);
    hint->addWidget(m_hold);
    hint->addWidget(m_keyCap);
    hint->addWidget(m_holdRest);
    hint->addStretch(1);
    header->addLayout(hint);
    block->addLayout(header);

    auto* compose = new QWidget(this);
    compose->setMaximumWidth(640);
    auto* composeColumn = new QVBoxLayout(compose);
    composeColumn->setContentsMargins(0, 0, 0, 0);
    composeColumn->setSpacing(design::space::sm);
    m_caption = onboardingLabel(QStringLiteral("onboarding-sandbox-caption"), design::TextStyle::overline, compose);
    composeColumn->addWidget(m_caption);
    m_field = new QPlainTextEdit(compose);
    m_field->setObjectName(QStringLiteral("onboarding-sandbox-textfield"));
    design::setTextStyle(m_field, design::TextStyle::input);
    // Tab moves on to the next widget instead of typing a tab character, which keeps Continue
    // reachable from the keyboard.
    m_field->setTabChangesFocus(true);
    // The field is between three and six text lines high, plus 32 pixels. With a line spacing of
    // 20 that is 92 to 152 pixels.
    const int line = QFontMetrics(m_field->font()).lineSpacing();
    m_field->setMinimumHeight(3 * line + 32);
    m_field->setMaximumHeight(6 * line + 32);
    // Lets eventFilter() see the field gain and lose focus, which changes its border.
    m_field->installEventFilter(this);
    composeColumn->addWidget(m_field);
    block->addWidget(compose, 0, Qt::AlignHCenter);

    auto* stateRow = new QHBoxLayout;
    stateRow->setSpacing(design::space::sm);
    m_stateSymbol
        = onboardingLabel(QStringLiteral("onboarding-sandbox-state-symbol"), design::TextStyle::callout, this);
    m_stateText = onboardingLabel(QStringLiteral("onboarding-sandbox-state"), design::TextStyle::label, this);
    m_stateText->setWordWrap(true);
    m_stateText->setMinimumHeight(18);
    stateRow->addStretch(1);
    stateRow->addWidget(m_stateSymbol);
    stateRow->addWidget(m_stateText);
    stateRow->addStretch(1);
    block->addLayout(stateRow);

    m_continue = new VellPrimaryButton({}, this);
    m_continue->setObjectName(QStringLiteral("onboarding-sandbox-continue"));
    block->addWidget(m_continue, 0, Qt::AlignHCenter);
    block->addStretch(1);
    connect(m_continue, &QPushButton::clicked, this, [this] {
        if (m_hasDictatedOnce)
            Q_EMIT continueRequested();
    });
    connect(m_field, &QPlainTextEdit::textChanged, this, &OnboardingDictationSandboxSlide::textChanged);
    connect(&m_dictation, &OnboardingDictation::changed, this, &OnboardingDictationSandboxSlide::engineChanged);
    // Must come last, as it writes to the labels, the field and the button created above.
    retranslate();
}

OnboardingDictationSandboxSlide::~OnboardingDictationSandboxSlide()
{
    // Both timers are cancelled so that the clock keeps no callback for a destroyed page. The
    // callbacks also check a QPointer before they touch it.
    cancelPendingAppend();
    m_pending.reset();
    if (m_focusTimer)
        m_clock.cancel(*m_focusTimer);
}

void OnboardingDictationSandboxSlide::pressDefaultAction()
{
    // Goes through click(), so the key and the mouse share the one handler that emits
    // continueRequested().
    if (m_continue->isEnabled() && m_hasDictatedOnce)
        m_continue->click();
}

void OnboardingDictationSandboxSlide::engineChanged()
{
    const State state = m_dictation.state();
    const std::optional<QString> transcript = m_dictation.lastFinalTranscript();
    // The new values are stored before a handler runs. A change signalled from inside a handler is
    // then compared with them and not handled twice.
    const State oldState = std::exchange(m_seenState, state);
    const std::optional<QString> oldTranscript = std::exchange(m_seenTranscript, transcript);
    if (oldState != state)
        stateChanged(oldState, state);
    if (oldTranscript != transcript)
        transcriptChanged(oldTranscript, transcript);
    // Runs even when neither value differs, because the signal may also stand for a new error or
    // another hotkey, which are not compared here.
    retranslate();
}

void OnboardingDictationSandboxSlide::stateChanged(State oldState, State newState)
{
    // Taken once per utterance, at the first of the two states. If the field holds "Hi" on
    // connecting, the later change to listening leaves that snapshot alone.
    if (!m_textBeforeUtterance && (newState == State::connecting || newState == State::listening))
        m_textBeforeUtterance = m_field->toPlainText();
    // Covers a transcript that arrived while the engine was still busy. Clearing the snapshot does
    // not affect it, since the pending transcript carries its own copy.
    if (oldState != State::idle && newState == State::idle) {
        schedulePendingAppend();
        m_textBeforeUtterance.reset();
    }
}

void OnboardingDictationSandboxSlide::transcriptChanged(
    const std::optional<QString>& oldValue, const std::optional<QString>& newValue)
{
    // A cleared or empty transcript is ignored, and so is one that arrives while the page is not
    // active, for instance from dictating elsewhere.
    if (!newValue || !isActive() || (oldValue && *oldValue == *newValue) || newValue->isEmpty())
        return;
    // Replaces a transcript that is still waiting, so at most one is pending.
    m_pending = PendingFinalTranscript { *newValue, m_textBeforeUtterance };
    // In any other state the timer has to wait: stateChanged() starts it once the engine is idle.
    if (m_dictation.state() == State::idle)
        schedulePendingAppend();
}

void OnboardingDictationSandboxSlide::cancelPendingAppend()
{
    if (m_appendTimer)
        m_clock.cancel(*m_appendTimer);
    m_appendTimer.reset();
}

void OnboardingDictationSandboxSlide::schedulePendingAppend()
{
    // Restarts the delay, so there is at most one merge timer and it counts from the latest call.
    cancelPendingAppend();
    if (!m_pending)
        return;
    // The callback keeps its own copy and compares it with m_pending when it fires. A transcript
    // that was replaced or dropped in the meantime is thus not merged.
    const PendingFinalTranscript pending = *m_pending;
    QPointer<OnboardingDictationSandboxSlide> self(this);
    m_appendTimer = m_clock.scheduleAfter(kMergeDelay, [self, pending] {
        if (!self)
            return;
        // The timer has fired, so its id is forgotten before anything else could try to cancel it.
        self->m_appendTimer.reset();
        if (!self->isActive() || self->m_pending != pending)
            return;
        self->applyFinalTranscript(pending);
        self->m_pending.reset();
    });
}

void OnboardingDictationSandboxSlide::applyFinalTranscript(const PendingFinalTranscript& pending)
{
    const QString current = m_field->toPlainText();
    const QString merged = sandboxmerge::mergedSandboxText(current, pending.textBeforeUtterance, pending.text);
    // Skipped when the merge yields the text already in the field, because setPlainText() would
    // discard the undo history and the cursor position.
    if (merged != current) {
        m_field->setPlainText(merged);
        // setPlainText() leaves the cursor at the start; the end is where further words belong.
        m_field->moveCursor(QTextCursor::End);
    }
    // Called even when the field did not change: a final transcript counts as dictation whether or
    // not this merge had to add it.
    setHasDictatedOnce();
    m_textBeforeUtterance.reset();
}

void OnboardingDictationSandboxSlide::textChanged()
{
    // Typed text unlocks Continue as well, but white space alone does not: "  " is empty once
    // trimmed.
    if (!m_hasDictatedOnce && !m_field->toPlainText().trimmed().isEmpty())
        setHasDictatedOnce();
}

void OnboardingDictationSandboxSlide::setHasDictatedOnce()
{
    // The flag is never set back, so emptying the field later does not lock Continue again. The
    // early return limits the redraw to the first time.
    if (m_hasDictatedOnce)
        return;
    m_hasDictatedOnce = true;
    retranslate();
}

void OnboardingDictationSandboxSlide::activeChanged(bool active)
{
    // Done on entering as well as on leaving, so that repeated activation cannot leave two focus
    // timers running.
    if (m_focusTimer)
        m_clock.cancel(*m_focusTimer);
    m_focusTimer.reset();
    if (active) {
        QPointer<OnboardingDictationSandboxSlide> self(this);
        m_focusTimer = m_clock.scheduleAfter(kFocusDelay, [self] {
            if (!self)
                return;
            self->m_focusTimer.reset();
            if (self->isActive())
                self->m_field->setFocus(Qt::OtherFocusReason);
        });
        return;
    }
    // A transcript still waiting for its merge is given up here, and the next visit starts without
    // a snapshot.
    m_field->clearFocus();
    cancelPendingAppend();
    m_pending.reset();
    m_textBeforeUtterance.reset();
}

void OnboardingDictationSandboxSlide::restyleField()
{
    // The style sheet draws the edge: faint while idle, the accent while
    // focused or listening, the faded accent while the words are on their way.
    const State state = m_dictation.state();
    // The thin border needs both conditions: idle with focus gives 2, and so does processing
    // without focus.
    const int width = state == State::idle && !m_field->hasFocus() ? 1 : 2;
    ui::setStyleRole(m_field, QStringLiteral("sandbox-field"));
    // Connecting, processing and inserting share the one "busy" look.
    ui::setStyleState(m_field, "sandboxState",
        state == State::idle            ? QStringLiteral("idle")
            : state == State::listening ? QStringLiteral("listening")
                                        : QStringLiteral("busy"));
    m_field->setProperty("borderWidth", width);
}

// Redraws the whole page from the flag and the engine's current values, not just its texts, so it
// can be called after any change and as often as needed. It leaves the field's own text alone and
// so does not lead back into textChanged().
void OnboardingDictationSandboxSlide::retranslate()
{
    m_title->setText(m_hasDictatedOnce ? OnboardingTr::tr("Looks great.") : OnboardingTr::tr("Try dictation now"));
    m_hold->setText(m_hasDictatedOnce
            ? OnboardingTr::tr("You can dictate from any app the same way.")
            : /*: Onboarding practice: first word of "Hold <key> and speak", before the key's picture */ OnboardingTr::
                tr("Hold"));
    // Once the user has dictated, m_hold carries a full sentence, and the key picture and the
    // words after it no longer fit.
    m_keyCap->setVisible(!m_hasDictatedOnce);
    m_holdRest->setVisible(!m_hasDictatedOnce);
    m_keyCap->setText(onboardingKeyCapText(onboardingHotkey(m_dictation.hotkeyChoice())));
    ui::setStyleRole(m_keyCap, QStringLiteral("sandbox-key-cap"));
    m_holdRest->setText(OnboardingTr::tr("and speak. Release to insert."));
    //: Onboarding practice: caption over the message field (shown in capitals)
    m_caption->setText(OnboardingTr::tr("Compose").toUpper());
    m_field->setPlaceholderText(OnboardingTr::tr("Compose a message…"));
    //: Onboarding practice: button to the next page
    m_continue->setText(OnboardingTr::tr("Continue"));
    m_continue->setEnabled(m_hasDictatedOnce);
    m_continue->setDisabledLook(!m_hasDictatedOnce);

    const State state = m_dictation.state();
    const std::optional<QString> error = m_dictation.error();
    // Style, tones and visibility return to their defaults before the switch, so a case sets only
    // what differs. Without this the accent of listening would linger in the states after it.
    design::setTextStyle(m_stateText, design::TextStyle::label);
    design::setTextTone(m_stateText, design::TextTone::secondary);
    design::setTextTone(m_stateSymbol, design::TextTone::secondary);
    m_stateSymbol->setVisible(true);
    const QColor secondary = design::textSecondary(palette());
    switch (state) {
    case State::connecting:
        symbols::setLabelSymbol(m_stateSymbol, QStringLiteral("circle.dashed"), 14, secondary);
        //: Onboarding practice: dictation state, connecting to the service
        m_stateText->setText(OnboardingTr::tr("Connecting…"));
        break;
    case State::listening:
        symbols::setLabelSymbol(m_stateSymbol, QStringLiteral("waveform"), 14, accent());
        design::setTextTone(m_stateText, design::TextTone::accent);
        m_stateText->setText(OnboardingTr::tr("Listening — keep the key held."));
        break;
    case State::processing:
        symbols::setLabelSymbol(m_stateSymbol, QStringLiteral("circle.dashed"), 14, secondary);
        //: Onboarding practice: dictation state, turning the speech into text
        m_stateText->setText(OnboardingTr::tr("Transcribing…"));
        break;
    case State::inserting:
        symbols::setLabelSymbol(m_stateSymbol, QStringLiteral("circle.dashed"), 14, secondary);
        //: Onboarding practice: dictation state, typing the text into the field
        m_stateText->setText(OnboardingTr::tr("Inserting…"));
        break;
    case State::idle:
        design::setTextStyle(m_stateText, design::TextStyle::caption);
        // An error shows only while the engine is idle; in the other states the progress text
        // takes its place.
        if (error) {
            symbols::setLabelSymbol(
                m_stateSymbol, QStringLiteral("exclamationmark.triangle.fill"), 14, design::orange());
            m_stateText->setText(*error);
        } else {
            m_stateSymbol->setVisible(false);
            // A space rather than an empty text keeps a line of text in the row while there is
            // nothing to report.
            m_stateText->setText(QStringLiteral(" "));
        }
        break;
    }
    restyleField();
}

bool OnboardingDictationSandboxSlide::eventFilter(QObject* watched, QEvent* event)
{
    // Only the look is updated. The event still goes on to the base class, so the field handles
    // its focus as usual.
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        restyleField();
    return OnboardingSlide::eventFilter(watched, event);
}

} // namespace vell

#include "moc_OnboardingDictationSandboxSlide.cpp"
