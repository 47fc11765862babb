/*
 * Tests the language picker, the languages and hotkey pages, the transcript merge functions and
 * the dictation sandbox page one by one, without the flow around them. The tests find buttons and
 * labels by object name, click or move the fake engine, and compare texts, the `selected` property
 * and stored values. The sandbox tests also depend on virtual time: a final transcript stays
 * pending until the clock has moved 250 ms, and is then merged into the field unless the engine's
 * own paste already put it there.
 */
#include "Onboarding/LanguagePickerView.h"
#include "Onboarding/OnboardingDictationSandboxSlide.h"
#include "Onboarding/OnboardingHotkeyPickerSlide.h"
#include "Onboarding/OnboardingLanguagesSlide.h"
#include "Onboarding/SandboxTextMerge.h"
#include "OnboardingTestSupport.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace vell::test {
namespace {

using State = DictationEngine::State;

class PickerTest : public OnboardingFixture {
protected:
    int callbacks = 0;
    // Without a maximum the picker lists all its languages. The counter is never reset, so a
    // test's expected numbers add up over its clicks.
    std::unique_ptr<LanguagePickerView> picker(std::optional<int> max = std::nullopt)
    {
        auto view = std::make_unique<LanguagePickerView>(*language, *languageStore, *appSettings, max);
        QObject::connect(view.get(), &LanguagePickerView::selectionChanged, [this] { ++callbacks; });
        view->show();
        return view;
    }
    static QStringList selectedRows(QWidget& view)
    {
        // Collects each marked button instead of stopping at the first, so a row that stays marked
        // after another is chosen fails the comparison.
        QStringList names;
        for (auto* button : view.findChildren<QPushButton*>()) {
            if (button->property("selected").toBool())
                names << button->objectName();
        }
        return names;
    }
    static QString summary(QWidget& view)
    {
        return child<QLabel>(view, QStringLiteral("language-picker-summary"))->text();
    }
    static QString title(QWidget& view, const QString& code)
    {
        return child<QLabel>(view, QStringLiteral("language-picker-row-%1-title").arg(code))->text();
    }
    static QString detail(QWidget& view, const QString& code)
    {
        // A hidden detail is reported as "-", which keeps it apart from a visible label with an
        // empty text.
        auto* label = child<QLabel>(view, QStringLiteral("language-picker-row-%1-detail").arg(code));
        return label->isVisibleTo(&view) ? label->text() : QStringLiteral("-");
    }
    void click(QWidget& view, const QString& name)
    {
        QTest::mouseClick(child<QPushButton>(view, name), Qt::LeftButton);
    }
};

// The callback count traces the changes: German makes 1, Spanish 2, Spanish again 3 because it
// returns to automatic, French 4, and automatic 5. The first click on automatic adds nothing,
// since it is already in effect.
TEST_F(PickerTest, ClicksSelectOneLanguageOrAutomaticAndRunTheCallbackAfterEachChange)
{
    auto view = picker();
    EXPECT_EQ(selectedRows(*view), QStringList { "language-picker-auto" });
    EXPECT_EQ(summary(*view), "Auto-detect mode — the model identifies the language from your audio.");
    // One button for automatic and 15 for languages.
    EXPECT_EQ(view->findChildren<QPushButton*>().size(), 16);
    click(*view, QStringLiteral("language-picker-auto"));
    EXPECT_EQ(callbacks, 0) << "automatic already: no change, no callback";
    click(*view, QStringLiteral("language-picker-row-de"));
    EXPECT_EQ(selectedRows(*view), QStringList { "language-picker-row-de" });
    EXPECT_EQ(summary(*view), "German only — fastest, lowest latency.");
    EXPECT_EQ(callbacks, 1);
    // Reads the choice back from the settings, which shows that it was stored and not just drawn.
    EXPECT_EQ(DictationLanguageStore::loadLanguages(*appSettings), (DictationLanguageStore::Codes { "de" }));
    click(*view, QStringLiteral("language-picker-row-es"));
    EXPECT_EQ(selectedRows(*view), QStringList { "language-picker-row-es" });
    click(*view, QStringLiteral("language-picker-row-es"));
    EXPECT_EQ(selectedRows(*view), QStringList { "language-picker-auto" });
    EXPECT_EQ(callbacks, 3);
    click(*view, QStringLiteral("language-picker-row-fr"));
    click(*view, QStringLiteral("language-picker-auto"));
    // Automatic has no code of its own: it is the empty selection.
    EXPECT_TRUE(languageStore->selectedLanguages().empty());
    EXPECT_EQ(callbacks, 5);
}

// One view lives through all the language changes, so the texts pass only if it retranslates
// itself. The title is the language's name in the interface language and the detail its own name;
// the detail hides when both would be the same, as for English in English and Russian in Russian.
TEST_F(PickerTest, NamesFollowTheInterfaceLanguageInEnglishRussianAndAFollowedRussianSystem)
{
    auto view = picker();
    EXPECT_EQ(title(*view, "es"), "Spanish");
    EXPECT_EQ(detail(*view, "es"), "Español");
    EXPECT_EQ(title(*view, "en"), "English");
    EXPECT_EQ(detail(*view, "en"), "-");

    language->setLanguage(SupportedLanguage::russian, *defaults);
    EXPECT_EQ(title(*view, "en"), "Английский");
    EXPECT_EQ(detail(*view, "en"), "English");
    EXPECT_EQ(title(*view, "ru"), "Русский");
    EXPECT_EQ(detail(*view, "ru"), "-");
    click(*view, QStringLiteral("language-picker-row-de"));
    // The Russian summary names the language by its own name, "Deutsch", while the row's title
    // would be translated.
    EXPECT_EQ(summary(*view), "Только Deutsch — самый быстрый режим с минимальной задержкой.");
    EXPECT_EQ(child<QLabel>(*view, QStringLiteral("language-picker-auto-title"))->text(), "Автоопределение языка");

    // The source is shared by the whole process. The earlier one is kept and put back at the end,
    // or later tests would also see a Russian system.
    const auto previous = SupportedLanguage::setPreferredLanguagesSource([] { return QStringList { "ru-RU" }; });
    language->setLanguage(SupportedLanguage::followSystem, *defaults);
    // With the system followed, the row titles use English names although the system prefers
    // Russian and the summary is Russian.
    EXPECT_EQ(title(*view, "de"), "German");
    EXPECT_EQ(detail(*view, "de"), "Deutsch");
    EXPECT_EQ(summary(*view), "Только Deutsch — самый быстрый режим с минимальной задержкой.");
    SupportedLanguage::setPreferredLanguagesSource(previous);
}

TEST_F(PickerTest, ALimitShowsTheFirstRowsAndAnUnknownStoredCodeMarksNothing)
{
    auto three = picker(3);
    // The limit counts languages and leaves automatic out of it: 3 + 1 = 4 buttons here, and 0 + 1
    // = 1 below.
    EXPECT_EQ(three->findChildren<QPushButton*>().size(), 4);
    EXPECT_NE(three->findChild<QPushButton*>(QStringLiteral("language-picker-row-es")), nullptr);
    EXPECT_EQ(three->findChild<QPushButton*>(QStringLiteral("language-picker-row-de")), nullptr);
    auto none = picker(0);
    EXPECT_EQ(none->findChildren<QPushButton*>().size(), 1);

    // A stored code that no row has is still a selection, so automatic is not marked either. The
    // summary falls back to the automatic text all the same.
    languageStore->setSelectedLanguages({ QStringLiteral("xx") }, *appSettings);
    auto view = picker();
    EXPECT_TRUE(selectedRows(*view).isEmpty());
    EXPECT_EQ(summary(*view), "Auto-detect mode — the model identifies the language from your audio.");
}

TEST_F(PickerTest, TheLanguagesPageAsksTheEngineToPrefetchAfterEveryChange)
{
    OnboardingLanguagesSlide page(*language, *appSettings, *languageStore, &dictation);
    page.show();
    // Automatic is already chosen, so this click changes nothing and must not start a prefetch.
    click(page, QStringLiteral("language-picker-auto"));
    EXPECT_TRUE(dictation.prefetchReasons.isEmpty());
    click(page, QStringLiteral("language-picker-row-ja"));
    // The second click clears the choice. That is a change too, so two requests are expected.
    click(page, QStringLiteral("language-picker-row-ja"));
    EXPECT_EQ(
        dictation.prefetchReasons, (QStringList { "onboarding_language_changed", "onboarding_language_changed" }));
}

TEST_F(OnboardingFixture, TheHotkeyPageMarksTheKeyInEffectAndATapAppliesItWithoutAdvancing)
{
    // The page has no way to advance: the flow's own button moves on.
    dictation.hotkey = QString();
    OnboardingHotkeyPickerSlide page(*language, *appSettings, dictation);
    page.show();
    // Evaluated anew at each call, so it sees the marks as they are after the latest click.
    auto selected = [&] {
        QStringList names;
        for (auto* button : page.findChildren<QPushButton*>()) {
            if (button->property("selected").toBool())
                names << button->objectName();
        }
        return names;
    };
    EXPECT_EQ(selected(), QStringList { "onboarding-hotkey-right_command" }) << "an unknown value is Right Command";
    EXPECT_EQ(child<QLabel>(page, QStringLiteral("onboarding-hotkey-right_command-cap"))->text(), "Super (Right)");
    QTest::mouseClick(child<QPushButton>(page, QStringLiteral("onboarding-hotkey-fn")), Qt::LeftButton);
    EXPECT_EQ(dictation.setHotkeys, QStringList { "fn" });
    EXPECT_EQ(selected(), QStringList { "onboarding-hotkey-fn" });
    // The mark is also given to assistive technology as a text, which has to follow the interface
    // language, as checked below.
    EXPECT_EQ(child<QPushButton>(page, QStringLiteral("onboarding-hotkey-fn"))->accessibleDescription(), "Selected");
    QTest::mouseClick(child<QPushButton>(page, QStringLiteral("onboarding-hotkey-fn")), Qt::LeftButton);
    EXPECT_EQ(dictation.setHotkeys, (QStringList { "fn", "fn" })) << "tapping the selected key applies it again";
    language->setLanguage(SupportedLanguage::russian, *defaults);
    EXPECT_EQ(child<QLabel>(page, QStringLiteral("onboarding-hotkey-right_option-cap"))->text(), "Alt справа");
    EXPECT_EQ(child<QLabel>(page, QStringLiteral("onboarding-hotkey-fn-cap"))->text(), "Fn");
    EXPECT_EQ(child<QLabel>(page, QStringLiteral("onboarding-hotkey-fn-name"))->text(), "Fn (Глобус)");
    EXPECT_EQ(child<QPushButton>(page, QStringLiteral("onboarding-hotkey-fn"))->accessibleDescription(), "Выбрано");
    // Width decides the number of columns: 313 gives one and 314 already two, while 2000 gives no
    // more than the three of 640.
    EXPECT_EQ(OnboardingHotkeyPickerSlide::columnCount(640), 3);
    EXPECT_EQ(OnboardingHotkeyPickerSlide::columnCount(2000), 3);
    EXPECT_EQ(OnboardingHotkeyPickerSlide::columnCount(313), 1);
    EXPECT_EQ(OnboardingHotkeyPickerSlide::columnCount(314), 2);
    using Cells = std::vector<std::tuple<int, int, int>>;
    // Each cell is card index, row and grid column. A card takes two grid columns, which lets a
    // short row shift by half a card for each card it lacks. Five cards in three columns fill 0, 2
    // and 4, then the last two start at 3 - 2 = 1 and take 1 and 3. In two columns the single last
    // card is shifted to column 1.
    EXPECT_EQ(OnboardingHotkeyPickerSlide::cardCells(5, 3),
        (Cells { { 0, 0, 0 }, { 1, 0, 2 }, { 2, 0, 4 }, { 3, 1, 1 }, { 4, 1, 3 } }))
        << "the short last row sits centred under the full one";
    EXPECT_EQ(OnboardingHotkeyPickerSlide::cardCells(5, 2),
        (Cells { { 0, 0, 0 }, { 1, 0, 2 }, { 2, 1, 0 }, { 3, 1, 2 }, { 4, 2, 1 } }));
    EXPECT_EQ(OnboardingHotkeyPickerSlide::cardCells(2, 1), (Cells { { 0, 0, 0 }, { 1, 1, 0 } }));
    // The recommended key is the one chosen when nothing is stored.
    EXPECT_TRUE(child<QLabel>(page, QStringLiteral("onboarding-hotkey-subtitle"))->text().contains("правый Super"));
}

TEST(SandboxMergeTest, FinalTranscriptsFoldIntoTheFieldOnceAndAtTheEnd)
{
    // `before` is the field's text when the utterance began, or nothing if it was not recorded. It
    // is what tells a paste that landed from words that were there earlier.
    struct Case {
        QString current;
        std::optional<QString> before;
        QString transcript;
        QString expected;
    };
    // Without `before` the transcript is trimmed and appended, with a space unless the field
    // already ends in whitespace. With it, the text added since is compared first: "Dear team see
    // you" minus "Dear team" leaves "see you", so nothing is appended. In the "hello" row nothing
    // was added, so the word is appended although the field already holds it. "Note 1" gained "1",
    // which is not "done", so "done" follows. The match ignores extra spaces, as in "a  b", and
    // leaves the field's own spacing alone.
    const Case cases[] = {
        { "", std::nullopt, "hello world", "hello world" },
        { "Hi", std::nullopt, "there", "Hi there" },
        { "Hi ", std::nullopt, " there ", "Hi there" },
        { "Hi\n", std::nullopt, " there ", "Hi\nthere" },
        { "Dear team see you", QStringLiteral("Dear team"), "see you", "Dear team see you" },
        { "hello", QStringLiteral("hello"), "hello", "hello hello" },
        { "Say another", QStringLiteral("Say an"), "other", "Say another" },
        { "Note 1", QStringLiteral("Note"), "done", "Note 1 done" },
        { "a  b", QStringLiteral("a"), "b", "a  b" },
        { "keep", std::nullopt, "   ", "keep" },
        { "Hello", std::nullopt, "hello", "Hello hello" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(sandboxmerge::mergedSandboxText(c.current, c.before, c.transcript), c.expected)
            << c.current.toStdString() << " + " << c.transcript.toStdString();
    EXPECT_EQ(sandboxmerge::normalizedWhitespace(QStringLiteral(" a\t\n b  c ")), "a b c");
    // With no earlier text to compare against, a transcript is never taken as inserted here.
    EXPECT_FALSE(sandboxmerge::isTranscriptAlreadyInserted(QStringLiteral(""), std::nullopt, QStringLiteral("x")));
    // The transcript comes first and the field second. The field's closing tab already separates
    // the words, so no space is added.
    EXPECT_EQ(sandboxmerge::appendingTranscript(QStringLiteral("t"), QStringLiteral("x\t")), "x\tt");
}

class SandboxTest : public OnboardingFixture {
protected:
    int continues = 0;
    // Declared in the derived class, so the page is destroyed before the fakes, clock and settings
    // it was built on.
    std::unique_ptr<OnboardingDictationSandboxSlide> page;

    void SetUp() override
    {
        // Must run first: the page is constructed from the language manager and settings that the
        // base creates.
        OnboardingFixture::SetUp();
        page = std::make_unique<OnboardingDictationSandboxSlide>(*language, *appSettings, dictation, clock);
        QObject::connect(page.get(), &OnboardingDictationSandboxSlide::continueRequested, [this] { ++continues; });
        // An inactive page drops transcripts, so the tests of merging need this call.
        page->setActive(true);
        page->show();
    }
    QString field() const { return page->composeField()->toPlainText(); }
    QString stateText() { return child<QLabel>(*page, QStringLiteral("onboarding-sandbox-state"))->text(); }
    // Plays one dictation in order. The final text arrives while the engine is still processing,
    // and `pasted` stands for the engine's own insertion, which lands before idle. By default no
    // paste lands, and the page has to merge the transcript itself.
    void utterance(const QString& text, const QString& pasted = {})
    {
        dictation.moveTo(State::connecting);
        dictation.moveTo(State::listening);
        dictation.moveTo(State::processing);
        dictation.publishFinal(text);
        if (!pasted.isEmpty())
            page->composeField()->setPlainText(field() + pasted);
        dictation.moveTo(State::idle);
    }
};

TEST_F(SandboxTest, TheEnginesStatesShowUnderTheFieldAndItsErrorIsShownAsPlainText)
{
    const std::pair<State, const char*> states[]
        = { { State::connecting, "Connecting…" }, { State::listening, "Listening — keep the key held." },
              { State::processing, "Transcribing…" }, { State::inserting, "Inserting…" }, { State::idle, " " } };
    for (const auto& [state, text] : states) {
        dictation.moveTo(state);
        EXPECT_EQ(stateText(), QString::fromUtf8(text));
    }
    // The markup must appear literally: an error text shown as rich text would lose its tags and
    // turn bold.
    dictation.currentError = QStringLiteral("<b>Microphone</b> unavailable");
    dictation.moveTo(State::idle);
    // The fake's error is a plain field that sends no signal when set, so the page is told by hand
    // to read it again.
    Q_EMIT dictation.changed();
    auto* label = child<QLabel>(*page, QStringLiteral("onboarding-sandbox-state"));
    EXPECT_EQ(label->text(), "<b>Microphone</b> unavailable");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>(*page, QStringLiteral("onboarding-sandbox-keycap"))->text(), "Super (Right)");
    dictation.hotkey = QStringLiteral("fn");
    Q_EMIT dictation.changed();
    EXPECT_EQ(child<QLabel>(*page, QStringLiteral("onboarding-sandbox-keycap"))->text(), "Fn");
}

TEST_F(SandboxTest, AFinalTranscriptIsMergedAQuarterSecondAfterIdleUnlessThePasteLanded)
{
    auto* continueButton = child<QPushButton>(*page, QStringLiteral("onboarding-sandbox-continue"));
    EXPECT_FALSE(continueButton->isEnabled());
    utterance(QStringLiteral("hello world"));
    EXPECT_EQ(field(), "") << "the merge waits";
    ASSERT_TRUE(page->pendingFinalTranscript());
    // 249 ms is one short of the delay, and the next single millisecond completes it. This pins
    // the wait at exactly 250 ms.
    advance(std::chrono::milliseconds(249));
    EXPECT_EQ(field(), "");
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(field(), "hello world");
    EXPECT_FALSE(page->pendingFinalTranscript());
    EXPECT_TRUE(page->hasDictatedOnce());
    EXPECT_TRUE(continueButton->isEnabled());
    EXPECT_EQ(child<QLabel>(*page, QStringLiteral("onboarding-sandbox-title"))->text(), "Looks great.");

    // The field was "hello world" when this utterance began, and the paste makes it "hello world
    // see you". The added part equals the transcript, so the merge leaves the field alone.
    utterance(QStringLiteral("see you"), QStringLiteral(" see you"));
    advance(std::chrono::milliseconds(300));
    EXPECT_EQ(field(), "hello world see you") << "the pasted text is not added twice";

    utterance(QStringLiteral("see you"));
    advance(std::chrono::milliseconds(300));
    EXPECT_EQ(field(), "hello world see you") << "the same transcript again brings no change of the property";
    QTest::mouseClick(continueButton, Qt::LeftButton);
    EXPECT_EQ(continues, 1);
}

TEST_F(SandboxTest, DeactivationDropsThePendingMergeAndTranscriptsWhileInactive)
{
    utterance(QStringLiteral("first"));
    page->setActive(false);
    // Four times the merge delay, so a timer that survived the deactivation would have filled the
    // field by now.
    advance(std::chrono::seconds(1));
    EXPECT_EQ(field(), "");
    EXPECT_FALSE(page->pendingFinalTranscript());
    EXPECT_FALSE(page->textBeforeCurrentUtterance());
    utterance(QStringLiteral("second"));
    // Activating the page again must not pick up a transcript that arrived while it was inactive.
    page->setActive(true);
    advance(std::chrono::seconds(1));
    EXPECT_EQ(field(), "");
    EXPECT_FALSE(page->hasDictatedOnce());
}

TEST_F(SandboxTest, TypingEnablesContinueButBlanksDoNotAndClearingKeepsIt)
{
    page->composeField()->setPlainText(QStringLiteral("   \n"));
    EXPECT_FALSE(page->hasDictatedOnce());
    page->composeField()->setPlainText(QStringLiteral("ok"));
    EXPECT_TRUE(page->hasDictatedOnce());
    // Having dictated or typed once is remembered, so an empty field does not disable Continue
    // again.
    page->composeField()->clear();
    EXPECT_TRUE(child<QPushButton>(*page, QStringLiteral("onboarding-sandbox-continue"))->isEnabled());
    // A blank transcript goes through the same path and adds nothing, not even a space.
    utterance(QStringLiteral("   "));
    advance(std::chrono::seconds(1));
    EXPECT_EQ(field(), "");
}

TEST_F(SandboxTest, AnIdleTranscriptMergesAtOnceAndANewerOneReplacesAPendingOne)
{
    // The engine stays idle, so the transcript change alone schedules the merge. The second change
    // comes before the delay ends and takes the first one's place; if both were merged, the field
    // would read "early later".
    dictation.transcript = QStringLiteral("early");
    Q_EMIT dictation.changed();
    dictation.transcript = QStringLiteral("later");
    Q_EMIT dictation.changed();
    advance(std::chrono::milliseconds(250));
    EXPECT_EQ(field(), "later");
}

} // namespace
} // namespace vell::test
