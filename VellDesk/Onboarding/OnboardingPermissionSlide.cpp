#include "Onboarding/OnboardingPermissionSlide.h"

#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "Onboarding/OnboardingTr.h"
#include "Onboarding/PermissionRow.h"
#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vell {

using Readiness = SystemAudioReadinessPolicy::Status;
using MicStatus = OnboardingPermissionPrimaryActionPolicy::MicrophoneStatus;
using Status = InputPermission::Status;

namespace {

// The widest the permission rows' column and the next-step card grow.
constexpr int kLeftWidth = 500;
constexpr int kCardWidth = 360;
// Below this height (a 1024x700 screen, the smallest window) the page draws
// closer together, so that the title, the rows and the card show whole, in
// the longer states too (a restart and its note, a button under its row's
// texts).
constexpr int kRoomyHeight = 600;
// There, while a restart is asked for (the rows' column then the taller
// one), a page this wide gives the rows more of its width, so that their
// texts run on fewer lines while the card beside them keeps a width its
// texts fit in (on a narrower page, or with the card the taller one, the
// card would grow taller than the rows gain).
constexpr int kCompactLeftWidth = 600;
constexpr int kWidenedFrom = 960;

} // namespace

OnboardingPermissionSlide::OnboardingPermissionSlide(
    LanguageManager& language, AppSettings& appSettings, QWidget* parent)
    : OnboardingSlide(language, appSettings, parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(design::space::xxxl, 0, design::space::xxxl, 0);
    QVBoxLayout* block = addEntranceBlock(outer);
    auto* columns = new QHBoxLayout;
    m_columns = columns;
    columns->setSpacing(design::space::xxl + design::space::xs);
    block->addStretch(1);
    block->addLayout(columns);
    block->addStretch(1);

    // Taller than the window allows (a small window, longer Russian texts):
    // the page first draws closer together (fit()), then scrolls, so the
    // rows and the card keep their height.
    auto* left = new QWidget(this);
    m_left = left;
    left->setMaximumWidth(kLeftWidth);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    m_leftColumn = leftColumn;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(design::space::s);
    m_title = onboardingLabel(QStringLiteral("onboarding-permission-title"), design::TextStyle::largeTitle, left);
    m_title->setWordWrap(true);
    m_subtitle = onboardingLabel({}, design::TextStyle::largeTitle, left);
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    leftColumn->addLayout(titles);
    auto* rows = new QVBoxLayout;
    m_rows = rows;
    m_microphone = new PermissionRow(QStringLiteral("onboarding-permission-microphone"), left);
    m_accessibility = new PermissionRow(QStringLiteral("onboarding-permission-accessibility"), left);
    m_systemAudio = new PermissionRow(QStringLiteral("onboarding-permission-system-audio"), left);
    connect(m_microphone, &PermissionRow::primaryActionTriggered, this,
        &OnboardingPermissionSlide::microphonePermissionRequested);
    connect(m_accessibility, &PermissionRow::primaryActionTriggered, this,
        &OnboardingPermissionSlide::accessibilitySettingsRequested);
    connect(m_systemAudio, &PermissionRow::primaryActionTriggered, this,
        &OnboardingPermissionSlide::systemAudioPermissionRequested);
    connect(m_systemAudio, &PermissionRow::restartActionTriggered, this,
        &OnboardingPermissionSlide::restartForPermissionRefreshRequested);
    rows->addWidget(m_microphone);
    rows->addWidget(m_accessibility);
    rows->addWidget(m_systemAudio);
    leftColumn->addLayout(rows);
    m_restartHint = new QPushButton(left);
    m_restartHint->setObjectName(QStringLiteral("onboarding-permission-restart-hint"));
    m_restartHint->setFlat(true);
    m_restartHint->setCursor(Qt::PointingHandCursor);
    // Underlined by the style sheet, as a link.
    design::setTextStyle(m_restartHint, design::TextStyle::label);
    leftColumn->addWidget(m_restartHint, 0, Qt::AlignLeft);
    leftColumn->addStretch(1);
    // The column and the card share a narrow window in the proportion of
    // their widest, so the card's texts keep a few words a line.
    columns->addWidget(left, kLeftWidth);
    connect(
        m_restartHint, &QPushButton::clicked, this, &OnboardingPermissionSlide::restartForPermissionRefreshRequested);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("onboarding-permission-next-step"));
    card->setFrameShape(QFrame::StyledPanel);
    card->setMaximumWidth(kCardWidth);
    auto* cardColumn = new QVBoxLayout(card);
    m_cardColumn = cardColumn;
    m_stepSymbol = onboardingLabel(QStringLiteral("onboarding-permission-step-symbol"), design::TextStyle::title, card);
    m_stepSymbol->setFixedSize(64, 64);
    m_stepSymbol->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(m_stepSymbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::space::s);
    m_heading = onboardingLabel(QStringLiteral("onboarding-permission-step-heading"), design::TextStyle::title3, card);
    m_heading->setWordWrap(true);
    m_guidance = onboardingLabel(QStringLiteral("onboarding-permission-step-guidance"), design::TextStyle::body, card);
    m_guidance->setWordWrap(true);
    texts->addWidget(m_heading);
    texts->addWidget(m_guidance);
    cardColumn->addLayout(texts);
    cardColumn->addWidget(new VellDivider(card));
    auto* lines = new QVBoxLayout;
    m_cardLines = lines;
    for (const QString& symbol : { QStringLiteral("mic"), QStringLiteral("keyboard"), QStringLiteral("waveform") }) {
        auto* row = new QHBoxLayout;
        row->setSpacing(design::space::ms);
        auto* glyph = onboardingLabel({}, design::TextStyle::calloutStrong, card);
        glyph->setFixedSize(18, 18);
        glyph->setProperty("symbol", symbol);
        auto* line = onboardingLabel({}, design::TextStyle::callout, card);
        line->setWordWrap(true);
        row->addWidget(glyph, 0, Qt::AlignTop);
        row->addWidget(line, 1);
        lines->addLayout(row);
        m_lineSymbols << glyph;
        m_lines << line;
    }
    cardColumn->addLayout(lines);
    auto* cardPlace = new QVBoxLayout;
    cardPlace->addStretch(1);
    // In a row of its own, so the card's wrapped texts get their height for
    // the card's capped width rather than for the whole column's.
    auto* cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->addWidget(card);
    cardPlace->addLayout(cardRow);
    cardPlace->addStretch(1);
    columns->addLayout(cardPlace, kCardWidth);
    // The page's room is its parent's, the scroll area's viewport.
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    fit();
    retranslate();
}

