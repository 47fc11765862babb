/*
 * Onboarding page that records a short voice sample and submits it for a voice signature. The
 * recorder holds the state of the take, and the page mirrors it: button presses go to the
 * recorder, its `changed` signal comes back, and `retranslate` redraws texts, icon, progress and
 * buttons from the current state. The page asks its host to move on through `advanceRequested`,
 * either when the user skips or when the submission reports back. It also tells the host through
 * `takeOfferChanged` when a finished take becomes available or stops being so.
 */
#include "Onboarding/OnboardingVoiceSetupSlide.h"

#include "Core/Detached.h"
#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "Onboarding/OnboardingTr.h"
#include "Onboarding/VoiceEnrollmentRecorder.h"
#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace vell {

using State = VoiceEnrollmentRecorder::State;

// Builds the widgets without texts, connects them, and lets a final `retranslate` fill them in.
// `recorder` must not be null, since it is used at once and without a check in nearly every
// method.
OnboardingVoiceSetupSlide::OnboardingVoiceSetupSlide(LanguageManager& language, AppSettings& appSettings,
    VoiceEnrollmentRecorder* recorder, std::function<APIClient*()> apiClient, QWidget* parent)
    : OnboardingSlide(language, appSettings, parent)
    , m_recorder(recorder)
    , m_apiClient(std::move(apiClient))
{
    // The page takes ownership here: as a Qt child, the recorder is deleted with the page, so the
    // caller must not delete it or keep using it after that.
    m_recorder->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(design::space::xxl, design::space::xl, design::space::xxl, design::space::xl);
    QVBoxLayout* column = addEntranceBlock(outer);
    column->setSpacing(design::space::xl);
    m_title = onboardingLabel(QStringLiteral("onboarding-voice-title"), design::TextStyle::title, this);
    m_title->setWordWrap(true);
    m_intro = onboardingLabel(QStringLiteral("onboarding-voice-intro"), design::TextStyle::body, this);
    m_intro->setWordWrap(true);
    m_hint = onboardingLabel(QStringLiteral("onboarding-voice-hint"), design::TextStyle::label, this);
    m_hint->setWordWrap(true);
    m_script = onboardingLabel(QStringLiteral("onboarding-voice-script"), design::TextStyle::bodyLarge, this);
    m_script->setWordWrap(true);
    m_script->setContentsMargins(design::space::l, design::space::l, design::space::l, design::space::l);
    m_script->setFrameShape(QFrame::StyledPanel);
    column->addWidget(m_title);
    column->addWidget(m_intro);
    column->addWidget(m_hint);
    column->addWidget(m_script);

    auto* recordRow = new QHBoxLayout;
    recordRow->setSpacing(design::space::l);
    m_micButton = new QPushButton(this);
    m_micButton->setObjectName(QStringLiteral("onboarding-voice-mic"));
    m_micButton->setFixedSize(72, 72);
    design::setTextStyle(m_micButton, design::TextStyle::title);
    recordRow->addWidget(m_micButton);
    auto* statusColumn = new QVBoxLayout;
    statusColumn->setSpacing(design::space::xs);
    m_status = onboardingLabel(QStringLiteral("onboarding-voice-status"), design::TextStyle::label, this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("onboarding-voice-progress"));
    m_progress->setFixedWidth(220);
    // Thousandths of the maximum duration, so the bar moves smoothly. `retranslate` scales by the
    // same 1000, and the two must change together.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_error = onboardingLabel(QStringLiteral("onboarding-voice-error"), design::TextStyle::caption, this);
    m_error->setWordWrap(true);
    design::setTextTone(m_error, design::TextTone::destructive);
    statusColumn->addWidget(m_status);
    statusColumn->addWidget(m_progress);
    statusColumn->addWidget(m_error);
    recordRow->addLayout(statusColumn);
    recordRow->addStretch(1);
    column->addLayout(recordRow);

    auto* buttons = new QHBoxLayout;
    m_skip = new VellGhostButton({}, this);
    m_skip->setObjectName(QStringLiteral("onboarding-voice-skip"));
    m_reRecord = new VellGhostButton({}, this);
    m_reRecord->setObjectName(QStringLiteral("onboarding-voice-rerecord"));
    m_useTake = new VellPrimaryButton({}, this);
    m_useTake->setObjectName(QStringLiteral("onboarding-voice-use"));
    buttons->addWidget(m_skip);
    buttons->addStretch(1);
    buttons->addWidget(m_reRecord);
    buttons->addWidget(m_useTake);
    column->addLayout(buttons);
    m_privacy = onboardingLabel(QStringLiteral("onboarding-voice-privacy"), design::TextStyle::caption, this);
    m_privacy->setWordWrap(true);
    column->addWidget(m_privacy);
    column->addStretch(1);

    connect(m_micButton, &QPushButton::clicked, this, &OnboardingVoiceSetupSlide::toggleRecording);
    connect(m_reRecord, &QPushButton::clicked, this, &OnboardingVoiceSetupSlide::toggleRecording);
    connect(m_skip, &QPushButton::clicked, this, &OnboardingVoiceSetupSlide::skip);
    connect(m_useTake, &QPushButton::clicked, this, &OnboardingVoiceSetupSlide::useTake);
    // Every recorder change redraws the page, but the host hears only of a flip in `offersTake`.
    // `std::exchange` stores the new value and returns the old one: recording to recorded compares
    // false with true and emits, while a change within recording compares false with false and
    // stays silent. The field is already up to date when the signal goes out.
    connect(m_recorder, &VoiceEnrollmentRecorder::changed, this, [this] {
        retranslate();
        if (std::exchange(m_offersTake, offersTake()) != offersTake())
            Q_EMIT takeOfferChanged();
    });
    // Must come after all widgets exist, because it uses them without null checks.
    retranslate();
}

