/*
 * Checks the windows a dictation puts on screen and the cue sounds that go with it. The plain
 * tests call text helpers and the sound code directly. DictationOverlayViewTest builds views and
 * panels by hand over settings in a temporary folder and feeds them content. DictationPanelsTest
 * instead drives the engine's manager with presses, spoken words and provider or backend events,
 * and then looks at what DictationPanels has shown, closed or handed to a notifier. Widgets are
 * reached by object name, so renaming one in the views breaks the lookups here. Fades and timeouts
 * run in real time, so the tests spin the event loop until a condition holds.
 */
#include "Audio/EncodedAudioDecoder.h"
#include "Core/AppSettings.h"
#include "Core/ClipboardWriter.h"
#include "Design/DesignSystem.h"
#include "Dictation/DictationEngineSupport.h"
#include "Dictation/Engine/DictationSounds.h"
#include "Dictation/Engine/DictationTexts.h"
#include "Dictation/Panels/AskAnythingAnswerView.h"
#include "Dictation/Panels/AskAnythingPanel.h"
#include "Dictation/Panels/DictationOverlayPanel.h"
#include "Dictation/Panels/DictationOverlayView.h"
#include "Dictation/Panels/DictationPanels.h"
#include "Platform/DesktopNotifier.h"
#include "support/InterfaceLanguage.h"
#include "support/MonitorRecorder.h"
#include "support/RealTimeWait.h"
#include "support/TextFit.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>

using namespace vell;
using namespace vell::test;
using State = DictationEngine::State;
using Mode = DictationManager::Mode;

