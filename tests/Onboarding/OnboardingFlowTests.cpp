/*
 * Drives the onboarding view as a user and its host would, and checks what it shows, stores and
 * reports, from restoring a page to ending a phase. The tests work through the fixture's settings
 * store, permission probe, language manager and record of completed phases, so whatever a view
 * should start from is set before makeView(). Widgets are found by object name, which ties these
 * tests to the names the pages give them. After a click or a page move the new state is read at
 * once, so those changes have to take effect within the call.
 */
#include "Core/AppSettings.h"
#include "Core/OnboardingFlags.h"
#include "Design/DesignSystem.h"
#include "Onboarding/OnboardingDictationSandboxSlide.h"
#include "Onboarding/OnboardingWelcomeSlide.h"
#include "OnboardingTestSupport.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace vell::test {
namespace {

using Page = OnboardingPage;

// Adds lookups by object name. Callers use the result of button() straight away, so it is for
// controls that must exist, while shown() also copes with one that does not.
class OnboardingFlowTest : public OnboardingFixture {
protected:
    QPushButton* button(OnboardingView& view, const char* name)
    {
        return child<QPushButton>(view, QString::fromLatin1(name));
    }
    bool shown(OnboardingView& view, const char* name)
    {
        // A missing button and a hidden one both give false, so a check for "not shown" holds
        // whether the page hides the button or never makes it. isVisibleTo() looks at visibility
        // relative to the view, not at whether the window itself is on screen.
        auto* found = view.findChild<QPushButton*>(QString::fromLatin1(name));
        return found && found->isVisibleTo(&view);
    }
    QStringList stepTitles(OnboardingView& view)
    {
        // Titles come in the order findChildren() meets the labels in the object tree. Callers
        // compare the whole list, so that order counts as well as the words.
        QStringList titles;
        for (auto* label : view.findChildren<QLabel*>(QStringLiteral("onboarding-step-title")))
            titles << label->text();
        return titles;
    }
};

TEST_F(OnboardingFlowTest, TheSavedPageIsRestoredWithinThePhaseAndOnlyBeforeSignInFromTheLegacyKey)
{
    // An empty optional leaves its key out of the store, which is not the same as storing 0: with
    // 0 saved and 3 under the legacy key the answer is 0, because a saved first page still wins.
    // QVariant lets a row store text where a number belongs.
    struct Case {
        OnboardingPhase phase;
        std::optional<QVariant> saved;
        std::optional<QVariant> legacy;
        int expected;
    };
    const OnboardingPhase pre = OnboardingPhase::preAuth;
    const OnboardingPhase post = OnboardingPhase::postAuth;
    // Before sign-in the pages run from 0 to 4, after it from 0 to 1. A saved number is clamped to
    // that range: 7 gives 4, -3 gives 0, and 4 after sign-in gives 1; text gives 0. The legacy
    // number is not clamped: 3 is taken, while 5, 9 and -1 fall back to 0. After sign-in the
    // legacy key is ignored, so its 1 gives 0.
    const Case cases[] = {
        { pre, std::nullopt, std::nullopt, 0 },
        { post, std::nullopt, std::nullopt, 0 },
        { pre, 7, std::nullopt, 4 },
        { pre, -3, std::nullopt, 0 },
        { pre, QStringLiteral("text"), std::nullopt, 0 },
        { pre, 2, std::nullopt, 2 },
        { pre, std::nullopt, 3, 3 },
        { pre, std::nullopt, 5, 0 },
        { pre, std::nullopt, 9, 0 },
        { pre, std::nullopt, -1, 0 },
        { pre, 0, 3, 0 },
        { post, std::nullopt, 1, 0 },
        { post, 1, std::nullopt, 1 },
        { post, 4, std::nullopt, 1 },
    };
    for (const Case& c : cases) {
        // The rows share one store, so all three keys are cleared first; a value left by an
        // earlier row could otherwise decide a later one.
        for (const QString& key : { AppSettings::storedName(AppSettings::Key::onboardingV5PreAuthCurrentPage),
                 AppSettings::storedName(AppSettings::Key::onboardingV5PostAuthCurrentPage),
                 AppSettings::storedName(AppSettings::Key::onboardingV4CurrentPage) })
            defaults->remove(key);
        if (c.saved)
            defaults->setValue(AppSettings::storedName(onboardingpage::savedPageKey(c.phase)), *c.saved);
        if (c.legacy)
            defaults->setValue(AppSettings::storedName(AppSettings::Key::onboardingV4CurrentPage), *c.legacy);
        // restoredPage() needs no view, only the phase and the settings. The row's inputs go into
        // the message because every row fails at the same place in the source.
        EXPECT_EQ(OnboardingView::restoredPage(c.phase, *appSettings), c.expected)
            << "saved " << (c.saved ? c.saved->toString().toStdString() : "-") << " legacy "
            << (c.legacy ? c.legacy->toString().toStdString() : "-");
    }
}

TEST_F(OnboardingFlowTest, ThePageIsSavedOnAppearanceAndOnEveryChangeButNotWhenTheViewIsMade)
{
    // A legacy 1 lets the view open on a page other than the first while the new key is still
    // absent. A 1 found under the new key later can then only have been written by showing the
    // view.
    defaults->setValue(AppSettings::storedName(AppSettings::Key::onboardingV4CurrentPage), 1);
    auto view = makeView(OnboardingPhase::preAuth, false);
    EXPECT_EQ(view->currentPage(), 1);
    EXPECT_FALSE(defaults->hasStoredObject(AppSettings::storedName(AppSettings::Key::onboardingV5PreAuthCurrentPage)));
    view->show();
    settle();
    EXPECT_EQ(defaults->intValue(AppSettings::storedName(AppSettings::Key::onboardingV5PreAuthCurrentPage)), 1);
    view->advance();
    EXPECT_EQ(defaults->intValue(AppSettings::storedName(AppSettings::Key::onboardingV5PreAuthCurrentPage)), 2);
    // Three steps back from page 2 are one more than there is room for: 1, 0, and then still 0.
    // The saved number has to follow the page and stop there too.
    view->goBack();
    view->goBack();
    view->goBack();
    EXPECT_EQ(view->currentPage(), 0);
    EXPECT_EQ(defaults->intValue(AppSettings::storedName(AppSettings::Key::onboardingV5PreAuthCurrentPage)), 0);
    EXPECT_EQ(defaults->intValue(AppSettings::storedName(AppSettings::Key::onboardingV4CurrentPage)), 1)
        << "the legacy key is neither copied nor removed";
}

TEST_F(OnboardingFlowTest, ThePreSignInBarMovesThroughEveryPageAndContinueOnTheLastCompletesThePhase)
{
    auto view = makeView(OnboardingPhase::preAuth);
    // The end of a phase is observed twice, through the signal counted here and through the
    // fixture's completedPhases. Both must record it exactly once.
    QSignalSpy completed(view.get(), &OnboardingView::completed);
    EXPECT_FALSE(shown(*view, "onboarding-back-button"));
    EXPECT_EQ(button(*view, "onboarding-skip-button")->text(), "Skip");
    QTest::mouseClick(button(*view, "onboarding-continue-button"), Qt::LeftButton);
    EXPECT_EQ(view->currentPageKind(), Page::valueProps);
    ASSERT_TRUE(shown(*view, "onboarding-back-button"));
    QTest::mouseClick(button(*view, "onboarding-back-button"), Qt::LeftButton);
    EXPECT_EQ(view->currentPageKind(), Page::welcome);
    view->advance();
    QTest::mouseClick(button(*view, "onboarding-continue-button"), Qt::LeftButton);
    ASSERT_EQ(view->currentPageKind(), Page::permission);
    // On the permission page the get-started button takes the place of the usual Continue, though
    // it carries the same word, and Skip gets a longer text. Looking buttons up by name keeps the
    // two apart.
    EXPECT_FALSE(shown(*view, "onboarding-continue-button"));
    EXPECT_EQ(button(*view, "onboarding-get-started-button")->text(), "Continue");
    EXPECT_EQ(button(*view, "onboarding-skip-button")->text(), "Skip for Now");
    // Return is the window's default action.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(view->currentPageKind(), Page::languages);
    QTest::mouseClick(button(*view, "onboarding-continue-button"), Qt::LeftButton);
    EXPECT_EQ(view->currentPageKind(), Page::hotkey);
    // Arriving on the last page must not end the phase; only the Continue pressed there does.
    EXPECT_TRUE(completedPhases.isEmpty());
    QTest::mouseClick(button(*view, "onboarding-continue-button"), Qt::LeftButton);
    EXPECT_EQ(completedPhases, QList<OnboardingPhase> { OnboardingPhase::preAuth });
    EXPECT_EQ(completed.count(), 1);
    // The probe is as the fixture leaves it here, and the flag ends up true; the next test denies
    // the microphone and expects false.
    EXPECT_TRUE(defaults->boolValue(AppSettings::storedName(AppSettings::Key::onboardingMicAcknowledged)));
    EXPECT_EQ(view->currentPageKind(), Page::hotkey) << "the host replaces the view";
}

TEST_F(OnboardingFlowTest, SkipEndsThePhaseAtOnceAndRemembersWhetherTheMicrophoneWasGranted)
{
    probe.microphone = PermissionProbe::MicrophoneStatus::denied;
    auto view = makeView(OnboardingPhase::preAuth);
    QTest::mouseClick(button(*view, "onboarding-skip-button"), Qt::LeftButton);
    // Skip is pressed on the first page, so the phase ends without a visit to the other four.
    EXPECT_EQ(completedPhases, QList<OnboardingPhase> { OnboardingPhase::preAuth });
    // Presence is checked apart from the value, since a stored false, meaning the phase ended
    // without the microphone, has to differ from nothing having been recorded.
    EXPECT_TRUE(defaults->hasStoredObject(AppSettings::storedName(AppSettings::Key::onboardingMicAcknowledged)));
    EXPECT_FALSE(defaults->boolValue(AppSettings::storedName(AppSettings::Key::onboardingMicAcknowledged)));
    EXPECT_FALSE(view->isPermissionPolling()) << "a completed flow stops polling";
}

TEST_F(OnboardingFlowTest, AfterSignInTheSandboxHasOnlySkipAndTheVoicePageContinueCompletesThePhase)
{
    auto view = makeView(OnboardingPhase::postAuth);
    EXPECT_EQ(view->currentPageKind(), Page::sandbox);
    EXPECT_EQ(defaults->intValue(AppSettings::storedName(AppSettings::Key::onboardingV5PostAuthCurrentPage)), 0);
    EXPECT_EQ(button(*view, "onboarding-skip-button")->text(), "Skip for Now");
    EXPECT_FALSE(shown(*view, "onboarding-continue-button"));
    EXPECT_FALSE(shown(*view, "onboarding-back-button"));
    // The sandbox has a Continue of its own, disabled while the compose field is empty. Any route
    // for the text will do: setPlainText() is enough, with no dictation involved. A disabled
    // button ignores clicks, so the move to the voice page below also proves that the text enabled
    // it.
    auto* sandboxContinue = button(*view, "onboarding-sandbox-continue");
    EXPECT_FALSE(sandboxContinue->isEnabled());
    // The cast is unchecked and relies on the page kind sandbox being built as this very class.
    auto* sandbox = static_cast<OnboardingDictationSandboxSlide*>(view->slide(Page::sandbox));
    sandbox->composeField()->setPlainText(QStringLiteral("ok"));
    QTest::mouseClick(sandboxContinue, Qt::LeftButton);
    ASSERT_EQ(view->currentPageKind(), Page::voiceSetup);
    EXPECT_TRUE(shown(*view, "onboarding-back-button"));
    EXPECT_FALSE(shown(*view, "onboarding-skip-button")) << "the voice page has its own \"Skip for now\"";
    EXPECT_TRUE(shown(*view, "onboarding-continue-button"));
    // The script to read names the product as spoken in English, as one word in Russian.
    auto* script = child<QLabel>(*view, QStringLiteral("onboarding-voice-script"));
    EXPECT_TRUE(script->text().startsWith("Hi, I'm setting up Vell Desk. It records")) << script->text().toStdString();
    // The same label pointer is read before and after the switch, so the page has to rewrite the
    // label in place; deleting it and making another would leave the pointer dangling.
    language->setLanguage(SupportedLanguage::russian);
    EXPECT_TRUE(script->text().startsWith(QStringLiteral("Привет, я настраиваю VellDesk. Он записывает")))
        << script->text().toStdString();
    language->setLanguage(SupportedLanguage::english);
    QTest::mouseClick(button(*view, "onboarding-continue-button"), Qt::LeftButton);
    EXPECT_EQ(completedPhases, QList<OnboardingPhase> { OnboardingPhase::postAuth });
}

TEST_F(OnboardingFlowTest, SwitchingTheInterfaceLanguageRedrawsTheStepsAndTheButtonsAtOnce)
{
    auto view = makeView(OnboardingPhase::preAuth);
    EXPECT_EQ(stepTitles(*view), (QStringList { "WELCOME", "WHAT", "ALLOW", "LANGUAGES", "HOTKEY" }));
    // The switch goes through the welcome page's own button rather than setLanguage(), so the path
    // from click to language manager to redrawn texts is covered. Widgets are looked up again
    // after each switch, so it does not matter here whether they were rewritten or replaced.
    QTest::mouseClick(child<QPushButton>(*view, QStringLiteral("onboarding-language-russian")), Qt::LeftButton);
    EXPECT_EQ(language->current(), SupportedLanguage::russian);
    EXPECT_EQ(stepTitles(*view), (QStringList { "СТАРТ", "ЧТО", "ДОСТУП", "ЯЗЫКИ", "КЛАВИША" }));
    EXPECT_EQ(button(*view, "onboarding-continue-button")->text(), "Продолжить");
    EXPECT_EQ(button(*view, "onboarding-skip-button")->text(), "Пропустить");
    EXPECT_EQ(child<QLabel>(*view, QStringLiteral("onboarding-welcome-title"))->text(), "Добро пожаловать в VellDesk");
    QTest::mouseClick(child<QPushButton>(*view, QStringLiteral("onboarding-language-english")), Qt::LeftButton);
    EXPECT_EQ(child<QLabel>(*view, QStringLiteral("onboarding-welcome-title"))->text(), "Welcome to VellDesk");
    EXPECT_EQ(child<QLabel>(*view, QStringLiteral("onboarding-language-prompt"))->text(), "CHOOSE APP LANGUAGE");
}

// The welcome page's type: a 32-pt bold title in the interface's face, a
// 12-pt medium prompt in capitals tracked by 0.8, a 12-pt hint, the
// subtitle's lines 3 points further apart, and the icon's soft shadow.
TEST_F(OnboardingFlowTest, TheWelcomePagesTypeAndTheIconsShadow)
{
    auto view = makeView(OnboardingPhase::preAuth);
    const QFont title = child<QLabel>(*view, QStringLiteral("onboarding-welcome-title"))->font();
    EXPECT_EQ(title.pointSize(), 32);
    EXPECT_EQ(title.weight(), QFont::Bold);
    EXPECT_EQ(title.family(), design::body().family()) << "the system face, not the titles' serif";
    const QFont prompt = child<QLabel>(*view, QStringLiteral("onboarding-language-prompt"))->font();
    EXPECT_EQ(prompt.pointSize(), 12);
    EXPECT_EQ(prompt.weight(), QFont::Medium);
    EXPECT_EQ(prompt.letterSpacingType(), QFont::AbsoluteSpacing);
    // 0.8 is 51.2 sixty-fourths and is held as 51, which reads back as 0.796875. The tolerance of
    // one step, about 0.016, covers that.
    EXPECT_NEAR(prompt.letterSpacing(), 0.8, 1.0 / 64) << "kept in 64ths";
    EXPECT_EQ(prompt.capitalization(), QFont::AllUppercase);
    const QFont hint = child<QLabel>(*view, QStringLiteral("onboarding-language-hint"))->font();
    EXPECT_EQ(hint.pointSize(), 12);
    EXPECT_EQ(hint.weight(), QFont::Normal);

    auto* icon = child<QLabel>(*view, QStringLiteral("onboarding-welcome-icon"));
    // The cast gives null both for no effect and for one of another kind, and the assertion stops
    // the test before the pointer is used.
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(icon->graphicsEffect());
    ASSERT_TRUE(shadow);
    // Black at alpha 26 of 255, about a tenth opaque.
    EXPECT_EQ(shadow->color(), QColor(0, 0, 0, 26));
    EXPECT_EQ(shadow->blurRadius(), OnboardingWelcomeSlide::kShadowRadius);
    EXPECT_EQ(shadow->offset(), QPointF(0, OnboardingWelcomeSlide::kShadowOffset));
    // The size is taken after dividing by the pixmap's pixel ratio, so a sharper pixmap with twice
    // the pixels on each side passes as well.
    EXPECT_EQ(icon->pixmap().deviceIndependentSize().toSize(),
        QSize(OnboardingWelcomeSlide::kIconSide, OnboardingWelcomeSlide::kIconSide));

    // Wrapped at one width, the subtitle is taller than the same words
    // plainly set by the extra space between its lines.
    auto* subtitle = child<QLabel>(*view, QStringLiteral("onboarding-welcome-subtitle"));
    EXPECT_EQ(subtitle->accessibleName(),
        "Record, upload, save links, and chat with Vell from one Inbox — set up in 90 seconds.");
    // The comparison label takes the accessible name because that holds the bare words, while the
    // subtitle's own text is laid out as rich text. Font and wrapping must match, so that line
    // spacing is the only difference left to measure.
    QLabel plain(subtitle->accessibleName());
    plain.setFont(subtitle->font());
    plain.setWordWrap(true);
    const int width = 240;
    const int lineHeight = QFontMetrics(subtitle->font()).lineSpacing();
    const int plainHeight = plain.heightForWidth(width);
    // Whole-number division turns the plain height into a count of wrapped lines. At least three
    // are required, so that there are several gaps to measure.
    const int lines = plainHeight / lineHeight;
    ASSERT_GE(lines, 3) << "wrapped";
    const int extra = subtitle->heightForWidth(width) - plainHeight;
    // With n lines there are n - 1 gaps between them, which sets the lower bound. The upper bound
    // leaves room for a gap above the first line and one below the last, and for a point of
    // rounding in each. For three lines and a gap of 3 the extra must lie between 6 and 16.
    EXPECT_GE(extra, (lines - 1) * OnboardingWelcomeSlide::kSubtitleLineGap);
    EXPECT_LE(extra, (lines + 1) * (OnboardingWelcomeSlide::kSubtitleLineGap + 1));
}

// The subtitle answers each width as a label freshly made with its text and
// font would, also once its text has changed language and its font has
// changed after it was measured.
TEST_F(OnboardingFlowTest, TheWelcomeSubtitlesHeightsFollowItsTextAndFont)
{
    auto view = makeView(OnboardingPhase::preAuth);
    auto* subtitle = child<QLabel>(*view, QStringLiteral("onboarding-welcome-subtitle"));
    // The subtitle is captured by pointer, so its text, font, alignment and margins are read anew
    // at each call. The fresh label has never been measured, so a height the subtitle remembers
    // from before a change shows up as a difference.
    const auto expectFreshHeights = [subtitle](const char* when) {
        QLabel fresh;
        fresh.setTextFormat(Qt::RichText);
        fresh.setWordWrap(true);
        fresh.setAlignment(subtitle->alignment());
        fresh.setFont(subtitle->font());
        fresh.setContentsMargins(subtitle->contentsMargins());
        fresh.setText(subtitle->text());
        // Several widths are asked in a row, so an answer kept for one width cannot pass for
        // another.
        for (const int width : { 160, 240, 360, 520 })
            EXPECT_EQ(subtitle->heightForWidth(width), fresh.heightForWidth(width)) << when << ", " << width;
    };
    expectFreshHeights("English");
    // Kept from before the switch, so the later comparison shows that the height really changed
    // and did not merely match a fresh label.
    const int english = subtitle->heightForWidth(240);
    language->setLanguage(SupportedLanguage::russian);
    expectFreshHeights("Russian");
    EXPECT_GT(subtitle->heightForWidth(240), english) << "the longer Russian words take more lines";
    QFont larger = subtitle->font();
    larger.setPointSize(larger.pointSize() + 6);
    subtitle->setFont(larger);
    expectFreshHeights("a larger font");
    language->setLanguage(SupportedLanguage::english);
}

TEST_F(OnboardingFlowTest, TheWelcomeSwitchShowsTheLanguageAFollowSystemChoiceResolvesTo)
{
    // The source is static and so shared by the whole process. The call hands back the one it
    // replaces, which the last line of the test puts in place again.
    const auto previous = SupportedLanguage::setPreferredLanguagesSource([] { return QStringList { "ru-RU" }; });
    // The stored choice is "follow the system", which the source above resolves to Russian. The
    // switch must therefore mark Russian although nobody has picked it.
    language->setLanguage(SupportedLanguage::followSystem, *defaults);
    auto view = makeView(OnboardingPhase::preAuth);
    auto* russian = child<QPushButton>(*view, QStringLiteral("onboarding-language-russian"));
    EXPECT_TRUE(russian->property("selected").toBool());
    // The button is already marked, yet the click must not be dropped as no change: it turns the
    // followed language into a fixed one and stores "ru".
    QTest::mouseClick(russian, Qt::LeftButton);
    EXPECT_EQ(language->current(), SupportedLanguage::russian) << "an explicit choice is stored";
    EXPECT_EQ(defaults->stringValue(LanguageManager::kUserLanguageKey), "ru");
    SupportedLanguage::setPreferredLanguagesSource(previous);
}

TEST_F(OnboardingFlowTest, OnlyTheCurrentPageIsActiveAndShown)
{
    auto view = makeView(OnboardingPhase::preAuth);
    view->advance();
    // Positions in pages() are the numbers currentPage() returns. slide() is asked for pages not
    // visited yet as well, and its result is used at once, so it has to supply those pages too,
    // inactive and hidden.
    for (std::size_t i = 0; i < view->pages().size(); ++i) {
        OnboardingSlide* page = view->slide(view->pages()[i]);
        EXPECT_EQ(page->isActive(), static_cast<int>(i) == view->currentPage());
        EXPECT_EQ(page->isVisibleTo(view.get()), static_cast<int>(i) == view->currentPage());
    }
}

TEST_F(OnboardingFlowTest, PagesAreBuiltWhenFirstShownAndTheFirstIsInPlaceAtOnceDrawnDirectly)
{
    // Real animation times: the page the window opens on has no entrance.
    onboardingmotion::setDurationScale(1.0);
    auto view = makeView(OnboardingPhase::preAuth);
    EXPECT_EQ(view->findChildren<OnboardingSlide*>().size(), 1U) << "only the page on screen is built";
    const auto effects = view->findChildren<QGraphicsOpacityEffect*>();
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(effects.isEmpty());
    for (QGraphicsOpacityEffect* effect : effects) {
        EXPECT_DOUBLE_EQ(effect->opacity(), 1.0);
        EXPECT_FALSE(effect->isEnabled()) << "a block at rest paints without its effect";
    }
    // A scale of 0 leaves entrances no time to run, so the next page's is over by the time its
    // effects are read, with no waiting.
    onboardingmotion::setDurationScale(0);

    view->advance();
    // Moving on builds just the page moved to; the three after it are still to be made.
    EXPECT_EQ(view->findChildren<OnboardingSlide*>().size(), 2U);
    for (QGraphicsOpacityEffect* effect : view->slide(Page::valueProps)->findChildren<QGraphicsOpacityEffect*>())
        EXPECT_FALSE(effect->isEnabled()) << "the entrance ended in place";
    view->goBack();
    EXPECT_EQ(view->findChildren<OnboardingSlide*>().size(), 2U) << "a page once built is kept";
}

TEST_F(OnboardingFlowTest, ThePageRestoredAtLaunchIsTheOnlyOneBuiltAndALaterPageShowsTheStatesOfItsTime)
{
    // Opening on page 1 puts the permission page one step ahead, so it does not exist yet while
    // the microphone's status changes.
    defaults->setValue(AppSettings::storedName(onboardingpage::savedPageKey(OnboardingPhase::preAuth)), 1);
    probe.microphone = PermissionProbe::MicrophoneStatus::denied;
    auto view = makeView(OnboardingPhase::preAuth);
    EXPECT_EQ(view->currentPageKind(), Page::valueProps);
    EXPECT_EQ(view->findChildren<OnboardingSlide*>().size(), 1U);
    // Granted while the permission page was not built yet.
    probe.microphone = PermissionProbe::MicrophoneStatus::authorized;
    // The refresh happens with no permission page there to hear of it. The page therefore has to
    // take the current status when it is built, not wait for the next change.
    view->refreshPermissions();
    view->advance();
    ASSERT_EQ(view->currentPageKind(), Page::permission);
    // Looked up only now, since advance() is what creates the page holding this widget.
    auto* granted = view->findChild<QWidget*>(QStringLiteral("onboarding-permission-microphone-granted"));
    ASSERT_NE(granted, nullptr);
    EXPECT_TRUE(granted->isVisibleTo(view.get()));
}

} // namespace
} // namespace vell::test
