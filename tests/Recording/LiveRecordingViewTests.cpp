/*
 * Checks the live recording screen by changing the recorder's state and reading the resulting
 * widgets, and checks the pulsing status dot both as pure arithmetic and as real paint events.
 * Input goes in through the recorder, the language setting or a button click; results are read
 * from widgets found by object name, or from the list of calls that reached the fake operations.
 * Button clicks act asynchronously, so those tests settle or wait before they look at the calls.
 * The curve tests need no window, while the last two tests follow real frames and depend on the
 * event loop.
 */
#include "Core/RecorderState.h"
#include "Design/DesignSystem.h"
#include "Recording/LiveRecordingView.h"
#include "Recording/PulseModifier.h"
#include "Recording/RecordingViewFakes.h"
#include "Shell/AppearanceController.h"
#include "Shell/ShellFixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <vector>

using namespace vell;
using namespace vell::test;

class LiveRecordingViewTest : public ShellFixture {
protected:
    // Declared before the view, which is built on it, so that it is destroyed after the view.
    FakeRecordingViewPresenter views;
    std::unique_ptr<LiveRecordingView> view;

    // make() has to come first because the view is built on *state. Tests call this before they
    // touch the recorder.
    LiveRecordingView& show()
    {
        make();
        view = std::make_unique<LiveRecordingView>(*state, views);
        view->resize(900, 600);
        view->show();
        return *view;
    }

    // Passes through preparing on the way to recording. The id matters to the tests that follow a
    // recording through stop and discard.
    void recording(const char* id = "rec-1")
    {
        recorder->setCurrentRecordingId(QString::fromLatin1(id));
        recorder->setPhase(RecordingPhase::preparing);
        recorder->setPhase(RecordingPhase::recording);
    }

    // Gives null when no button has that name at the moment. Pausing swaps the pause button for a
    // resume button, so look buttons up again after a change instead of keeping the pointer.
    QPushButton* button(const char* name) const { return view->findChild<QPushButton*>(QLatin1String(name)); }
    QWidget* widget(const char* name) const { return view->findChild<QWidget*>(QLatin1String(name)); }
    // isHidden() reads the widget's own flag and not whether its parents are on screen. A widget
    // that does not exist counts as not shown.
    bool shown(const char* name) const
    {
        QWidget* w = widget(name);
        return w && !w->isHidden();
    }
};

