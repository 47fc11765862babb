/*
 * Checks what the capture gathers around the cursor before dictated text is cleaned up, and the
 * texts dictation shows to the user. The pure steps come first: cutting text to a number of
 * characters, splitting it around a selection and sorting applications into categories. Then the
 * whole capture runs against a fake accessibility reader, which shows how the application part and
 * the text part are kept or dropped independently. The last test swaps the global source of
 * preferred languages and has to put it back.
 */
#include "Dictation/Engine/DictationContextCapture.h"
#include "Dictation/Engine/DictationTexts.h"
#include "Platform/AccessibilityReader.h"
#include "Realtime/ProviderError.h"
#include "support/AwaitTask.h"
#include "support/InterfaceLanguage.h"

#include <QTextBoundaryFinder>
#include <gtest/gtest.h>
#include <vector>

using namespace vell;
using vell::test::InterfaceLanguage;

namespace {

using Capture = DictationContextCapture;

// Wraps a literal as an optional string, so expected values can sit beside {} for nothing in the
// tables and be compared with the context's fields directly.
std::optional<std::string> s(const char* text)
{
    return std::string(text);
}

// Hands out whatever field the test has set and remembers which process it was asked about.
class FakeReader final : public AccessibilityReader {
public:
    std::optional<FocusedText> focused;
    // Two levels on purpose: the outer one tells whether the reader was asked at all, the inner
    // one whether the question was limited to a process.
    std::optional<std::optional<std::int64_t>> askedFor;

    QCoro::Task<std::optional<FocusedText>> focusedText(std::optional<std::int64_t> processId, TextWindow) override
    {
        askedFor = processId;
        // With a process given, a field that belongs to another process gives nothing; without
        // one, any focused field is returned.
        if (focused && processId && focused->processId != *processId)
            co_return std::nullopt;
        // A copy: QCoro's co_return moves from an lvalue it is given.
        std::optional<FocusedText> copy = focused;
        co_return copy;
    }
    // Gives no name, so the names in the results must come from the target application itself.
    QCoro::Task<std::optional<QString>> applicationName(std::int64_t) override { co_return std::nullopt; }
};

// Builds a focused field from the text on either side of the selection. An empty selected text
// stands for a bare cursor.
FocusedText field(std::int64_t pid, QString before, QString selected, QString after)
{
    FocusedText text;
    text.processId = pid;
    text.hasText = true;
    // Both sizes are read before the strings are moved away below, since a moved-from string no
    // longer has a length to rely on. The start is the length of the text before, in UTF-16 units.
    text.selectionStart = before.size();
    text.selectionLength = selected.size();
    text.before = std::move(before);
    text.selected = std::move(selected);
    text.after = std::move(after);
    return text;
}

// The window number is the same for each target; only the process, the name and the identifier
// vary between the cases.
TargetApplication app(std::int64_t pid, QString name, QString id)
{
    TargetApplication target;
    target.window.windowId = 1;
    target.window.processId = pid;
    target.name = std::move(name);
    target.bundleID = std::move(id);
    return target;
}

} // namespace