void OnboardingPermissionSlide::applySpacing()
{
    // Compact: the two title lines run on as one wrapped text in the same
    // face, and the gaps and the cards' margins close in.
    using namespace design::space;
    const int leftWidth = m_widened ? kCompactLeftWidth : kLeftWidth;
    m_left->setMaximumWidth(leftWidth);
    m_columns->setStretchFactor(m_left, leftWidth);
    m_leftColumn->setSpacing(m_compact ? xs : xl - xxs);
    m_rows->setSpacing(m_compact ? xxs : m);
    for (PermissionRow* row : { m_microphone, m_accessibility, m_systemAudio })
        row->setCompact(m_compact);
    const int cardMargin = m_compact ? ms : xl - xxs;
    m_cardColumn->setContentsMargins(cardMargin, cardMargin, cardMargin, cardMargin);
    m_cardColumn->setSpacing(m_compact ? s : l + xxs);
    m_cardLines->setSpacing(m_compact ? xs : ms);
    const QString title = OnboardingTr::tr("Give VellDesk permissions");
    const QString subtitle = OnboardingTr::tr("on this computer");
    m_title->setText(m_compact ? title + QLatin1Char(' ') + subtitle : title);
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!m_compact);
}

void OnboardingPermissionSlide::fit()
{
    // The scroll area's viewport: the height the page has without scrolling.
    const QWidget* room = parentWidget();
    if (!room)
        return;
    const bool compact = room->height() < kRoomyHeight;
    const bool restart = m_state.systemAudioStatus() == Status::staleNeedsRestart || m_state.showSettingsRestartHint;
    const bool widened = compact && restart && room->width() >= kWidenedFrom;
    if (compact == m_compact && widened == m_widened)
        return;
    m_compact = compact;
    m_widened = widened;
    applySpacing();
}

bool OnboardingPermissionSlide::event(QEvent* event)
{
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    const bool handled = OnboardingSlide::event(event);
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        fit();
    }
    return handled;
}

bool OnboardingPermissionSlide::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fit();
    return OnboardingSlide::eventFilter(watched, event);
}

void OnboardingPermissionSlide::setState(const OnboardingPermissionState& state)
{
    m_state = state;
    retranslate();
}