TEST_F(LiveRecordingViewTest, ReconnectionShowsTheBannerInEveryPhaseAndTheOrangeDotOnlyWhileRecording)
{
    LiveRecordingView& v = show();
    EXPECT_EQ(v.objectName(), QStringLiteral("live-recording-view"));
    recording();
    EXPECT_EQ(v.statusDot(), LiveRecordingView::Dot::red);
    EXPECT_FALSE(shown("reconnection-banner"));

    recorder->setConnectionState(RecordingConnectionState::reconnecting(3, 5));
    EXPECT_EQ(v.statusDot(), LiveRecordingView::Dot::orange);
    ASSERT_NE(v.dotPulse(), nullptr);
    EXPECT_TRUE(v.dotPulse()->isPulsing());
    EXPECT_TRUE(shown("reconnection-banner"));
    // The texts of all labels in the banner are gathered, so the check does not depend on their
    // order or on how many there are.
    const QStringList texts = [&] {
        QStringList all;
        for (QLabel* label : widget("reconnection-banner")->findChildren<QLabel*>())
            all << label->text();
        return all;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("Reconnecting… (3/5)"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Audio is being buffered")));

    // The connection state is left at reconnecting, so the banner stays. The dot turns into a
    // spinner, which has no pulse, and dotPulse() then returns null.
    recorder->setPhase(RecordingPhase::finalizing);
    EXPECT_TRUE(shown("reconnection-banner"));
    EXPECT_EQ(v.statusDot(), LiveRecordingView::Dot::spinner);
    EXPECT_EQ(v.dotPulse(), nullptr);
}

TEST_F(LiveRecordingViewTest, OfflineBannerOnlyWhileRecording)
{
    show();
    // The flag is set before recording starts, so the view has to combine it with the phase and
    // look again when either of them changes.
    recorder->setLiveTranscriptionOffline(true);
    recorder->setPhase(RecordingPhase::preparing);
    EXPECT_FALSE(shown("live-transcription-offline-banner"));
    recording();
    EXPECT_TRUE(shown("live-transcription-offline-banner"));
    // Both banners: reconnection above offline.
    recorder->setConnectionState(RecordingConnectionState::reconnecting(1, 5));
    // A smaller y lies higher up.
    EXPECT_LT(widget("reconnection-banner")->y(), widget("live-transcription-offline-banner")->y());
    recorder->setPhase(RecordingPhase::finalizing);
    EXPECT_FALSE(shown("live-transcription-offline-banner"));
}

TEST_F(LiveRecordingViewTest, TranscriptReplacesThePlaceholderAndShowsCommittedAndInterimApart)
{
    LiveRecordingView& v = show();
    recording();
    EXPECT_TRUE(v.transcriptView()->isHidden());
    EXPECT_FALSE(v.transcriptPlaceholder()->isHidden());
    EXPECT_EQ(v.transcriptPlaceholder()->text(), QStringLiteral("Listening..."));
    EXPECT_TRUE(v.transcriptPlaceholder()->font().italic());

    // The first argument is the number of committed characters that stay, and the second is added
    // after them. With 5 below, "Hello" is kept and nothing is added; with 0 and an empty text,
    // the committed part is gone.
    recorder->updateTranscript(0, QStringLiteral("Hello"), QString(), QStringLiteral("\n\n"));
    EXPECT_FALSE(v.transcriptView()->isHidden());
    EXPECT_TRUE(v.transcriptPlaceholder()->isHidden());
    EXPECT_EQ(v.transcriptView()->toPlainText(), QStringLiteral("Hello"));
    EXPECT_TRUE(v.transcriptView()->isReadOnly());

    recorder->updateTranscript(5, QString(), QStringLiteral("wor"), QStringLiteral("\n\n"));
    // The separator passed in is a double line break, but the view puts the interim text in a
    // block of its own, which reads back as a single one.
    EXPECT_EQ(v.transcriptView()->toPlainText(), QStringLiteral("Hello\nwor"));
    const QTextBlock interim = v.transcriptView()->document()->lastBlock();
    // The format of a block's first run tells the two kinds apart: interim text is italic,
    // committed text is not.
    EXPECT_TRUE(interim.begin().fragment().charFormat().fontItalic());
    EXPECT_FALSE(v.transcriptView()->document()->firstBlock().begin().fragment().charFormat().fontItalic());

    // Interim alone.
    recorder->updateTranscript(0, QString(), QStringLiteral("wor"), QStringLiteral("\n\n"));
    EXPECT_EQ(v.transcriptView()->toPlainText(), QStringLiteral("wor"));
    EXPECT_EQ(v.shownCommittedText(), QString());
    recorder->clearTranscript();
    EXPECT_TRUE(v.transcriptView()->isHidden());
}

TEST_F(LiveRecordingViewTest, ALongTranscriptOnlyGetsItsNewEndAndFollowsIt)
{
    LiveRecordingView& v = show();
    recording();
    QString text;
    // Long enough to need scrolling, so the scroll bar checks mean something, and large enough
    // that an edit at the start is far from one at the end.
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("Speaker 1: a line of the meeting that goes on for a while, number %1.\n\n").arg(i);
    recorder->updateTranscript(0, text, QStringLiteral("and then"), QStringLiteral("\n\n"));
    QPlainTextEdit* transcript = v.transcriptView();
    QScrollBar* bar = transcript->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());

    // Set up after the first fill, so it records only the edits of the second update. The first
    // value of each signal is the position of the edit.
    QSignalSpy changes(transcript->document(), &QTextDocument::contentsChange);
    const QString longer = text + QStringLiteral("and then some");
    recorder->updateTranscript(text.size(), QStringLiteral("and then some"), QString(), QStringLiteral("\n\n"));
    // The interim "and then" must be gone. If it stayed, the text would be longer than the
    // committed part alone.
    EXPECT_EQ(transcript->toPlainText().size(), longer.size());
    ASSERT_FALSE(changes.isEmpty());
    for (const QList<QVariant>& change : changes) {
        // Every edit is at the end: nothing before it is touched.
        EXPECT_GE(change.at(0).toInt(), text.size() - 1);
    }
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(LiveRecordingViewTest, ButtonsFollowThePhaseAndThePause)
{
    show();
    recorder->setPhase(RecordingPhase::preparing);
    for (const char* name : { "discard-recording-button", "pause-recording-button", "stop-recording-button" })
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    EXPECT_EQ(button("stop-recording-button")->text(), QStringLiteral("Preparing recording"));
    EXPECT_EQ(button("stop-recording-button")->property("tint").value<QColor>(), QColor(142, 142, 147));

    recording();
    EXPECT_TRUE(button("pause-recording-button")->isEnabled());
    EXPECT_EQ(button("stop-recording-button")->text(), QStringLiteral("Stop"));
    EXPECT_EQ(button("stop-recording-button")->property("tint").value<QColor>(), design::red());

    button("pause-recording-button")->click();
    // The click only starts the operation; its call is in the list once the event loop has
    // settled.
    settle();
    EXPECT_EQ(operations->calls.last(), QStringLiteral("pause"));
    // Checked for null first, because the lines below use the button directly.
    ASSERT_NE(button("resume-recording-button"), nullptr);
    EXPECT_EQ(button("resume-recording-button")->text(), QStringLiteral("Resume"));
    EXPECT_EQ(button("resume-recording-button")->property("symbol").toString(), QStringLiteral("play.fill"));
    EXPECT_TRUE(button("discard-recording-button")->isEnabled());
    EXPECT_TRUE(button("stop-recording-button")->isEnabled());
    // A pause keeps the red, pulsing dot of a running recording; only the title tells the two
    // apart.
    EXPECT_EQ(view->statusDot(), LiveRecordingView::Dot::red);
    EXPECT_TRUE(view->dotPulse()->isPulsing());
    EXPECT_EQ(view->statusTitle()->text(), QStringLiteral("Paused"));

    button("resume-recording-button")->click();
    settle();
    EXPECT_EQ(operations->calls.last(), QStringLiteral("resume"));

    button("stop-recording-button")->click();
    settle();
    EXPECT_EQ(operations->calls.last(), QStringLiteral("stop"));
    // Stopping leaves behind a context with the id that recording() set, so the finished recording
    // can still be identified.
    ASSERT_TRUE(state->completedRecordingContext().has_value());
    EXPECT_EQ(state->completedRecordingContext()->recordingId, QStringLiteral("rec-1"));
}

TEST_F(LiveRecordingViewTest, BadgeTellsTheSourceAndTheSystemAudioState)
{
    LiveRecordingView& v = show();
    recording();
    struct Case {
        RecordingInputSource source;
        bool hasSystemAudio;
        std::optional<QString> warning;
        const char* symbol;
        const char* text;
        bool hasHelp;
    };
    // The first row shows that a warning outranks working system audio. In the second, a dual
    // recording without system audio and without a warning counts as still starting, not as
    // faulty.
    const Case cases[] = {
        { RecordingInputSource::dual, true, QStringLiteral("stalled"), "exclamationmark.triangle.fill",
            "System Audio Issue", true },
        { RecordingInputSource::dual, false, std::nullopt, "waveform", "Starting System Audio", true },
        { RecordingInputSource::dual, true, std::nullopt, "checkmark.circle.fill", "Mic + System", true },
        { RecordingInputSource::microphone, false, std::nullopt, "mic", "Microphone", false },
        { RecordingInputSource::systemAudio, false, std::nullopt, "speaker.wave.2", "System Audio", false },
    };
    for (const Case& c : cases) {
        // All three inputs are set for every row because the recorder is shared between rows; a
        // warning left over from the first one would spoil the next.
        recorder->setRecordingInputSource(c.source);
        recorder->setHasSystemAudio(c.hasSystemAudio);
        recorder->setSystemAudioWarning(c.warning);
        EXPECT_EQ(v.badgeText()->text(), QLatin1String(c.text));
        EXPECT_EQ(v.badgeSymbol()->property("symbol").toString(), QLatin1String(c.symbol));
        EXPECT_EQ(widget("audio-source-badge")->toolTip().isEmpty(), !c.hasHelp) << c.text;
    }
    // Relies on the last row having left the source at system audio. The badge must change its
    // text on the language change alone, with no new recorder state.
    language->setLanguage(SupportedLanguage::russian, *defaults);
    EXPECT_EQ(v.badgeText()->text(), QStringLiteral("Системный звук"));
}

TEST_F(LiveRecordingViewTest, DiscardAsksAndActsOnlyOnTheRecordingItWasAskedAbout)
{
    show();
    recording("rec-1");
    button("discard-recording-button")->click();
    ASSERT_EQ(views.asked, (QStringList { "discard" }));
    views.confirm(false);
    settle();
    EXPECT_FALSE(operations->calls.contains(QStringLiteral("discard")));

    // Asked again after the refusal: a "no" must not block a later discard.
    button("discard-recording-button")->click();
    views.confirm(true);
    ASSERT_TRUE(FakeService::waitUntil([&] { return operations->calls.contains(QStringLiteral("discard")); }));

    // Asked during one recording, answered after it ended and another began.
    operations->calls.clear();
    button("discard-recording-button")->click();
    recorder->setPhase(RecordingPhase::finalizing);
    recorder->setPhase(RecordingPhase::idle);
    // The second recording is running when the answer for the first arrives, so a check of the
    // phase alone would discard the wrong one.
    recording("rec-2");
    views.confirm(true);
    settle();
    // An unwanted discard could still come late, so some real time passes before its absence is
    // taken as proof.
    QTest::qWait(20);
    EXPECT_FALSE(operations->calls.contains(QStringLiteral("discard")));

    // Or after it ended.
    button("discard-recording-button")->click();
    // The id is still "rec-2" here, so comparing ids alone would not stop the discard; the phase
    // has to count as well.
    recorder->setPhase(RecordingPhase::finalizing);
    views.confirm(true);
    QTest::qWait(20);
    EXPECT_FALSE(operations->calls.contains(QStringLiteral("discard")));
}

// The fade itself, on the curve's own clock: 0.8 s down to 0.4 with an
// ease-in-out, the same back up, and again.
TEST(PulseModifierCurve, EasesDownAndBackUpInEightTenthsOfASecondEachWay)
{
    // With t as the part of the 800 ms gone by, opacity is 1 - 0.6 * ease(t), where ease is 2t² up
    // to the middle and its mirror image after it. At 80 ms t is 0.1, ease is 0.02 and the opacity
    // 0.988; at 600 ms ease is 0.875, giving 0.475. The points past 1600 repeat the period.
    const std::pair<qint64, double> points[] = { { 0, 1.0 }, { 80, 0.988 }, { 200, 0.925 }, { 400, 0.7 },
        { 600, 0.475 }, { 800, 0.4 }, { 1200, 0.7 }, { 1600, 1.0 }, { 2000, 0.7 }, { 2400, 0.4 } };
    for (const auto& [ms, opacity] : points)
        EXPECT_NEAR(PulseModifier::opacityAt(ms), opacity, 1e-9) << ms;
    // Back up along the way it came down.
    for (qint64 ms : { 1, 37, 250, 799 })
        EXPECT_DOUBLE_EQ(PulseModifier::opacityAt(800 + ms), PulseModifier::opacityAt(800 - ms)) << ms;
    // Slow at the turns, quickest halfway.
    const auto moved
        = [](qint64 from) { return PulseModifier::opacityAt(from) - PulseModifier::opacityAt(from + 100); };
    // The first 100 ms move the opacity by about 0.019, the 100 ms around the middle by about
    // 0.141, a fifth of which is 0.028.
    EXPECT_LT(moved(0), moved(350) / 5);
    EXPECT_LT(moved(700), moved(350) / 5);
}

// The frames of a period, for each dot on each look's window: none that
// draws what is already there, none that holds a change the eye tells apart
// for longer than a frame's 30 ms (a step that can be seen), both turns
// shown, and fewer frames than one every 30 ms would take.
TEST(PulseModifierCurve, FramesShowNoStepTheEyeCanSee)
{
    // The measure itself: black to white is 100; sRGB red is L*a*b*
    // (53.24, 80.09, 67.20).
    EXPECT_NEAR(PulseModifier::colourDifference(Qt::black, Qt::white), 100.0, 0.01);
    // Black is the origin of L*a*b*, so the difference is the length of red's own vector, about
    // 117.3. This fixes the measure as the plain straight-line distance.
    EXPECT_NEAR(PulseModifier::colourDifference(QColor(255, 0, 0), Qt::black), std::hypot(53.24, 80.09, 67.20), 0.05);

    const auto window = [](ColorScheme scheme) {
        return AppearanceController::paletteFor(scheme, AccentChoice::system).color(QPalette::Window);
    };
    const struct {
        const char* name;
        QColor dot;
        QColor background;
    } cases[] = {
        { "red, light", design::red(ColorScheme::light), window(ColorScheme::light) },
        { "red, dark", design::red(ColorScheme::dark), window(ColorScheme::dark) },
        { "orange, light", design::orange(), window(ColorScheme::light) },
        { "orange, dark", design::orange(), window(ColorScheme::dark) },
    };
    // One full pulse, down and back up.
    constexpr int period = 2 * PulseModifier::kHalfPeriodMs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> times = PulseModifier::frameTimes(c.dot, c.background);
        // Three times are the least that can show the start, the lower turn and the end.
        ASSERT_GE(times.size(), 3U);
        EXPECT_EQ(times.front(), 0);
        EXPECT_EQ(times.back(), period);
        // Gives the colour on screen at a given time: the dot at that time's level over the window
        // background. Comparing drawn colours matters because the same step in opacity can look
        // different on a light and on a dark window.
        const auto drawn
            = [&](int at) { return PulseModifier::drawnColour(c.dot, c.background, PulseModifier::levelAt(at)); };
        int lowest = 255;
        for (std::size_t i = 1; i < times.size(); ++i) {
            SCOPED_TRACE(times[i]);
            const int gap = times[i] - times[i - 1];
            const double change = PulseModifier::colourDifference(drawn(times[i - 1]), drawn(times[i]));
            EXPECT_GE(gap, PulseModifier::kFrameMs);
            EXPECT_GT(change, 0.0);
            // A visible step is allowed only where the frames already follow each other at the
            // shortest gap; where there is more time between frames, the change must stay below
            // what the eye notices.
            EXPECT_TRUE(change <= PulseModifier::kJustNoticeable || gap == PulseModifier::kFrameMs)
                << change << " in " << gap << " ms";
            lowest = std::min(lowest, PulseModifier::levelAt(times[i]));
        }
        // 102 is 0.4 * 255, the bottom of the curve. Only scheduled frames are looked at, so this
        // proves that one of them lands on the lower turn.
        EXPECT_EQ(lowest, 102);
        // Mid-fade a frame every 30 ms; at the turns far fewer.
        EXPECT_LE(times.size() - 1, std::size_t(0.8 * period / PulseModifier::kFrameMs)) << times.size() - 1;
    }
}

namespace {

// Every widget's paint events, with the region each one asked for, and the
// level a pulse was at for each.
class PaintLog final : public QObject {
public:
    std::vector<std::pair<QWidget*, QRegion>> paints;
    // Optional: levels are recorded only while this is set. When it is set before the filter is
    // installed, levels and paints line up one to one.
    const PulseModifier* pulse = nullptr;
    std::vector<int> levels;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Installed on the application, the filter sees objects that are not widgets too; this
        // test is what makes the cast below valid.
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            paints.emplace_back(static_cast<QWidget*>(watched), static_cast<QPaintEvent*>(event)->region());
            // Rounded to the 0 to 255 scale, so the values can be compared with levelAt().
            if (pulse)
                levels.push_back(int(std::lround(pulse->opacity() * 255)));
        }
        // The event goes on to its widget, so watching does not stop the painting.
        return false;
    }
};

} // namespace