namespace {

// Keeps every text it is given, in order, so a test can check both what a copy button wrote and
// that a click wrote nothing.
class KeptClipboard final : public ClipboardWriter {
public:
    void setText(const QString& text) override { texts << text; }
    QStringList texts;
};

// Searches the whole tree below `parent`, and gives null when no child has both this name and type
// T. Tests assert on the result before using it wherever a null is not already ruled out.
template <typename T> T* child(const QWidget& parent, const char* name)
{
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// `count` copies of `unit` (one user-perceived character each).
QString repeated(const QString& unit, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

} // namespace

// The limit counts characters as a reader sees them, not UTF-16 units: 61 emoji are 122 units, and
// an "e" with a combining accent is two units but one character. A cut by units would shorten
// these too early or split one in half.
TEST(DictationOverlayTexts, InterimCutAtSixtyCharactersAndElapsedTime)
{
    const struct {
        QString unit;
        int count;
    } interims[] = { { QStringLiteral("a"), 60 }, { QStringLiteral("a"), 61 }, { QStringLiteral("😀"), 61 },
        { QStringLiteral("e\u0301"), 61 }, { QStringLiteral("я"), 60 } };
    for (const auto& item : interims) {
        const QString text = repeated(item.unit, item.count);
        // Sixty characters stay whole. At 61 the text becomes its first 57 plus three dots, which
        // is 60 again.
        const QString expected = item.count <= 60 ? text : repeated(item.unit, 57) + QStringLiteral("...");
        EXPECT_EQ(DictationOverlayView::interimText(text), expected) << item.count << " x " << item.unit.toStdString();
    }
    // An empty text stays empty and gets no dots.
    EXPECT_EQ(DictationOverlayView::interimText(QString()), QString());

    // Seconds are cut down, not rounded: 9.99 gives 0:09 and 65.9 gives 1:05. Minutes run on past
    // the hour, so 3725 = 62 * 60 + 5 gives 62:05, and a negative time counts as zero.
    const std::pair<double, const char*> times[]
        = { { 0, "0:00" }, { 9.99, "0:09" }, { 65.9, "1:05" }, { 600, "10:00" }, { 3725, "62:05" }, { -1, "0:00" } };
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(DictationOverlayView::elapsedText(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(DictationOverlayTexts, AccessibilityRestartHintIsTwoSentences)
{
    const QString en = accessibilityRestartHint();
    // The checks sit at the start, at the seam between the two sentences and at the end, so a lost
    // space or full stop where the parts are joined shows up.
    EXPECT_TRUE(en.startsWith(QStringLiteral("VellDesk tests system audio again after a restart - restart")));
    EXPECT_TRUE(en.contains(QStringLiteral("are changed. System audio is recorded")));
    EXPECT_TRUE(en.endsWith(QStringLiteral("choose an output that has one.")));
    // The lambda keeps the InterfaceLanguage object alive just while the hint is built, so the
    // Russian setting does not reach past this one call.
    const QString ru = [] {
        const InterfaceLanguage russian(SupportedLanguage::russian);
        return accessibilityRestartHint();
    }();
    EXPECT_TRUE(ru.contains(QStringLiteral("настройки звука. Системный звук")));
    EXPECT_FALSE(en.contains(QStringLiteral("macOS")) || ru.contains(QStringLiteral("macOS")));
}

// The order of the members matters: the settings file lies in `dir`, and both `language` and
// `appSettings` are built on `defaults`, so each must be declared after what it uses and is
// destroyed before it. A fresh folder for each test means no choice is stored at its start.
class DictationOverlayViewTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Defaults defaults { dir.path() + QStringLiteral("/settings.ini"), { QStringLiteral("test") } };
    LanguageManager language { defaults, QStringLiteral("global") };
    AppSettings appSettings { defaults };

    // Runs before a test body builds its first view, so the views find the language already
    // installed.
    DictationOverlayViewTest() { language.installInApplication(); }
};

TEST_F(DictationOverlayViewTest, BothLinesFitThePillAndALongLineEndsInAnEllipsis)
{
    language.setLanguage(SupportedLanguage::english);
    DictationOverlayView view(appSettings);
    view.show();
    auto* label = child<QLabel>(view, "dictation-overlay-state");
    auto* interim = child<QLabel>(view, "dictation-overlay-interim");
    ASSERT_TRUE(label && interim);
    // 54 characters, under the limit of 60, so any shortening seen below comes from the width of
    // the pill and not from interimText().
    const QString said = QStringLiteral("this is a rather long sentence that goes past the pill");
    view.setContent({ State::listening, said, 3, false });
    // Lets the pending layout run; the geometry read below could otherwise still be the one from
    // before the text was set.
    QCoreApplication::processEvents();
    for (QLabel* line : { label, interim }) {
        SCOPED_TRACE(line->objectName().toStdString());
        EXPECT_TRUE(view.rect().contains(line->geometry())) << "not cut at the top or bottom";
        // A label lower than its font's line height would cut letters even though it lies inside
        // the pill.
        EXPECT_GE(line->height(), line->fontMetrics().height());
    }
    EXPECT_EQ(interim->text(), said) << "under 61 characters: given whole";
    // The label's text() stays whole while shownInterimText() is what is drawn. With its last
    // character, the ellipsis, taken off, the drawn text must be an exact beginning of what was
    // said.
    EXPECT_TRUE(view.shownInterimText().endsWith(QStringLiteral("…"))) << view.shownInterimText().toStdString();
    EXPECT_TRUE(said.startsWith(view.shownInterimText().chopped(1)));
    // A line that fits must lose the ellipsis again, with nothing left over from the longer one.
    view.setContent({ State::listening, QStringLiteral("short"), 3, false });
    EXPECT_EQ(view.shownInterimText(), QStringLiteral("short"));
}

// The recovery folder's path has no space in it: it wraps after its slashes
// and every line fits the pill whole, in both languages, the path shown as
// it is.
TEST_F(DictationOverlayViewTest, AnErrorThatNamesTheRecoveryFolderWrapsItsPathWithinThePill)
{
    // Built from the real home folder because the message is expected to shorten that part to "~".
    const QString file = QDir::homePath() + QStringLiteral("/.local/share/VellDesk/DictationRecovery/dictation.txt");
    for (const SupportedLanguage shownIn : { SupportedLanguage::english, SupportedLanguage::russian }) {
        language.setLanguage(shownIn);
        const QString error = insertionFailureMessage(noPasteKeySentence(), file);
        SCOPED_TRACE(error.toStdString());
        // The message names the folder and leaves out the file: the home path has become "~" and a
        // full stop follows the folder's name directly.
        ASSERT_TRUE(error.contains(QStringLiteral("~/.local/share/VellDesk/DictationRecovery.")));
        DictationOverlayView view(appSettings);
        // An error is shown with the idle state: the dictation is over and the message takes the
        // pill.
        view.setContent({ State::idle, {}, 0, false, error });
        view.show();
        QCoreApplication::processEvents();
        auto* message = child<QLabel>(view, "dictation-overlay-message");
        ASSERT_TRUE(message && message->isVisible());
        // Wrapping by height alone would not prove a fit, since a part with no break point can
        // stick out sideways; so the widest line is measured as well.
        EXPECT_LE(widestWrappedLine(*message), message->contentsRect().width());
        EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "every line shown";
        EXPECT_TRUE(view.rect().contains(message->geometry()));
        // The label must hold the very same string, so the wrapping after slashes may not add
        // characters to its text.
        EXPECT_EQ(message->text(), error);
    }
}

// Where no compositing manager draws the windows, the pill and the answer
// panel are cut to their rounded shapes (their transparent corners would
// show black); with one, nothing is cut.
TEST_F(DictationOverlayViewTest, WithoutACompositorThePanelsAreCutToTheirRoundedShapes)
{
    KeptClipboard clipboard;
    DictationOverlayPanel pill(appSettings);
    AskAnythingPanel answer(appSettings, clipboard);
    // The casts give both pointers one type, which the braced list needs.
    for (FloatingPanel* panel : { static_cast<FloatingPanel*>(&pill), static_cast<FloatingPanel*>(&answer) }) {
        SCOPED_TRACE(panel->objectName().toStdString());
        // The argument says whether a compositor is there. It is passed by hand, so both cases are
        // tested whatever the test machine runs.
        panel->applyShape(false);
        const QRegion shape = panel->mask();
        const QRect box = panel->rect();
        // Two opposite corners must lie outside the mask, while the centre and points one pixel in
        // from the middle of the top and left edges lie inside. Together they tell a rounded shape
        // from a mask that is merely smaller.
        EXPECT_FALSE(shape.contains(box.topLeft()));
        EXPECT_FALSE(shape.contains(box.bottomRight()));
        EXPECT_TRUE(shape.contains(box.center()));
        EXPECT_TRUE(shape.contains(QPoint(box.center().x(), 1))) << "the straight edges stay";
        EXPECT_TRUE(shape.contains(QPoint(1, box.center().y())));
        panel->applyShape(true);
        // In Qt an empty mask means that the window is not cut at all, so this also shows that the
        // earlier shape was taken off.
        EXPECT_TRUE(panel->mask().isEmpty());
    }
}

TEST_F(DictationOverlayViewTest, ShowsTheStateTimeBadgeAndInterimLine)
{
    language.setLanguage(SupportedLanguage::english);
    DictationOverlayView view(appSettings);
    view.show();
    auto* label = child<QLabel>(view, "dictation-overlay-state");
    auto* interim = child<QLabel>(view, "dictation-overlay-interim");
    auto* time = child<QLabel>(view, "dictation-overlay-time");
    auto* badge = child<QLabel>(view, "dictation-overlay-badge");
    ASSERT_TRUE(label && interim && time && badge);
    ASSERT_TRUE(child<QToolButton>(view, "dictation-overlay-cancel-button"));

    // The fields are the state, the interim text, the elapsed seconds and the hands-free flag; a
    // fifth, the error, is left out here. Without interim text its line is hidden, and while
    // connecting no time is shown.
    view.setContent({ State::connecting, {}, 0, true });
    EXPECT_EQ(label->text(), QStringLiteral("Connecting..."));
    EXPECT_FALSE(interim->isVisible());
    EXPECT_FALSE(time->isVisible());
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), QStringLiteral("Hands-free"));
    EXPECT_FALSE(view.isHaloPulsing());

    // The markup in the spoken text must come out letter for letter. With Qt's automatic text
    // format the label would take it for rich text and swallow the tags.
    view.setContent({ State::listening, QStringLiteral("<b>hello</b> world"), 65.9, false });
    EXPECT_EQ(label->text(), QStringLiteral("Listening..."));
    EXPECT_TRUE(interim->isVisible());
    EXPECT_EQ(interim->textFormat(), Qt::PlainText);
    EXPECT_EQ(interim->text(), QStringLiteral("<b>hello</b> world"));
    EXPECT_TRUE(time->isVisible());
    EXPECT_EQ(time->text(), QStringLiteral("1:05"));
    EXPECT_FALSE(badge->isVisible());
    EXPECT_TRUE(view.isHaloPulsing());
    EXPECT_EQ(view.dotColor(), QColor(255, 59, 48));

    // Taken before the change, so the measured fade can come out longer than the real one but not
    // shorter, which is what a lower bound needs.
    const auto changed = std::chrono::steady_clock::now();
    view.setContent({ State::processing, QStringLiteral("hello world"), 66, false });
    EXPECT_EQ(label->text(), QStringLiteral("Processing..."));
    // The time is hidden in this state even though 66 seconds were passed in.
    EXPECT_FALSE(time->isVisible());
    EXPECT_FALSE(view.isHaloPulsing());

    // On screen, the dot fades from one state's colour to the next.
    EXPECT_NE(view.drawnDotColor(), view.dotColor());
    // Gives the moment at which the colours met, or nothing after a second. dotColor() is the
    // colour aimed at, drawnDotColor() the one on screen now.
    const auto faded = spinUntilTrue([&] { return view.drawnDotColor() == view.dotColor(); }, 1000);
    ASSERT_TRUE(faded);
    EXPECT_GE(*faded - changed, std::chrono::milliseconds(140));

    // The language switches the texts at once.
    view.setContent({ State::inserting, {}, 0, true });
    // No setContent() follows, so the view itself has to renew the state label and the badge when
    // the language changes.
    language.setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(label->text(), QStringLiteral("Вставляем..."));
    EXPECT_EQ(badge->text(), QStringLiteral("Режим без рук"));
}

// The accent is read for the dark scheme in both expected colours, whatever scheme the application
// uses. The first check runs with nothing stored.
TEST_F(DictationOverlayViewTest, ProcessingDotsTakeTheAccentAmberWhenUnsetOrUnknown)
{
    DictationOverlayView view(appSettings);
    const QColor amber = design::accentColor(AccentChoice::amber, ColorScheme::dark, view.palette());
    const QColor blue = design::accentColor(AccentChoice::blue, ColorScheme::dark, view.palette());
    view.setContent({ State::processing, {}, 0, false });
    EXPECT_EQ(view.dotColor(), amber);
    // Written straight into the settings, since "purple" is not a choice the view knows. The view
    // gets no new content in between, so its colour must follow the stored value by itself.
    for (const char* stored : { "", "purple" }) {
        defaults.setValue(AppSettings::storedName(AppSettings::Key::accentChoice), QString::fromLatin1(stored));
        EXPECT_EQ(view.dotColor(), amber) << stored;
    }
    defaults.setValue(AppSettings::storedName(AppSettings::Key::accentChoice), QStringLiteral("blue"));
    EXPECT_EQ(view.dotColor(), blue);
    // Blue is still stored here: idle and connecting have fixed colours that the accent does not
    // touch.
    view.setContent({ State::idle, {}, 0, false });
    EXPECT_EQ(view.dotColor(), QColor(142, 142, 147));
    view.setContent({ State::connecting, {}, 0, false });
    EXPECT_EQ(view.dotColor(), QColor(255, 204, 0));
}

TEST_F(DictationOverlayViewTest, PanelsFloatWithoutTakingTheFocusAndSitInTheirArea)
{
    DictationOverlayPanel pill(appSettings);
    EXPECT_EQ(pill.objectName(), QStringLiteral("dictation-overlay-panel"));
    // These flags keep the pill above other windows and out of the way of the keyboard. Were it to
    // take the focus, the window the user dictates into would lose it.
    const Qt::WindowFlags flags = pill.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(pill.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(pill.size(), QSize(360, 52));
    // Centred across the area and 12 below its top: x = 100 + (1280 - 360) / 2 = 560 and y = 30 +
    // 12 = 42. The area's own offset must be added, or the pill lands on the wrong screen.
    EXPECT_EQ(DictationOverlayPanel::positionIn(QRect(100, 30, 1280, 770)), QPoint(100 + 460, 42));

    KeptClipboard clipboard;
    AskAnythingPanel answer(appSettings, clipboard);
    EXPECT_EQ(answer.objectName(), QStringLiteral("ask-anything-panel"));
    EXPECT_TRUE(answer.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // It may take the focus when clicked, so the answer can be selected.
    EXPECT_FALSE(answer.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(answer.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(answer.size(), QSize(820, 440));
    // Centred both ways: (1280 - 820) / 2 = 230 and (800 - 440) / 2 = 180.
    EXPECT_EQ(AskAnythingPanel::centredIn(QRect(0, 0, 1280, 800)), QPoint(230, 180));

    // Fades in and out; the offscreen platform activates every shown window,
    // so the flags above are what keeps the focus where it is.
    pill.fadeIn();
    // Full opacity marks the end of the fade in; the next step would otherwise start in the middle
    // of it.
    ASSERT_TRUE(spinUntilTrue([&] { return pill.windowOpacity() == 1.0; }));
    EXPECT_TRUE(pill.isVisible());
    answer.present();
    ASSERT_TRUE(spinUntilTrue([&] { return answer.windowOpacity() == 1.0; }));
    EXPECT_TRUE(answer.isVisible());
    int faded = 0;
    // Connected before fadeOut() so that the signal cannot be missed.
    QObject::connect(&pill, &FloatingPanel::faded, [&faded] { ++faded; });
    pill.fadeOut();
    ASSERT_TRUE(spinUntilTrue([&] { return faded == 1; }));
    // When `faded` has come, the window is really hidden and not just transparent.
    EXPECT_FALSE(pill.isVisible());
}

TEST_F(DictationOverlayViewTest, AnswerViewProgressThinkingAndCopies)
{
    language.setLanguage(SupportedLanguage::english);
    KeptClipboard clipboard;
    AskAnythingAnswerView view(appSettings, clipboard);
    view.show();
    auto* progress = child<QProgressBar>(view, "ask-anything-progress");
    auto* answer = child<QLabel>(view, "ask-anything-answer");
    auto* question = child<QLabel>(view, "ask-anything-question");
    auto* copyAnswer = child<QToolButton>(view, "ask-anything-copy-answer-button");
    auto* copyQuestion = child<QToolButton>(view, "ask-anything-copy-question-button");
    ASSERT_TRUE(progress && answer && question && copyAnswer && copyQuestion);
    ASSERT_TRUE(child<QToolButton>(view, "ask-anything-close-button"));

    // The fields are the question, the answer and whether the answer is still streaming. The
    // progress bar stands in for the answer as long as it streams and has no text.
    view.setContent({ QStringLiteral("  <i>what</i> time  \n"), {}, true });
    EXPECT_TRUE(progress->isVisible());
    EXPECT_FALSE(answer->isVisible());
    EXPECT_FALSE(copyAnswer->isEnabled());
    EXPECT_EQ(question->textFormat(), Qt::PlainText);
    QTest::mouseClick(copyQuestion, Qt::LeftButton);
    // The copy drops the white space around the question but keeps the tags, which are plain text
    // here.
    EXPECT_EQ(clipboard.texts, QStringList { QStringLiteral("<i>what</i> time") });

    // The first piece of text swaps the bar for the answer and makes it copyable, although the
    // stream still runs.
    view.setContent({ view.content().question, QStringLiteral("A"), true });
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(answer->text(), QStringLiteral("A"));
    EXPECT_TRUE(copyAnswer->isEnabled());
    EXPECT_TRUE(answer->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    QTest::mouseClick(copyAnswer, Qt::LeftButton);
    EXPECT_EQ(clipboard.texts.last(), QStringLiteral("A"));

    // Done without any word: "Thinking..." although nothing streams any more.
    view.setContent({ QStringLiteral("   \n "), {}, false });
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(answer->text(), QStringLiteral("Thinking..."));
    EXPECT_FALSE(copyAnswer->isEnabled());
    QTest::mouseClick(copyQuestion, Qt::LeftButton);
    // The question is now nothing but white space, so the click copies nothing and the count stays
    // at the two earlier copies.
    EXPECT_EQ(clipboard.texts.size(), 2);
    language.setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(answer->text(), QStringLiteral("Думаю..."));
}

// Stands in for the desktop's notification server. `answers` is what notify() reports back: when
// it is false, nothing is recorded and the caller learns that the message did not get through.
class CollectingNotifier final : public DesktopNotifier {
public:
    bool notify(const QString& title, const QString& body) override
    {
        if (answers)
            shown << title + QStringLiteral(": ") + body;
        return answers;
    }
    bool answers = true;
    QStringList shown;
};

// Adds the panels to the engine fixture. `panels` is declared last because it holds on to the
// clipboard and the manager's objects, so it is destroyed before them. The tests give it no
// content: what it shows follows from what the manager does.
class DictationPanelsTest : public DictationEngineTest {
protected:
    KeptClipboard clipboard;
    DictationPanels panels { manager, language, appSettings, clipboard };
};

TEST_F(DictationPanelsTest, AnErrorWhileTheUserIsElsewhereIsOneNotificationThatSaysWhereTheWordsAre)
{
    CollectingNotifier notifier;
    panels.setNotifier(&notifier);
    signIn();
    // Only the history store is attached; it is where the words must turn up after the failure.
    manager.attachStores({ &history, nullptr, nullptr });
    startListening();
    speak(QStringLiteral("words to keep"));
    // The service closes the connection with a server error in the middle of listening, which ends
    // the dictation while words are already there.
    platform.provider->emit(TranscriptionEvent::closed(ProviderCloseReason::serverError(1011)));
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    ASSERT_EQ(notifier.shown.size(), 1) << notifier.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(notifier.shown[0],
        QStringLiteral("Dictation Error: Connection to the transcription service was lost. Try again. ")
            + keptSentence());
    // A delivered notification takes the error out of the manager. If it stayed, the user could be
    // told the same thing twice.
    EXPECT_FALSE(manager.error()) << "handed over: no window of ours shows it again";
    // The message says that the words are kept, so this checks that it is true.
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("words to keep") });

    // With no notification server the error stays for our window.
    notifier.answers = false;
    startListening();
    speak(QStringLiteral("more words"));
    platform.provider->emit(TranscriptionEvent::closed(ProviderCloseReason::serverError(1011)));
    settle();
    // notify() returned false, so the error has to stay in the manager, or nobody would be told.
    ASSERT_TRUE(manager.error());
    EXPECT_TRUE(manager.error()->endsWith(keptSentence()));
    // The notifier is local to this test while `panels` lives on in the fixture, so it must be
    // detached before it goes out of scope.
    panels.setNotifier(nullptr);
}

// A failed dictation's pill turns into its error for a few seconds: one
// message that says where the words are, whole, without any window of ours
// taking the focus; its button closes it, the next dictation replaces it.
TEST_F(DictationPanelsTest, AFailedDictationLeavesItsErrorOnThePillForAFewSeconds)
{
    language.setLanguage(SupportedLanguage::english);
    // Long enough that a slow run (the sanitizers) looks at it before it goes.
    panels.setErrorShownMs(60000);
    signIn();
    manager.attachStores({ &history, nullptr, nullptr });
    startListening();
    // A QPointer turns null when the pill is deleted, which lets the steps below tell a closed
    // pill from one that is gone.
    QPointer<DictationOverlayPanel> pill = panels.overlayPanel();
    ASSERT_TRUE(pill);
    speak(QStringLiteral("words to keep"));
    platform.provider->emit(TranscriptionEvent::closed(ProviderCloseReason::serverError(1011)));
    settle();
    ASSERT_EQ(manager.state(), State::idle);
    const QString message
        = QStringLiteral("Connection to the transcription service was lost. Try again. ") + keptSentence();
    // The error is shown on the very pill that followed the dictation, not on a second one.
    ASSERT_EQ(panels.overlayPanel(), pill.data());
    EXPECT_TRUE(panels.isPillShowingError());
    EXPECT_TRUE(pill->isVisible());
    EXPECT_EQ(child<QLabel>(*pill, "dictation-overlay-state")->text(), QStringLiteral("Dictation Error"));
    auto* shown = child<QLabel>(*pill, "dictation-overlay-message");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text(), message);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(child<QLabel>(*pill, "dictation-overlay-time")->isVisible());
    EXPECT_FALSE(pill->view().isHaloPulsing());
    EXPECT_EQ(pill->view().dotColor(), QColor(255, 59, 48));
    // Grown to show the message whole, top edge in place.
    EXPECT_GT(pill->height(), DictationOverlayView::kHeight);
    EXPECT_EQ(pill->height(), pill->view().height());
    QCoreApplication::processEvents();
    // The label's geometry is relative to its parent, so it is moved by the parent's position
    // before it is compared with the pill's own rectangle.
    EXPECT_TRUE(pill->rect().contains(shown->geometry().translated(shown->parentWidget()->pos())));
    EXPECT_GE(shown->height(), shown->heightForWidth(shown->width()));
    // The same pill, shown without activating anything of ours (the
    // offscreen platform calls every shown window active: the focus on a real
    // desktop is FloatingPanelFocusTests' part).
    EXPECT_TRUE(pill->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(pill->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("words to keep") });

    // Its button closes it at once and cancels nothing.
    QTest::mouseClick(child<QToolButton>(*pill, "dictation-overlay-cancel-button"), Qt::LeftButton);
    // The panel is given up at once, while the widget itself lives on for its fade; the wait below
    // covers that second part.
    EXPECT_EQ(panels.overlayPanel(), nullptr);
    ASSERT_TRUE(spinUntilTrue([&] { return pill.isNull(); }));
    EXPECT_EQ(historyTexts(), QStringList { QStringLiteral("words to keep") });

    // Its time up, it goes by itself.
    panels.setErrorShownMs(300);
    startListening();
    pill = panels.overlayPanel();
    ASSERT_TRUE(pill);
    speak(QStringLiteral("more words"));
    platform.provider->emit(TranscriptionEvent::closed(ProviderCloseReason::serverError(1011)));
    const auto shownAt = spinUntilTrue([&] { return panels.isPillShowingError(); }, 5000);
    ASSERT_TRUE(shownAt);
    const auto goneAt = spinUntilTrue([&] { return pill.isNull(); }, 5000);
    ASSERT_TRUE(goneAt);
    // Both moments come from the waits above, so their difference is how long the error stood,
    // with the fade out included: it may be longer than 300 ms but not shorter.
    EXPECT_GE(*goneAt - *shownAt, std::chrono::milliseconds(300));
    EXPECT_EQ(panels.overlayPanel(), nullptr);
    EXPECT_FALSE(panels.isPillShowingError());
    EXPECT_EQ(historyTexts().size(), 2);
    // Back to a long time, so the next error is still showing when a new dictation starts over it.
    panels.setErrorShownMs(60000);

    // The next dictation takes the place of a showing error with a fresh pill.
    startListening();
    pill = panels.overlayPanel();
    platform.provider->emit(TranscriptionEvent::closed(ProviderCloseReason::serverError(1011)));
    settle();
    ASSERT_TRUE(panels.isPillShowingError());
    startListening();
    // Checked without a wait: a replaced error must be gone by now, so that two pills do not lie
    // over each other.
    EXPECT_TRUE(pill.isNull());
    ASSERT_NE(panels.overlayPanel(), nullptr);
    EXPECT_FALSE(panels.isPillShowingError());
    // A pill that kept the grown height of the error would show here.
    EXPECT_EQ(panels.overlayPanel()->height(), DictationOverlayView::kHeight);
    EXPECT_EQ(child<QLabel>(*panels.overlayPanel(), "dictation-overlay-state")->text(),
        dictationStateLabel(State::listening));
}

TEST_F(DictationPanelsTest, ThePillFollowsTheDictationAndItsCancelButtonDropsTheText)
{
    signIn();
    EXPECT_EQ(panels.overlayPanel(), nullptr);
    startListening();
    QPointer<DictationOverlayPanel> pill = panels.overlayPanel();
    ASSERT_TRUE(pill);
    EXPECT_TRUE(pill->isVisible());
    auto* label = child<QLabel>(*pill, "dictation-overlay-state");
    EXPECT_EQ(label->text(), dictationStateLabel(State::listening));
    speak(QStringLiteral("some words"));
    // The words reach the pill while they are spoken, before any cleanup or insertion.
    EXPECT_EQ(pill->view().content().interimTranscript, QStringLiteral("some words"));

    // During a dictation this button cancels it, whereas on a pill that shows an error it merely
    // closes the pill.
    QTest::mouseClick(child<QToolButton>(*pill, "dictation-overlay-cancel-button"), Qt::LeftButton);
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_EQ(panels.overlayPanel(), nullptr);
    // A cancelled text is dropped altogether: it is neither inserted nor kept in the history.
    EXPECT_TRUE(platform.inserted.isEmpty());
    EXPECT_TRUE(historyTexts().isEmpty());
    // Fades out and goes; the next dictation makes a new pill.
    ASSERT_TRUE(spinUntilTrue([&] { return pill.isNull(); }));
    startListening();
    EXPECT_NE(panels.overlayPanel(), nullptr);
}

TEST_F(DictationPanelsTest, AskAnythingPanelOutlivesTheDictationUntilClosed)
{
    signIn();
    startListening(Mode::askAnything);
    speak(QStringLiteral("what time is it"));
    // Letting go of the key sends the question; from here on the answer panel is up and there is
    // no pill.
    release();
    QPointer<AskAnythingPanel> panel = panels.askAnythingPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panels.overlayPanel(), nullptr);
    auto* progress = child<QProgressBar>(*panel, "ask-anything-progress");
    auto* answer = child<QLabel>(*panel, "ask-anything-answer");
    EXPECT_TRUE(progress->isVisible());
    // The test plays the backend and yields the answer piece by piece.
    backend->answer.yield(CompanionStreamEvent::Token { "A" });
    settle();
    EXPECT_EQ(answer->text(), QStringLiteral("A"));
    backend->answer.yield(CompanionStreamEvent::Token { "B" });
    backend->answer.yield(CompanionStreamEvent::Done {});
    settle();
    // Pieces are appended, "A" and then "B", and the end of the stream adds nothing.
    EXPECT_EQ(answer->text(), QStringLiteral("AB"));
    EXPECT_EQ(manager.state(), State::idle);
    // The manager is idle, yet the panel stays so that the answer can be read.
    EXPECT_TRUE(panel->isVisible());

    // A second question reuses the open panel with an empty answer.
    startListening(Mode::askAnything);
    speak(QStringLiteral("and tomorrow"));
    release();
    EXPECT_EQ(panels.askAnythingPanel(), panel.data());
    EXPECT_EQ(child<QLabel>(*panel, "ask-anything-question")->text(), QStringLiteral("and tomorrow"));
    // The bar shows only while there is no answer text, so its return proves that the old "AB" was
    // cleared.
    EXPECT_TRUE(progress->isVisible());
    // Ends the stream without a single piece, which is enough to bring the manager to rest before
    // the panel is closed.
    backend->answer.yield(CompanionStreamEvent::Done {});
    settle();

    QTest::mouseClick(child<QToolButton>(*panel, "ask-anything-close-button"), Qt::LeftButton);
    EXPECT_EQ(panels.askAnythingPanel(), nullptr);
    ASSERT_TRUE(spinUntilTrue([&] { return panel.isNull(); }));

    // Escape in the panel closes it as its close button does, from any of its parts.
    startListening(Mode::askAnything);
    speak(QStringLiteral("one more"));
    release();
    backend->answer.yield(CompanionStreamEvent::Done {});
    settle();
    panel = panels.askAnythingPanel();
    ASSERT_TRUE(panel);
    // The key goes to the answer label and not to the panel, so a handler that saw only the
    // panel's own key presses would fail here.
    QTest::keyClick(child<QLabel>(*panel, "ask-anything-answer"), Qt::Key_Escape);
    EXPECT_EQ(panels.askAnythingPanel(), nullptr);
    ASSERT_TRUE(spinUntilTrue([&] { return panel.isNull(); }));
}

TEST(DictationSounds, BothCuesAreShortWavResources)
{
    for (const char* name : { "Morse", "Pop" }) {
        const QString resource = DictationSounds::resourceFor(QString::fromLatin1(name));
        QFile file(resource);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.readAll();
        // A plain WAV header takes 44 bytes, so anything longer has sound in it. It also keeps the
        // subtraction of 44 below from going negative.
        ASSERT_GT(bytes.size(), 44) << name;
        EXPECT_TRUE(bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE") << name;
        // 16-bit mono at 44.1 kHz: under half a second.
        EXPECT_LT(bytes.size(), 44100 * 2 / 2) << name;
        // Decoded whole, below full scale.
        const auto audio = DictationSounds::load(QString::fromLatin1(name));
        ASSERT_TRUE(audio) << name;
        EXPECT_EQ(audio->sampleRate, 44100U) << name;
        EXPECT_EQ(audio->channels, 1U) << name;
        // Each mono frame is two bytes, so a file of 20044 bytes must give 10000 frames. This
        // holds only if the samples directly follow the 44-byte header and nothing comes after
        // them.
        EXPECT_EQ(audio->frames(), std::uint64_t(bytes.size() - 44) / 2) << name;
        float peak = 0;
        for (const float sample : audio->samples)
            peak = std::max(peak, std::fabs(sample));
        // The lower bound catches a silent or wrongly decoded cue, the upper one a cue that is too
        // loud.
        EXPECT_GT(peak, 0.1F) << name;
        EXPECT_LE(peak, 0.6F) << name;
    }
    // An unknown name gives an empty path and no audio rather than a failure.
    EXPECT_TRUE(DictationSounds::resourceFor(QStringLiteral("Glass")).isEmpty());
    EXPECT_FALSE(DictationSounds::load(QStringLiteral("Glass")));
}

// The first play opens the cue's stream and is heard; plays while it opens
// make no second stream.
TEST(DictationSounds, TheFirstPlayOpensTheCueAndIsHeard)
{
    // Started before the first play so that the beginning of the cue can be recorded.
    MonitorRecorder monitor;
    ASSERT_TRUE(monitor.started());
    DictationSounds sounds;
    // The signal carries the cue's name and whether it opened. The spy has to be in place before
    // play(), which starts the opening.
    QSignalSpy opened(&sounds, &DictationSounds::cueOpened);
    sounds.play(QStringLiteral("Glass")); // unknown: nothing, no error
    sounds.play(QStringLiteral("Pop"));
    sounds.play(QStringLiteral("Pop"));
    ASSERT_TRUE(spinUntilTrue([&] { return opened.count() > 0; }, 5000));
    // Two plays were asked for before the stream was open, but it was opened once.
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), QStringLiteral("Pop"));
    EXPECT_TRUE(opened.at(0).at(1).toBool());
    EXPECT_TRUE(sounds.isOpen(QStringLiteral("Pop")));
    EXPECT_FALSE(sounds.isOpen(QStringLiteral("Morse")));
    // An open stream alone does not prove that anything sounds, so the recorder must have heard
    // something.
    EXPECT_TRUE(spinUntilTrue([&] { return monitor.heardSeconds() > 0; }, 5000));
    // Played again on the open stream.
    sounds.play(QStringLiteral("Pop"));
    EXPECT_EQ(opened.count(), 1);
}

// A press while the last dictation is still being finished starts nothing
// and says so on the pill, which keeps its state; the next press once it is
// over starts.
TEST_F(DictationPanelsTest, APressWhileTheLastDictationIsFinishedSaysWhyNothingStarts)
{
    language.setLanguage(SupportedLanguage::russian);
    panels.setErrorShownMs(300);
    signIn();
    // One piece of cleaned text arrives and the stream is then left open, which holds the manager
    // in the processing state for as long as the test needs.
    backend->scriptedCleanup = { DictationCleanupStreamEvent::Token { "Half" } };
    backend->finishCleanup = false;
    startListening();
    speak(QStringLiteral("still being cleaned up"));
    release();
    ASSERT_EQ(manager.state(), State::processing);
    QPointer<DictationOverlayPanel> pill = panels.overlayPanel();
    ASSERT_TRUE(pill);
    // The second press comes while the first text is still being cleaned up; the state checked
    // below must not move.
    manager.hotkeyStart(Mode::dictation, false);
    settle();
    EXPECT_EQ(manager.state(), State::processing);
    auto* shown = child<QLabel>(*pill, "dictation-overlay-message");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->text(), QStringLiteral("Предыдущая диктовка ещё обрабатывается. Попробуй ещё раз чуть позже."));
    // The notice is added to the pill and does not replace the state, unlike an error, which
    // changes the label too.
    EXPECT_EQ(child<QLabel>(*pill, "dictation-overlay-state")->text(), QStringLiteral("Обрабатываем..."));
    // Longer than the 300 ms set above, which is also how long a notice stays.
    QTest::qWait(400);
    EXPECT_FALSE(shown->isVisible()) << "the notice is for a moment";

    DictationCleanupStreamEvent::Done finished;
    finished.text = "Still being cleaned up.";
    // Ends the open stream by hand. The text that comes with the end is what gets inserted, not
    // the piece "Half" that was streamed before.
    backend->cleanup.yield(finished);
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_EQ(platform.inserted, QStringList { QStringLiteral("Still being cleaned up.") });
    startListening();
    // Ends the dictation that was started only to show that a press works again.
    manager.cancelByUser();
    settle();
}

// A press while a recording runs starts nothing: with no pill to say it on,
// a notification says why, and a toggle of the hands-free key does the same.
TEST_F(DictationPanelsTest, APressWhileARecordingRunsSaysWhyNothingStarts)
{
    language.setLanguage(SupportedLanguage::english);
    CollectingNotifier notifier;
    panels.setNotifier(&notifier);
    signIn();
    // Stands for a running recording: with the gate closed the manager refuses to start.
    gateOpen = false;
    manager.hotkeyStart(Mode::dictation, false);
    manager.handsFreeToggle();
    settle();
    EXPECT_EQ(manager.state(), State::idle);
    EXPECT_FALSE(panels.overlayPanel());
    // Two attempts, the key and the hands-free toggle, give two equal messages, so neither is
    // silently dropped and neither is told twice.
    EXPECT_EQ(notifier.shown,
        QStringList(2, QStringLiteral("Dictation: Dictation is unavailable while a recording is running.")));
    // Detached before the local notifier is destroyed, as `panels` outlives it.
    panels.setNotifier(nullptr);
}