OnboardingPermissionSlide::Step OnboardingPermissionSlide::nextStep(const OnboardingPermissionState& state)
{
    if (!state.hasMicrophonePermission())
        return { QT_TRANSLATE_NOOP("Onboarding", "Start with Microphone"), QStringLiteral("mic") };
    if (state.accessibilityStatus != Status::granted)
        return { QT_TRANSLATE_NOOP("Onboarding", "Then Accessibility"), QStringLiteral("keyboard") };
    if (state.systemAudioReadiness == Readiness::unsupported)
        return { QT_TRANSLATE_NOOP("Onboarding", "System Audio unavailable"),
            QStringLiteral("exclamationmark.triangle.fill") };
    if (state.systemAudioStatus() == Status::granted)
        return { QT_TRANSLATE_NOOP("Onboarding", "All permissions are ready"),
            QStringLiteral("checkmark.circle.fill") };
    return { QT_TRANSLATE_NOOP("Onboarding", "Finish with System Audio"), QStringLiteral("waveform") };
}

const char* OnboardingPermissionSlide::guidanceKey(const OnboardingPermissionState& state)
{
    if (state.systemAudioStatus() == Status::staleNeedsRestart)
        return QT_TRANSLATE_NOOP("Onboarding",
            "No sound came from the default output's monitor source. Check the output in the sound settings "
            "(PulseAudio or PipeWire), then restart VellDesk to test again.");
    if (state.systemAudioReadiness != Readiness::unsupported)
        return QT_TRANSLATE_NOOP("Onboarding",
            "Grant Microphone for your voice, Accessibility for the global dictation hotkey and text insertion, and "
            "System Audio so meeting recordings capture other speakers and audio playing on your computer.");
    return QT_TRANSLATE_NOOP("Onboarding",
        "System Audio Recording needs an audio output with a monitor source. Microphone dictation can still work, but "
        "meeting recordings cannot capture app audio on this computer.");
}

namespace {

// The accessibility row: the key and the paste, and what this session's
// desktop lets them reach.
PermissionRow::Content accessibilityContent(const OnboardingPermissionState& state)
{
    PermissionRow::Content accessibility;
    //: Onboarding permissions: title of the permission to watch the key and type text
    accessibility.title = OnboardingTr::tr("Accessibility");
    accessibility.detail = OnboardingTr::tr("Listen for the global hotkey and paste dictated text");
    accessibility.status = state.accessibilityStatus;
    if (state.accessibilityStatus == Status::denied)
        //: A button: asks the system for a permission.
        accessibility.primaryAction = PermissionRow::Action { OnboardingTr::tr("Grant"), QStringLiteral("grant") };
    switch (state.session.dictationReach()) {
    case SessionCapabilities::DictationReach::everywhere:
        break;
    case SessionCapabilities::DictationReach::boundKey:
        accessibility.limitBadge = OnboardingTr::tr("Bind a key in the compositor");
        // GNOME runs a custom shortcut's command on the key's press only.
        accessibility.limitNote = state.session.desktop == SessionCapabilities::Desktop::gnome
            ? OnboardingTr::tr("Wayland windows cannot see other applications' keys, and GNOME runs a shortcut's "
                               "command only when its key goes down: in Settings → Keyboard → Custom Shortcuts, "
                               "bind a key to \"velldesk --dictation toggle\". Press it once to start dictating and "
                               "again to paste into whichever window has the focus.")
            : OnboardingTr::tr(
                "Wayland windows cannot see other applications' keys: bind a key in your compositor to run "
                "\"velldesk --dictation press\" when it goes down and \"velldesk --dictation release\" when it comes "
                "up. The text is then pasted into whichever window has the focus.");
        break;
    case SessionCapabilities::DictationReach::xApplications:
        accessibility.limitBadge = OnboardingTr::tr("X applications only");
        accessibility.limitNote = OnboardingTr::tr(
            "In this Wayland session the hotkey is heard and text is pasted only while an X application (XWayland) is "
            "in front; native Wayland windows are not reached.");
        break;
    case SessionCapabilities::DictationReach::nowhere:
        // An X session without the extensions keeps its button.
        if (state.session.displayServer == SessionCapabilities::DisplayServer::x11)
            break;
        accessibility.limitBadge = OnboardingTr::tr("Unavailable in this session");
        accessibility.limitNote = OnboardingTr::tr(
            "This session has no X display with the XInput2 and XTest extensions, so the hotkey and the paste cannot "
            "work here.");
        break;
    }

    // What the desktop's portals ask of the user.
    QStringList portalNotes;
    if (!accessibility.limitNote.isEmpty())
        portalNotes << accessibility.limitNote;
    if (state.session.usesPortalHotkey())
        portalNotes << OnboardingTr::tr(
            "This desktop binds only key combinations for applications, not a modifier key alone such as Right Super: "
            "hold Super+F9 to dictate. You can change it in the desktop's shortcut settings.");
    if (state.session.portalPasteAsksConsent())
        portalNotes << OnboardingTr::tr(
            "At the first paste into a native window after each start, the desktop asks whether VellDesk may send "
            "keys to other windows (\"Allow remote interaction\"), since this desktop's portal cannot remember the "
            "answer. Allow it so that dictated text is pasted; otherwise it stays on the clipboard.");
    accessibility.limitNote = portalNotes.join(QLatin1Char(' '));
    return accessibility;
}

} // namespace