// Checks the cut on small examples first, then compares it with a plain count over the whole text
// for strings that are hard to cut.
TEST(ContextCapture, LimitedTextTrimsAndCountsCharacters)
{
    // A missing text and one of blanks only both give nothing, so callers never get an empty
    // string for these.
    EXPECT_EQ(Capture::limitedText(std::nullopt, 5, false), std::nullopt);
    EXPECT_EQ(Capture::limitedText(QStringLiteral(" \n "), 5, false), std::nullopt);
    // Blanks are trimmed before counting: the limit of 3 applies to "abcdef" and leaves "abc" from
    // the start or "def" from the end.
    EXPECT_EQ(Capture::limitedText(QStringLiteral("  abcdef "), 3, false), QStringLiteral("abc"));
    EXPECT_EQ(Capture::limitedText(QStringLiteral("  abcdef "), 3, true), QStringLiteral("def"));
    // A flag is one character of two code points (four UTF-16 units).
    const QString flags = QStringLiteral("🇷🇺🇬🇧🇫🇷");
    EXPECT_EQ(characterCount(flags), 3);
    // Three flags are 12 units with boundaries at 0, 4, 8 and 12; keeping the last two cuts at 4,
    // so no flag is split.
    EXPECT_EQ(Capture::limitedText(flags, 2, true), QStringLiteral("🇬🇧🇫🇷"));

    // Only the part of a long text near what is kept is looked at: the cut
    // falls where counting over the whole text puts it, whatever characters
    // of several units lie at the edges of that part (flags, whose pairs
    // count from the start of their run, joined emoji, combining accents,
    // surrogate pairs, CR LF).
    const auto wholeTextCut = [](const QString& text, int maximum, bool keepEnd) -> std::optional<QString> {
        // The reference to compare with: it finds each character boundary of the trimmed text and
        // cuts at the right one, without any shortcut.
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return std::nullopt;
        // Starts with 0 so that n characters give n + 1 boundaries, which is why the count below
        // takes one off.
        std::vector<qsizetype> boundaries { 0 };
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
        // The finder returns -1 once it has passed the end of the text.
        for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
            boundaries.push_back(at);
        const qsizetype count = static_cast<qsizetype>(boundaries.size()) - 1;
        // A short text is returned whole. This also keeps count - maximum from going below zero in
        // the index that follows.
        if (count <= maximum)
            return trimmed;
        // With 3 characters and a maximum of 2, keeping the end starts at boundary 1 and keeping
        // the start stops at boundary 2.
        return keepEnd ? trimmed.mid(boundaries[static_cast<std::size_t>(count - maximum)])
                       : trimmed.left(boundaries[static_cast<std::size_t>(maximum)]);
    };
    // One character to the reader, but four emoji held together by three joiners, which makes 11
    // UTF-16 units.
    const QString family = QStringLiteral("👨‍👩‍👧‍👦");
    // In the first text a single half of a flag stands before the run and shifts the pairing of
    // all that follow it until the line break. A cut that starts pairing in the middle of the run
    // would therefore fall in the wrong place.
    const QString texts[] = {
        QStringLiteral("\U0001F1F7") + flags + flags + QStringLiteral("\n") + flags + QStringLiteral("\U0001F1F7"),
        family + family + QStringLiteral("x\n") + family + QStringLiteral("\n\n") + family + family,
        QStringLiteral("e\u0301e\u0301\u0302\ne\u0301 a\u0300\u0300\u0300b"),
        QStringLiteral("ab😀😀😀\n😀c😀"),
        QStringLiteral("a\r\nb\r\n\r\nc\rd"),
        QStringLiteral("one\ntwo\nthree\n") + QString(40, QLatin1Char('z')) + QStringLiteral("\nend"),
    };
    for (const QString& text : texts) {
        // Limits from 1 to 12 move the cut through each kind of character. They also go past the
        // length of some texts: the one with CR LF has 8 characters, so from 8 on it must come
        // back whole.
        for (int maximum = 1; maximum <= 12; ++maximum) {
            for (const bool keepEnd : { false, true }) {
                SCOPED_TRACE(
                    testing::Message() << text.toStdString() << " maximum " << maximum << " keepEnd " << keepEnd);
                EXPECT_EQ(Capture::limitedText(text, maximum, keepEnd), wholeTextCut(text, maximum, keepEnd));
            }
        }
    }
}