void OnboardingVoiceSetupSlide::setHasMicrophonePermission(bool granted)
{
    if (granted == m_hasMicrophonePermission)
        return;
    m_hasMicrophonePermission = granted;
    retranslate();
}

// Serves both the mic button and Re-record. Any state other than recording leads to `start`, so
// uploading is kept out by the buttons themselves: `retranslate` then disables the mic and hides
// Re-record.
void OnboardingVoiceSetupSlide::toggleRecording()
{
    if (m_recorder->state() == State::recording)
        m_recorder->stop();
    else
        m_recorder->start();
}

void OnboardingVoiceSetupSlide::skip()
{
    // The recorder is reset before the host is told, so it is no longer holding a take when the
    // host reacts.
    m_recorder->reset();
    Q_EMIT advanceRequested();
}

void OnboardingVoiceSetupSlide::useTake()
{
    // The client is fetched on each press rather than stored. It may be null when no getter was
    // given or the getter returns none, and is passed on as it is.
    APIClient* client = m_apiClient ? m_apiClient() : nullptr;
    // The submission runs detached and may finish after the page is gone, so the callback holds a
    // `QPointer`, which turns null when the page is deleted. The page advances only if
    // `submitTake` calls back.
    startDetached(m_recorder->submitTake(client, [page = QPointer<OnboardingVoiceSetupSlide>(this)] {
        if (page)
            Q_EMIT page->advanceRequested();
    }));
}

bool OnboardingVoiceSetupSlide::offersTake() const
{
    return m_recorder->state() == State::recorded;
}

// Acts only on a finished take that is long enough; with a shorter one the button is disabled and
// nothing happens. Going through `click` keeps one path into `useTake`.
void OnboardingVoiceSetupSlide::pressDefaultAction()
{
    if (offersTake() && m_useTake->isEnabled())
        m_useTake->click();
}

// Leaving the page mid-recording drops the recording. A finished take or a running upload is left
// alone, so the user can come back to it.
void OnboardingVoiceSetupSlide::activeChanged(bool active)
{
    if (!active && m_recorder->state() == State::recording)
        m_recorder->reset();
}

