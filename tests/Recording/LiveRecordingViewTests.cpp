#include "Core/RecorderState.h"
#include "Design/DesignSystem.h"
#include "Recording/LiveRecordingView.h"
#include "Recording/PulseModifier.h"
#include "Recording/RecordingViewFakes.h"
#include "Shell/ShellFixture.h"

#include <QAnimationDriver>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>
#include <vector>

using namespace vell;
using namespace vell::test;

class LiveRecordingViewTest : public ShellFixture {
protected:
    FakeRecordingViewPresenter views;
    std::unique_ptr<LiveRecordingView> view;

    LiveRecordingView& show()
    {
        make();
        view = std::make_unique<LiveRecordingView>(*state, views);
        view->resize(900, 600);
        view->show();
        return *view;
    }

    void recording(const char* id = "rec-1")
    {
        recorder->setCurrentRecordingId(QString::fromLatin1(id));
        recorder->setPhase(RecordingPhase::preparing);
        recorder->setPhase(RecordingPhase::recording);
    }

    QPushButton* button(const char* name) const { return view->findChild<QPushButton*>(QLatin1String(name)); }
    QWidget* widget(const char* name) const { return view->findChild<QWidget*>(QLatin1String(name)); }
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
    const QStringList texts = [&] {
        QStringList all;
        for (QLabel* label : widget("reconnection-banner")->findChildren<QLabel*>())
            all << label->text();
        return all;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("Reconnecting… (3/5)"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Audio is being buffered")));

    recorder->setPhase(RecordingPhase::finalizing);
    EXPECT_TRUE(shown("reconnection-banner"));
    EXPECT_EQ(v.statusDot(), LiveRecordingView::Dot::spinner);
    EXPECT_EQ(v.dotPulse(), nullptr);
}

TEST_F(LiveRecordingViewTest, OfflineBannerOnlyWhileRecording)
{
    show();
    recorder->setLiveTranscriptionOffline(true);
    recorder->setPhase(RecordingPhase::preparing);
    EXPECT_FALSE(shown("live-transcription-offline-banner"));
    recording();
    EXPECT_TRUE(shown("live-transcription-offline-banner"));
    // Both banners: reconnection above offline.
    recorder->setConnectionState(RecordingConnectionState::reconnecting(1, 5));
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

    recorder->updateTranscript(0, QStringLiteral("Hello"), QString(), QStringLiteral("\n\n"));
    EXPECT_FALSE(v.transcriptView()->isHidden());
    EXPECT_TRUE(v.transcriptPlaceholder()->isHidden());
    EXPECT_EQ(v.transcriptView()->toPlainText(), QStringLiteral("Hello"));
    EXPECT_TRUE(v.transcriptView()->isReadOnly());

    recorder->updateTranscript(5, QString(), QStringLiteral("wor"), QStringLiteral("\n\n"));
    EXPECT_EQ(v.transcriptView()->toPlainText(), QStringLiteral("Hello\nwor"));
    const QTextBlock interim = v.transcriptView()->document()->lastBlock();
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
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("Speaker 1: a line of the meeting that goes on for a while, number %1.\n\n").arg(i);
    recorder->updateTranscript(0, text, QStringLiteral("and then"), QStringLiteral("\n\n"));
    QPlainTextEdit* transcript = v.transcriptView();
    QScrollBar* bar = transcript->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());

    QSignalSpy changes(transcript->document(), &QTextDocument::contentsChange);
    const QString longer = text + QStringLiteral("and then some");
    recorder->updateTranscript(text.size(), QStringLiteral("and then some"), QString(), QStringLiteral("\n\n"));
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
    settle();
    EXPECT_EQ(operations->calls.last(), QStringLiteral("pause"));
    ASSERT_NE(button("resume-recording-button"), nullptr);
    EXPECT_EQ(button("resume-recording-button")->text(), QStringLiteral("Resume"));
    EXPECT_EQ(button("resume-recording-button")->property("symbol").toString(), QStringLiteral("play.fill"));
    EXPECT_TRUE(button("discard-recording-button")->isEnabled());
    EXPECT_TRUE(button("stop-recording-button")->isEnabled());
    EXPECT_EQ(view->statusDot(), LiveRecordingView::Dot::red);
    EXPECT_TRUE(view->dotPulse()->isPulsing());
    EXPECT_EQ(view->statusTitle()->text(), QStringLiteral("Paused"));

    button("resume-recording-button")->click();
    settle();
    EXPECT_EQ(operations->calls.last(), QStringLiteral("resume"));

    button("stop-recording-button")->click();
    settle();
    EXPECT_EQ(operations->calls.last(), QStringLiteral("stop"));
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
    const Case cases[] = {
        { RecordingInputSource::dual, true, QStringLiteral("stalled"), "exclamationmark.triangle.fill",
            "System Audio Issue", true },
        { RecordingInputSource::dual, false, std::nullopt, "waveform", "Starting System Audio", true },
        { RecordingInputSource::dual, true, std::nullopt, "checkmark.circle.fill", "Mic + System", true },
        { RecordingInputSource::microphone, false, std::nullopt, "mic", "Microphone", false },
        { RecordingInputSource::systemAudio, false, std::nullopt, "speaker.wave.2", "System Audio", false },
    };
    for (const Case& c : cases) {
        recorder->setRecordingInputSource(c.source);
        recorder->setHasSystemAudio(c.hasSystemAudio);
        recorder->setSystemAudioWarning(c.warning);
        EXPECT_EQ(v.badgeText()->text(), QLatin1String(c.text));
        EXPECT_EQ(v.badgeSymbol()->property("symbol").toString(), QLatin1String(c.symbol));
        EXPECT_EQ(widget("audio-source-badge")->toolTip().isEmpty(), !c.hasHelp) << c.text;
    }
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

    button("discard-recording-button")->click();
    views.confirm(true);
    ASSERT_TRUE(FakeService::waitUntil([&] { return operations->calls.contains(QStringLiteral("discard")); }));

    // Asked during one recording, answered after it ended and another began.
    operations->calls.clear();
    button("discard-recording-button")->click();
    recorder->setPhase(RecordingPhase::finalizing);
    recorder->setPhase(RecordingPhase::idle);
    recording("rec-2");
    views.confirm(true);
    settle();
    QTest::qWait(20);
    EXPECT_FALSE(operations->calls.contains(QStringLiteral("discard")));

    // Or after it ended.
    button("discard-recording-button")->click();
    recorder->setPhase(RecordingPhase::finalizing);
    views.confirm(true);
    QTest::qWait(20);
    EXPECT_FALSE(operations->calls.contains(QStringLiteral("discard")));
}

namespace {

// The toolkit's animation clock, moved on by the test alone while it lives.
class SteppedAnimationDriver final : public QAnimationDriver {
public:
    SteppedAnimationDriver() { install(); }
    ~SteppedAnimationDriver() override { uninstall(); }
    qint64 elapsed() const override { return m_now; }
    void step(qint64 ms)
    {
        m_now += ms;
        advance();
    }

private:
    qint64 m_now = 0;
};

// Every paint event of the window's widgets, and the dot's opacity at each
// of its own.
class PaintWatch final : public QObject {
public:
    PaintWatch(const QWidget* dot, const PulseModifier* pulse)
        : m_dot(dot)
        , m_pulse(pulse)
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            if (watched == m_dot)
                opacities.push_back(m_pulse->opacity());
            else
                ++others;
        }
        return false;
    }
    std::vector<double> opacities;
    int others = 0;

private:
    const QWidget* m_dot;
    const PulseModifier* m_pulse;
};

} // namespace