TEST_F(LiveRecordingViewTest, DotFramesRepaintTheDotAloneAndWaitWhileTheWindowIsMinimised)
{
    show();
    recording();
    // Lets the paints caused by showing the window and starting the recording finish, since a
    // paint of any other widget in the log fails the test.
    settle();
    auto* dot = widget("status-dot-recording");
    ASSERT_NE(dot, nullptr);
    PaintLog log;
    log.pulse = view->dotPulse();
    qApp->installEventFilter(&log);
    const auto dotPaints = [&] {
        return std::count_if(log.paints.begin(), log.paints.end(), [&](const auto& p) { return p.first == dot; });
    };
    ASSERT_TRUE(FakeService::waitUntil([&] { return dotPaints() >= 6; }));
    // Taken off before the lists are read, so later paints cannot add to them.
    qApp->removeEventFilter(&log);
    for (const auto& [painted, region] : log.paints) {
        EXPECT_EQ(painted, dot) << painted->metaObject()->className() << " " << painted->objectName().toStdString();
        // The whole dot is repainted and nothing around it.
        EXPECT_EQ(region, QRegion(dot->rect()));
    }
    // Each frame shows a level of the schedule's, and a new one.
    std::vector<int> scheduled;
    // Turns the schedule's times into levels, which is the form in which the paints were recorded.
    for (int at : log.pulse->frameTimes())
        scheduled.push_back(PulseModifier::levelAt(at));
    for (std::size_t i = 0; i < log.levels.size(); ++i) {
        EXPECT_NE(std::find(scheduled.begin(), scheduled.end(), log.levels[i]), scheduled.end()) << log.levels[i];
        if (i > 0) {
            // Two equal levels in a row would mean a repaint that changed nothing.
            EXPECT_NE(log.levels[i], log.levels[i - 1]);
        }
    }

    view->setWindowState(Qt::WindowMinimized);
    // Minimising stops the frames but not the pulse itself, so the pulse can step again when the
    // window comes back without being started anew.
    EXPECT_FALSE(view->dotPulse()->isStepping());
    EXPECT_TRUE(view->dotPulse()->isPulsing());
    view->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(view->dotPulse()->isStepping());
}