void OnboardingPermissionSlide::retranslate()
{
    const QColor accentColor = accent();

    PermissionRow::Content microphone;
    //: Onboarding permissions: title of the microphone permission row
    microphone.title = OnboardingTr::tr("Microphone");
    microphone.detail = OnboardingTr::tr("Record your voice for dictation, notes, and meetings");
    microphone.status = m_state.hasMicrophonePermission() ? Status::granted : Status::denied;
    if (m_state.microphoneStatus != MicStatus::granted) {
        //: Onboarding permissions: button that asks for the microphone (a verb)
        microphone.primaryAction = PermissionRow::Action { m_state.microphoneStatus == MicStatus::requestable
                ? OnboardingTr::tr("Grant")
                : OnboardingTr::tr("Open Settings"),
            QStringLiteral("grant") };
    }

    PermissionRow::Content accessibility = accessibilityContent(m_state);

    PermissionRow::Content systemAudio;
    systemAudio.title = OnboardingTr::tr("System Audio");
    static const char* const details[] = {
        QT_TRANSLATE_NOOP(
            "Onboarding", "Needs an audio output with a monitor source; app audio cannot be captured here"),
        QT_TRANSLATE_NOOP("Onboarding", "Run a short real capture check before meeting recordings"),
        QT_TRANSLATE_NOOP("Onboarding", "No sound from the output's monitor: check the sound settings, then restart"),
        QT_TRANSLATE_NOOP("Onboarding", "Capture other speakers and app audio in calls and meetings")
    };
    systemAudio.detail = text(details[static_cast<int>(m_state.systemAudioReadiness)]);
    systemAudio.status = m_state.systemAudioStatus();
    if (m_state.systemAudioReadiness == Readiness::setupNeeded)
        systemAudio.primaryAction
            = PermissionRow::Action { m_state.isRequestingSystemAudioPermission ? OnboardingTr::tr("Setting Up...")
                                                                                : OnboardingTr::tr("Set Up"),
                  QStringLiteral("setup") };
    if (systemAudio.status == Status::staleNeedsRestart)
        systemAudio.restartAction
            = PermissionRow::Action { OnboardingTr::tr("Restart VellDesk"), QStringLiteral("restart") };

    for (auto [row, content] : { std::pair { m_microphone, &microphone }, std::pair { m_accessibility, &accessibility },
             std::pair { m_systemAudio, &systemAudio } }) {
        content->restartBadge = OnboardingTr::tr("Restart Required");
        content->staleNote
            = OnboardingTr::tr("After changing this in the sound settings, restart VellDesk so it checks again.");
        row->setContent(*content);
    }

    m_restartHint->setText(QStringLiteral("↻ ") + OnboardingTr::tr("Already granted? Restart VellDesk to apply"));
    ui::setStyleRole(m_restartHint, QStringLiteral("link-button"));
    m_restartHint->setVisible(m_state.showSettingsRestartHint);

    const Step step = nextStep(m_state);
    m_heading->setText(text(step.headingKey));
    ui::setStyleRole(m_stepSymbol, QStringLiteral("permission-step-symbol"));
    symbols::setLabelSymbol(m_stepSymbol, step.symbol, 30, accentColor);
    m_guidance->setText(text(guidanceKey(m_state)));
    static const char* const lineKeys[]
        = { QT_TRANSLATE_NOOP("Onboarding", "Your voice for dictation, notes, and meetings"),
              QT_TRANSLATE_NOOP("Onboarding", "Global push-to-talk and text insertion"),
              QT_TRANSLATE_NOOP("Onboarding", "Other speakers and app audio in meeting recordings") };
    for (int i = 0; i < m_lines.size(); ++i) {
        m_lines[i]->setText(text(lineKeys[i]));
        design::setTextTone(m_lineSymbols[i], design::TextTone::accent);
        symbols::setLabelSymbol(m_lineSymbols[i], m_lineSymbols[i]->property("symbol").toString(), 18, accentColor);
    }
    // The title's texts, in one text or two, and the gaps for what the
    // page now holds.
    fit();
    applySpacing();
}

} // namespace vell

#include "moc_OnboardingPermissionSlide.cpp"