// The dot fades smoothly along the ease-in-out curve, 0.8 s down to 0.4 and
// 0.8 s back: a repaint for every 0.04 of opacity and at each end, and it
// repaints itself alone.
TEST_F(LiveRecordingViewTest, TheDotFadesSmoothlyAndRepaintsOnlyItself)
{
    SteppedAnimationDriver driver;
    LiveRecordingView& v = show();
    recording();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    settle();
    const PulseModifier* pulse = v.dotPulse();
    ASSERT_NE(pulse, nullptr);
    EXPECT_TRUE(pulse->isPulsing());
    PaintWatch paints(widget("status-dot-recording"), pulse);
    std::vector<std::pair<int, double>> seen;
    for (int ms = 16; ms <= 1600; ms += 16) {
        driver.step(16);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        seen.emplace_back(ms, pulse->opacity());
    }
    const auto at = [&](int ms) {
        for (const auto& [when, opacity] : seen) {
            if (when == ms)
                return opacity;
        }
        return -1.0;
    };
    // On the ease-in-out curve (a quarter of the way down it has gone an
    // eighth of its span; halfway, half of it), within one repaint step.
    const double step = PulseModifier::kRepaintStep;
    EXPECT_NEAR(at(208), 1.0 - 0.6 * 2 * std::pow(208.0 / 800, 2), step);
    EXPECT_NEAR(at(400), 0.7, step);
    EXPECT_DOUBLE_EQ(at(800), PulseModifier::kDimmedOpacity);
    EXPECT_NEAR(at(1200), 0.7, step);
    EXPECT_DOUBLE_EQ(at(1600), 1.0);
    // Smooth: small changes, each no larger than a step and a frame's move.
    EXPECT_GE(paints.opacities.size(), 24U);
    for (std::size_t i = 1; i < paints.opacities.size(); ++i)
        EXPECT_LE(std::fabs(paints.opacities[i] - paints.opacities[i - 1]), step + 0.025) << i;
    EXPECT_EQ(paints.others, 0) << "a frame of the fade repainted another widget";
}