// A change of look while recording: the frames follow the new window's
// background, so its turns keep no step the eye sees.
TEST_F(LiveRecordingViewTest, DotFramesFollowTheWindowThroughAChangeOfLook)
{
    show();
    recording();
    settle();
    const PulseModifier* pulse = view->dotPulse();
    ASSERT_NE(pulse, nullptr);
    // The palette belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette before = QApplication::palette();
    // The expected schedule uses the pulse's own colour against the window colour of the given
    // look.
    const auto frameTimesOn = [&](ColorScheme scheme) {
        return PulseModifier::frameTimes(
            pulse->colour(), AppearanceController::paletteFor(scheme, AccentChoice::system).color(QPalette::Window));
    };
    // If both looks gave the same frame times, the waits below would pass even when the pulse
    // ignored the change.
    ASSERT_NE(frameTimesOn(ColorScheme::light), frameTimesOn(ColorScheme::dark));
    // With both looks applied in turn, at least one is a real change, whichever was in use at the
    // start.
    for (ColorScheme scheme : { ColorScheme::dark, ColorScheme::light }) {
        QApplication::setPalette(AppearanceController::paletteFor(scheme, AccentChoice::system));
        const std::vector<int> expected = frameTimesOn(scheme);
        // The pulse may take up the new palette only after some event loop turns, hence the wait.
        // An expectation, unlike an assertion, does not leave the test early, so the old palette
        // is still restored if this fails.
        EXPECT_TRUE(FakeService::waitUntil([&] { return pulse->frameTimes() == expected; }))
            << (scheme == ColorScheme::dark ? "dark" : "light");
        EXPECT_TRUE(pulse->isStepping());
    }
    QApplication::setPalette(before);
}