QString OnboardingVoiceSetupSlide::statusLine() const
{
    const double elapsed = m_recorder->elapsedSeconds();
    // Cut off, not rounded: a take of 4.9 seconds reads as 4s, so the line never shows 5s next to
    // the message that 5s is the minimum.
    const QString seconds = QString::number(static_cast<long long>(std::trunc(elapsed)));
    switch (m_recorder->state()) {
    case State::idle:
        return m_hasMicrophonePermission ? OnboardingTr::tr("Press the mic to start")
                                         : OnboardingTr::tr("Grant microphone access first");
    case State::recording:
        return OnboardingTr::tr("Recording… %1s / 20s").arg(seconds);
    case State::recorded:
        return (elapsed >= VoiceEnrollmentRecorder::kMinDurationSeconds
                ? OnboardingTr::tr("Recorded %1s. Re-record or submit.")
                : OnboardingTr::tr("Recorded %1s. Minimum is 5s."))
            .arg(seconds);
    case State::uploading:
        // Uploading leaves the switch for the return below it, which also gives the function a
        // value on every path. Without a `default`, compilers can warn when a new state is not
        // handled.
        break;
    }
    return OnboardingTr::tr("Uploading voice signature…");
}

// Sets everything that depends on language, recorder state or permission from scratch, so it can
// be called at any time and in any order with the setters.
void OnboardingVoiceSetupSlide::retranslate()
{
    m_title->setText(OnboardingTr::tr("Optional: identify your voice"));
    m_intro->setText(OnboardingTr::tr(
        "Record a short sample so VellDesk can recognize you in future meetings without manual speaker tagging. Takes "
        "about 20 seconds."));
    m_hint->setText(
        OnboardingTr::tr("Record at least 5 seconds. This also checks the same microphone path used for dictation."));
    m_script->setText(OnboardingTr::tr(
        "Hi, I'm setting up Vell Desk. It records meetings, calls, and ideas through my day so I don't have to "
        "remember them all. Vell listens, transcribes the people I talk to, and keeps the moments that matter."));
    m_privacy->setText(OnboardingTr::tr(
        "We store a 192-number signature, not your audio. The recording is deleted after the signature is created."));
    m_skip->setText(OnboardingTr::tr("Skip for now"));
    //: Onboarding voice sample: button that records the sample again
    m_reRecord->setText(OnboardingTr::tr("Re-record"));
    m_useTake->setText(OnboardingTr::tr("Use this take"));
    design::setTextTone(m_intro, design::TextTone::secondary);
    design::setTextTone(m_hint, design::TextTone::tertiary);
    design::setTextTone(m_privacy, design::TextTone::tertiary);

    const State state = m_recorder->state();
    const bool recording = state == State::recording;
    m_micButton->setText(QString());
    m_micButton->setIcon(
        symbols::icon(recording ? QStringLiteral("stop.fill") : QStringLiteral("mic.fill"), design::onAccent()));
    m_micButton->setIconSize(QSize(30, 30));
    ui::setStyleRole(m_micButton, QStringLiteral("voice-mic-button"));
    ui::setStyleState(m_micButton, "recording", recording);
    // `isStarting` covers the time before the state turns to recording, when a second press would
    // call `start` again.
    m_micButton->setEnabled(m_hasMicrophonePermission && state != State::uploading && !m_recorder->isStarting());
    m_status->setText(statusLine());
    // The ratio is capped at 1.0 because `QProgressBar` ignores values outside its range, and an
    // overrun would leave the bar short of full. With a maximum of 20 seconds, 5 seconds give 0.25
    // and so 250.
    m_progress->setValue(static_cast<int>(std::lround(
        std::min(m_recorder->elapsedSeconds() / VoiceEnrollmentRecorder::kMaxDurationSeconds, 1.0) * 1000)));
    m_error->setVisible(m_recorder->errorMessage().has_value());
    m_error->setText(m_recorder->errorMessage().value_or(QString()));
    const bool recorded = state == State::recorded;
    m_reRecord->setVisible(recorded);
    m_useTake->setVisible(recorded);
    // Uses the same inclusive comparison as `statusLine`, so the button and the message agree: a
    // take of exactly the minimum length is accepted.
    const bool usable
        = state != State::uploading && m_recorder->elapsedSeconds() >= VoiceEnrollmentRecorder::kMinDurationSeconds;
    m_useTake->setEnabled(usable);
    m_useTake->setDisabledLook(!usable);
}

} // namespace vell

#include "moc_OnboardingVoiceSetupSlide.cpp"