// The location and length decide where the text is split, and each part is then trimmed and
// limited; a part with nothing left is absent, not empty.
TEST(ContextCapture, SplitAroundSelection)
{
    struct Case {
        const char* name;
        QString value;
        std::optional<QString> selected;
        qsizetype location, length;
        std::optional<std::string> before, selectedText, after;
    };
    // 9990 letters and 10 digits make 10000 characters, and the digits mark the end nearest the
    // cursor.
    const QString big = QString(9990, QLatin1Char('a')) + QStringLiteral("0123456789");
    // Some rows need a word. "TWO" wins over the "two" found in its range, yet the range still
    // sets the split. Location 99 is taken as the end of "short". From the 10000 characters the
    // last 800 before the cursor are kept: 790 letters and the 10 digits.
    const Case cases[] = {
        { "cursor after the first word", QStringLiteral("hello world"), {}, 5, 0, s("hello"), {}, s("world") },
        { "selected text differs from its range", QStringLiteral("one two three"), QStringLiteral("TWO"), 4, 3,
            s("one"), s("TWO"), s("three") },
        { "a location past the end", QStringLiteral("short"), {}, 99, 4, s("short"), {}, {} },
        { "10000 characters, cursor at the end", big, {}, big.size(), 0,
            (QString(790, QLatin1Char('a')) + QStringLiteral("0123456789")).toStdString(), {}, {} },
        { "only blanks", QStringLiteral("  \n  "), {}, 2, 0, {}, {}, {} },
        { "empty value, selected text", QString(), QStringLiteral(" sel "), 0, 0, {}, s("sel"), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto context = Capture::splitAroundSelection(c.value, c.selected, c.location, c.length);
        EXPECT_EQ(context.beforeText, c.before);
        EXPECT_EQ(context.selectedText, c.selectedText);
        EXPECT_EQ(context.afterText, c.after);
    }
}

// The category comes from identifier and name together, and either one may be missing.
TEST(ContextCapture, CategoryRows)
{
    struct Case {
        std::optional<QString> id, name;
        const char* category;
    };
    // The rows where the two could disagree matter most: a mail identifier beats a name that
    // contains "Slack", and "Firefox Notes" counts as writing although "Firefox" with its own
    // identifier is a browser. The name "x" gives social in either case, and with no identifier or
    // name the result is "other".
    const Case cases[] = {
        { {}, QStringLiteral("x"), "social" },
        { {}, QStringLiteral("X"), "social" },
        { QStringLiteral("com.apple.mail"), QStringLiteral("Slack Notes"), "email" },
        { QStringLiteral("org.telegram.desktop"), QStringLiteral("Telegram"), "chat" },
        { {}, QStringLiteral("Firefox Notes"), "writing" },
        { QStringLiteral("org.gnome.Terminal"), {}, "engineering" },
        { QStringLiteral("firefox"), QStringLiteral("Firefox"), "browser" },
        { QStringLiteral("org.example.unknown"), QStringLiteral("Unknown"), "other" },
        { {}, {}, "other" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        EXPECT_EQ(Capture::appCategory(c.id, c.name), QString::fromLatin1(c.category));
    }
}

// Runs one capture object through a series of situations. The reader's field and the trusted flag
// carry over from step to step, so the order of the steps matters.
TEST(ContextCapture, WhatTheCaptureKeepsAndLeavesOut)
{
    FakeReader reader;
    bool trusted = true;
    // The flag is captured by reference and asked again for each capture, so switching it off
    // later affects the same object.
    Capture capture(reader, [&] { return trusted; });
    auto run = [&](std::optional<TargetApplication> target, bool wanted) {
        return test::awaitTask(capture.captureCleanupContext(std::move(target), wanted));
    };

    // No front application, no text wanted: nothing.
    EXPECT_EQ(run(std::nullopt, false).has_value(), false);

    // No front application: any focused field counts.
    reader.focused = field(5, QStringLiteral("Dear "), QString(), QStringLiteral(" Bob"));
    auto context = run(std::nullopt, true);
    ASSERT_TRUE(context);
    EXPECT_FALSE(context->app);
    ASSERT_TRUE(context->textbox);
    EXPECT_EQ(context->textbox->beforeText, s("Dear"));
    EXPECT_EQ(context->textbox->afterText, s("Bob"));
    // The reader was asked, and without a process to limit it to; both levels are needed to tell
    // this from not being asked.
    ASSERT_TRUE(reader.askedFor.has_value());
    EXPECT_FALSE(reader.askedFor->has_value());

    // The focus is in another process: the application part alone.
    context = run(app(9, QStringLiteral("Thunderbird"), QStringLiteral("org.mozilla.Thunderbird")), true);
    // The reader still holds the field of process 5 while the target is process 9, so the text is
    // left out but the application stays.
    ASSERT_TRUE(context && context->app);
    EXPECT_FALSE(context->textbox);
    EXPECT_EQ(context->app->category, s("other"));
    EXPECT_EQ(context->app->name, s("Thunderbird"));

    // Same process: both parts.
    context = run(app(5, QStringLiteral("Mail"), QStringLiteral("com.apple.mail")), true);
    ASSERT_TRUE(context && context->textbox);
    EXPECT_EQ(context->app->category, s("email"));

    // A password field is never read; blanks give nothing.
    reader.focused->isPassword = true;
    // The context itself is still there because an application was given; only its text part is
    // missing.
    EXPECT_FALSE(run(app(5, QStringLiteral("a"), QStringLiteral("b")), true)->textbox);
    reader.focused = field(5, QStringLiteral("  "), QString(), QStringLiteral("\n"));
    EXPECT_FALSE(run(app(5, QStringLiteral("a"), QStringLiteral("b")), true)->textbox);

    // No caret or selection: the end of the text before the cursor.
    reader.focused = field(5, QStringLiteral("the tail "), QString(), QString());
    // Without a selection start there is no position to split at, so only the text handed over as
    // coming before is used.
    reader.focused->selectionStart.reset();
    EXPECT_EQ(run(std::nullopt, true)->textbox->beforeText, s("the tail"));

    // Not trusted: no text, whatever is wanted.
    trusted = false;
    EXPECT_FALSE(run(std::nullopt, true).has_value());

    // Names and identifiers are bounded.
    const auto bounded
        = Capture::captureAppContext(app(1, QString(300, QLatin1Char('n')), QString(300, QLatin1Char('i'))));
    // Both inputs are 300 characters long. The letters are plain ASCII, so the byte sizes checked
    // here equal the character limits of 120 and 200.
    EXPECT_EQ(bounded.name->size(), 120u);
    EXPECT_EQ(bounded.bundleID->size(), 200u);
}

TEST(DictationTexts, LanguagePickStateLabelsAndProviderErrors)
{
    // Setting a source returns the one that was there before. It is kept because the source is
    // global and would otherwise leak into later tests.
    const auto system
        = SupportedLanguage::setPreferredLanguagesSource([] { return QStringList { QStringLiteral("ru-RU") }; });
    // Takes up the follow-system choice anew on each call and holds it only for that call, so each
    // check sees the language source set just before it.
    const auto followingSystem = [] {
        const InterfaceLanguage following(SupportedLanguage::followSystem);
        return dictationStateLabel(DictationEngine::State::listening);
    };
    EXPECT_EQ(followingSystem(), QStringLiteral("Слушаем..."));
    // The language part decides and not the region: "en-RU" gives English labels although the
    // region is Russia.
    SupportedLanguage::setPreferredLanguagesSource([] { return QStringList { QStringLiteral("en-RU") }; });
    EXPECT_EQ(followingSystem(), QStringLiteral("Listening..."));
    // With no preferred language to go by, the labels fall back to English.
    SupportedLanguage::setPreferredLanguagesSource([] { return QStringList {}; });
    EXPECT_EQ(followingSystem(), QStringLiteral("Listening..."));
    // Put back before the remaining checks, which do not depend on the system's languages.
    SupportedLanguage::setPreferredLanguagesSource(system);

    EXPECT_EQ(dictationStateLabel(DictationEngine::State::listening), QStringLiteral("Listening..."));
    // The provider's own text is passed on when there is one; with an empty text, as in the
    // Russian case below, a general sentence takes its place.
    EXPECT_EQ(providerErrorMessage(ProviderError::transcriberInternal(QStringLiteral("boom: 42"))),
        QStringLiteral("Transcription error: boom: 42"));
    EXPECT_EQ(providerErrorMessage(ProviderError::unsupportedModel(QStringLiteral("nova-9"))),
        QStringLiteral("Dictation model nova-9 is not supported."));
    EXPECT_EQ(providerErrorMessage(ProviderError::of(ProviderError::Kind::commitThrottled)),
        QStringLiteral("Live transcription was interrupted. Try again."));
    {
        // Russian applies only inside this block, so the choice ends with it.
        const InterfaceLanguage russian(SupportedLanguage::russian);
        EXPECT_EQ(dictationStateLabel(DictationEngine::State::inserting), QStringLiteral("Вставляем..."));
        EXPECT_EQ(providerErrorMessage(ProviderError::transcriberInternal(QString())),
            QStringLiteral("Сервис распознавания речи вернул ошибку. Попробуй ещё раз."));
    }
}
