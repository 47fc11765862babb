/*
 * Drives the dictation dictionary and history pages as shown widgets over stores that write to
 * files in the test's data folder. Widgets are found by object name, driven by clicks, key presses
 * or setText, and the outcome is read from the labels and from the store, so a test sees both ends
 * of a change. The fixtures own what the pages borrow: settings, language, and for the history
 * page also the clipboard, the answer to the confirmation, a virtual clock and the notion of
 * today. A page must be shown before its visibility checks mean anything, and freshly added rows
 * count as visible only after the event loop has turned once.
 */
#include "Core/ClipboardWriter.h"
#include "Dictation/DictationDictionaryStore.h"
#include "Dictation/DictationDictionaryView.h"
#include "Dictation/DictationHistoryPresenter.h"
#include "Dictation/DictationHistoryStore.h"
#include "Dictation/DictationHistoryView.h"
#include "DictationTestSupport.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "UI/ContentUnavailableViewCompat.h"
#include "support/AwaitTask.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gmock/gmock.h>

namespace vell::test {
namespace {

// Keeps each copied text in order, so a test can check both what was copied and how often.
class KeptClipboard final : public ClipboardWriter {
public:
    void setText(const QString& text) override { texts << text; }
    QStringList texts;
};

// Answers the clear-history question in place of a dialog. The body awaits nothing, so the answer
// is ready as soon as the page asks.
class AnsweringPresenter final : public DictationHistoryPresenter {
public:
    QCoro::Task<bool> confirmClearHistory(int count) override
    {
        // The count is noted before the answer is given, so a declined question is recorded as
        // well.
        asked << count;
        co_return answer;
    }
    // Consent is the default; a test that wants a refusal sets this before clicking.
    bool answer = true;
    QList<int> asked;
};

// Finds the first descendant with this object name, hidden ones included, so callers can also
// check that something is not visible. A miss is recorded with EXPECT because ASSERT cannot be
// used in a function that returns a value; the null pointer is still returned, so a caller that
// dereferences it stops the run right after the message.
template <class T> T* child(QWidget& root, const char* name)
{
    auto* found = root.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Collects the named widgets in the order findChildren gives them and leaves out those that are
// hidden. The tests compare that order with the order of rows and headers on the page.
template <class T> QList<T*> visibleChildren(QWidget& root, const char* name)
{
    // Widgets added to a shown layout are shown at the next turn of the loop.
    QCoreApplication::processEvents();
    QList<T*> out;
    for (T* widget : root.findChildren<T*>(QString::fromLatin1(name))) {
        // isVisibleTo asks whether the widget would be seen with the root shown, so a widget
        // inside a hidden container is left out even if it was not hidden itself.
        if (widget->isVisibleTo(&root))
            out << widget;
    }
    return out;
}

// Adds a private settings file and a language manager to the store fixture, so switching the
// language in a test does not touch the user's own settings.
class DictationPageTest : public DictationStoreTest {
protected:
    // The order of these three members matters: defaults needs the directory's path, and language
    // reads defaults while it is being built. Destruction runs the other way, so the directory
    // goes last.
    QTemporaryDir settingsDir;
    Defaults defaults { settingsDir.filePath(QStringLiteral("s.ini")), { QStringLiteral("velldesk") } };
    LanguageManager language { defaults, QStringLiteral("global") };

    // Pages hold the same manager, so a call while a page is open is expected to relabel it at
    // once; several tests rely on that.
    void setLanguage(SupportedLanguage choice) { language.setLanguage(choice, defaults); }
};

// The words of the rows now on show, from top to bottom, so a comparison with a list checks the
// filter and the sort order together.
QStringList rowWords(DictationDictionaryView& page)
{
    QStringList words;
    for (QLabel* label : visibleChildren<QLabel>(page, "dictionary-row-word"))
        words << label->text();
    return words;
}

// Follows the entry form from an empty dictionary through a blank word, a valid word and a
// duplicate.
TEST_F(DictationPageTest, DictionaryPageAddsTrimmedWordsAndClearsItsFields)
{
    setLanguage(SupportedLanguage::english);
    DictationDictionaryStore store(writer, folder);
    DictationDictionaryView page(store, language, defaults);
    page.show();
    auto* word = child<QLineEdit>(page, "dictionary-word-field");
    auto* replacement = child<QLineEdit>(page, "dictionary-replacement-field");
    auto* add = child<QPushButton>(page, "dictionary-add-button");

    EXPECT_TRUE(child<ContentUnavailableViewCompat>(page, "dictionary-empty-state")->isVisible());
    EXPECT_EQ(child<ContentUnavailableViewCompat>(page, "dictionary-empty-state")->title(), "No Words Yet");
    EXPECT_FALSE(child<QWidget>(page, "dictionary-search-row")->isVisible());

    // Three blanks trim to nothing, so the button stays disabled. Return is tried in both fields
    // because the keyboard path does not pass through the button and needs its own guard.
    word->setText(QStringLiteral("   "));
    EXPECT_FALSE(add->isEnabled());
    QTest::keyClick(word, Qt::Key_Return);
    QTest::keyClick(replacement, Qt::Key_Return);
    EXPECT_TRUE(store.words().empty());

    word->setText(QStringLiteral("  Kubernetes "));
    replacement->setText(QStringLiteral("   "));
    EXPECT_TRUE(add->isEnabled());
    // A simulated mouse press reaches the button as a user's would, so this also depends on the
    // button having become enabled.
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(store.words().size(), 1u);
    EXPECT_EQ(store.words()[0].word, "Kubernetes");
    // A replacement of blanks only is stored as no replacement at all, not as an empty string,
    // which would otherwise mean replacing the word with nothing.
    EXPECT_FALSE(store.words()[0].replacement);
    EXPECT_TRUE(word->text().isEmpty() && replacement->text().isEmpty());

    // Differs from the stored "Kubernetes" in case alone, and Return is pressed in the second
    // field this time, so that route to adding is covered too.
    word->setText(QStringLiteral("KUBERNETES"));
    replacement->setText(QStringLiteral("k8s"));
    QTest::keyClick(replacement, Qt::Key_Return);
    EXPECT_EQ(store.words().size(), 1u) << "a case-only duplicate changes nothing";
    EXPECT_TRUE(word->text().isEmpty() && replacement->text().isEmpty()) << "but the fields are cleared";
    // The search row, hidden while the dictionary was empty, appears once there is a word to look
    // for.
    EXPECT_TRUE(child<QWidget>(page, "dictionary-search-row")->isVisible());
}

// Checks how a row tells a plain word from a replacement, then how the search filters the rows and
// how the page returns to its empty state.
TEST_F(DictationPageTest, DictionaryRowsShowTheirBadgeAndTheSearchMatchesWordsAndReplacements)
{
    setLanguage(SupportedLanguage::english);
    DictationDictionaryStore store(writer, folder);
    // The four entries cover the badge's cases: a replacement equal to the word counts as a plain
    // word, one that differs only in case is a real replacement, then a different text, then none.
    store.addWord(QStringLiteral("same"), QStringLiteral("same"));
    store.addWord(QStringLiteral("case"), QStringLiteral("CASE"));
    store.addWord(QStringLiteral("gpt"), QStringLiteral("ChatGPT"));
    store.addWord(QStringLiteral("plain"), std::nullopt);
    DictationDictionaryView page(store, language, defaults);
    page.show();

    // Keyed by word, so the comparison below does not depend on the order of the rows.
    std::map<QString, bool> replacementBadge;
    for (QWidget* row : visibleChildren<QWidget>(page, "dictionary-row")) {
        const QString word = row->findChild<QLabel*>(QStringLiteral("dictionary-row-word"))->text();
        replacementBadge[word]
            = row->findChild<QLabel*>(QStringLiteral("dictionary-badge"))->property("replacement").toBool();
        // The badge and the replacement label must agree: a row marked as a replacement has the
        // label, and a plain row does not even create it.
        EXPECT_EQ(
            row->findChild<QLabel*>(QStringLiteral("dictionary-row-replacement")) != nullptr, replacementBadge[word]);
    }
    EXPECT_EQ(replacementBadge,
        (std::map<QString, bool> { { "case", true }, { "gpt", true }, { "plain", false }, { "same", false } }));

    auto* search = child<QLineEdit>(page, "dictionary-search-field");
    // None of the four words contains "chat"; only the replacement "ChatGPT" does, so the match
    // proves that replacements are searched.
    search->setText(QStringLiteral("CHAT"));
    EXPECT_EQ(rowWords(page), QStringList { "gpt" }) << "found in the replacement, in any case";
    search->setText(QStringLiteral("zzz"));
    EXPECT_TRUE(rowWords(page).isEmpty());
    // With words in the store but no match, the same empty-state widget carries a different title
    // from that of an empty dictionary.
    EXPECT_EQ(child<ContentUnavailableViewCompat>(page, "dictionary-empty-state")->title(), "No Results");
    search->clear();
    // The words were added as same, case, gpt, plain, so this also shows that the rows are sorted
    // by word.
    EXPECT_EQ(rowWords(page), (QStringList { "case", "gpt", "plain", "same" }));

    // The button is looked up again on each turn, because the click before it removed a row and
    // its button. Four turns for four words leave the store empty.
    for (int i = 0; i < 4; ++i)
        child<QToolButton>(page, "dictionary-row-remove")->click();
    EXPECT_TRUE(store.words().empty());
    EXPECT_EQ(child<ContentUnavailableViewCompat>(page, "dictionary-empty-state")->title(), "No Words Yet");
    EXPECT_FALSE(child<QWidget>(page, "dictionary-search-row")->isVisible());
}

// Steps over the limit in both directions with the page open: 29 entries show nothing, the 30th
// shows the warning, and deleting one hides it again.
TEST_F(DictationPageTest, TheLongListWarningStartsAtThirtyEntriesInBothLanguages)
{
    DictationDictionaryStore store(writer, folder);
    // Gives word0 to word28, which is 29 entries, one short of the warning.
    for (int i = 0; i < 29; ++i)
        store.addWord(QStringLiteral("word%1").arg(i), std::nullopt);
    DictationDictionaryView page(store, language, defaults);
    page.show();
    auto* warning = child<QWidget>(page, "dictionary-warning");
    EXPECT_FALSE(warning->isVisible());
    // Added to the store directly and not through the form, so the page has to follow the store's
    // changes by itself.
    store.addWord(QStringLiteral("word29"), std::nullopt);
    EXPECT_TRUE(warning->isVisible());
    setLanguage(SupportedLanguage::english);
    // The text carries the current count and is made anew for each language, so the label is read
    // again after every switch.
    EXPECT_TRUE(child<QLabel>(page, "dictionary-warning-text")->text().startsWith(QStringLiteral("30 entries — ")));
    setLanguage(SupportedLanguage::russian);
    EXPECT_TRUE(child<QLabel>(page, "dictionary-warning-text")->text().startsWith(QStringLiteral("30 записей — ")));
    EXPECT_EQ(child<QLabel>(page, "dictionary-title")->text(), QStringLiteral("Словарь"));
    store.deleteWord(store.words()[0]);
    EXPECT_FALSE(warning->isVisible());
}

// Fixes everything the history page would take from the real world. Entry times, today and the
// passing of time are each set by the test, so day groups and timed marks come out the same on any
// date.
class HistoryPageTest : public DictationPageTest {
protected:
    // Local noon on 2026-03-10, the page's today.
    QDateTime today { QDate(2026, 3, 10), QTime(12, 0) };
    // Goes through milliseconds since the epoch, so a local wall time stays on its local day in
    // whatever time zone the tests run.
    Timestamp at(const QDateTime& local) { return Timestamp(std::chrono::milliseconds(local.toMSecsSinceEpoch())); }
    // The store asks this function for the time of a new entry, which lets add() backdate entries
    // by setting nextEntryTime first.
    DictationHistoryStore store { writer, folder, [this] { return nextEntryTime; } };
    Timestamp nextEntryTime = at(today);
    KeptClipboard clipboard;
    AnsweringPresenter presenter;
    VirtualClock clock;

    // Adds one entry as if it had been dictated at the given local time. The time has to be set
    // before addEntry, since the store reads it through its time function during the call.
    void add(const QDateTime& when, const QString& raw, std::optional<QString> cleaned = std::nullopt)
    {
        nextEntryTime = at(when);
        store.addEntry(raw, cleaned, 1);
    }
    // Builds and shows a page that borrows this fixture's members. A test keeps the result in a
    // local variable, so the page is gone before the store, presenter and clock it refers to.
    std::unique_ptr<DictationHistoryView> makePage()
    {
        auto page = std::make_unique<DictationHistoryView>(
            store, language, clipboard, presenter, clock, [this] { return today; });
        page->show();
        return page;
    }
};

// An empty history still shows its figures as zeros, while the button for clearing it is hidden.
TEST_F(HistoryPageTest, EmptyHistoryShowsTheEmptyStateAndNoClearAll)
{
    setLanguage(SupportedLanguage::russian);
    auto page = makePage();
    EXPECT_EQ(child<QLabel>(*page, "history-count")->text(), QStringLiteral("Диктовок: 0"));
    EXPECT_EQ(child<ContentUnavailableViewCompat>(*page, "history-empty-state")->title(),
        QStringLiteral("Пока нет диктовок"));
    for (const char* stat : { "history-stat-total-words", "history-stat-wpm", "history-stat-day-streak" })
        EXPECT_EQ(child<QLabel>(*page, stat)->text(), QStringLiteral("0"));
    EXPECT_FALSE(child<QPushButton>(*page, "history-clear-all")->isVisible());
    // Switches with the page open, so the count is relabelled in place; zero takes the plural form
    // in English.
    setLanguage(SupportedLanguage::english);
    EXPECT_EQ(child<QLabel>(*page, "history-count")->text(), QStringLiteral("0 dictations"));
}

// Days are calendar days in local time, not spans of 24 hours: 23:59 on the 9th and 00:01 on the
// 10th are two minutes apart and still land in different groups.
TEST_F(HistoryPageTest, DaysAreGroupedAcrossMidnightNewestFirst)
{
    setLanguage(SupportedLanguage::english);
    // Entries are added oldest first, so the newest-first order checked below has to come from the
    // page or the store and not from the order in this test.
    add(QDateTime(QDate(2026, 3, 8), QTime(9, 0)), QStringLiteral("two days ago"));
    add(QDateTime(QDate(2026, 3, 9), QTime(23, 59)), QStringLiteral("late yesterday"));
    add(QDateTime(QDate(2026, 3, 10), QTime(0, 1)), QStringLiteral("just after midnight"));
    add(QDateTime(QDate(2026, 3, 10), QTime(8, 0)), QStringLiteral("this morning"));
    auto page = makePage();
    const auto groups = page->groups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].label, QStringLiteral("Today"));
    ASSERT_EQ(groups[0].entries.size(), 2u);
    EXPECT_EQ(groups[0].entries[0].rawText, "this morning");
    EXPECT_EQ(groups[1].label, QStringLiteral("Yesterday"));
    EXPECT_EQ(groups[2].label, QStringLiteral("March 8, 2026"));
    // The headers on screen are checked as well as groups(), since the groups could be right while
    // the widgets built from them are not.
    QStringList headers;
    for (QLabel* label : visibleChildren<QLabel>(*page, "history-section-header"))
        headers << label->text();
    EXPECT_EQ(headers, (QStringList { "Today", "Yesterday", "March 8, 2026" }));
    EXPECT_EQ(child<QLabel>(*page, "history-count")->text(), QStringLiteral("4 dictations"));
    // The 8th, 9th and 10th form three days in a row; the two entries on the 10th count as one
    // day.
    EXPECT_EQ(child<QLabel>(*page, "history-stat-day-streak")->text(), QStringLiteral("3"));
}

TEST_F(HistoryPageTest, SearchLooksAtTheShownTextOnlyWhileTheFiguresDescribeTheWholeHistory)
{
    setLanguage(SupportedLanguage::english);
    // Here "secret" is only in the raw text, while the row shows "Cleaned version", so a hit on it
    // would mean that hidden text is searched.
    add(today.addSecs(-60), QStringLiteral("raw secret words"), QStringLiteral("Cleaned version"));
    add(today, QStringLiteral("Hello there"));
    auto page = makePage();
    auto* search = child<QLineEdit>(*page, "history-search-field");
    search->setText(QStringLiteral("secret"));
    EXPECT_TRUE(page->filteredEntries().empty()) << "the raw text of a cleaned entry is not searched";
    EXPECT_EQ(child<ContentUnavailableViewCompat>(*page, "history-empty-state")->title(), QStringLiteral("No Results"));
    // With no match at all, the count still says two and the clear button stays, because both
    // describe the whole history and not the search result.
    EXPECT_EQ(child<QLabel>(*page, "history-count")->text(), QStringLiteral("2 dictations"));
    EXPECT_TRUE(child<QPushButton>(*page, "history-clear-all")->isVisible());
    search->setText(QStringLiteral("HELLO"));
    ASSERT_EQ(page->filteredEntries().size(), 1u);
    // Both shown texts, "Cleaned version" and "Hello there", contain a space, so both entries
    // match.
    search->setText(QStringLiteral(" "));
    EXPECT_EQ(page->filteredEntries().size(), 2u) << "a blank is a real search";
    search->setText(QStringLiteral("cleaned"));
    ASSERT_EQ(visibleChildren<QLabel>(*page, "history-row-text").size(), 1);
    EXPECT_EQ(visibleChildren<QLabel>(*page, "history-row-text")[0]->text(), QStringLiteral("Cleaned version"));
}

// Compares pages over readable files with pages over damaged ones. A damaged file must be reported
// with the place where it was kept, as an empty page alone would look like lost data.
TEST_F(DictationPageTest, AFileThatCouldNotBeReadIsNamedOnItsPageNotShownAsEmpty)
{
    setLanguage(SupportedLanguage::english);
    {
        // Files that read well: no notice.
        DictationHistoryStore history(writer, folder);
        DictationDictionaryStore dictionary(writer, folder);
        KeptClipboard clipboard;
        AnsweringPresenter presenter;
        VirtualClock clock;
        DictationHistoryView historyPage(history, language, clipboard, presenter, clock);
        DictationDictionaryView dictionaryPage(dictionary, language, defaults);
        historyPage.show();
        dictionaryPage.show();
        EXPECT_FALSE(child<QLabel>(historyPage, "history-unreadable-notice")->isVisible());
        EXPECT_FALSE(child<QLabel>(dictionaryPage, "dictionary-unreadable-notice")->isVisible());
    }
    // One file is a JSON array cut off in the middle and the other is no JSON at all. They are
    // written only after the first stores have gone out of scope, so new stores have to read them
    // from disk.
    writeFile(DictationHistoryStore::kFileName, "[{\"id\":");
    writeFile(DictationDictionaryStore::kFileName, "not json");
    DictationHistoryStore history(writer, folder);
    DictationDictionaryStore dictionary(writer, folder);
    // These are assertions because both optionals are dereferenced below.
    ASSERT_TRUE(history.unreadableFile());
    ASSERT_TRUE(dictionary.unreadableFile());
    EXPECT_TRUE(QFileInfo(*history.unreadableFile())
                    .fileName()
                    .startsWith(QStringLiteral("dictation_history.json.unreadable-")));
    // The reported path must lead to a file that exists, or the notice would send the user to
    // nothing.
    EXPECT_TRUE(QFileInfo::exists(*dictionary.unreadableFile()));

    KeptClipboard clipboard;
    AnsweringPresenter presenter;
    VirtualClock clock;
    DictationHistoryView historyPage(history, language, clipboard, presenter, clock);
    DictationDictionaryView dictionaryPage(dictionary, language, defaults);
    historyPage.show();
    dictionaryPage.show();
    // Both labels are kept across the language switch and the new entry, so the later checks look
    // at the same widgets and not at a rebuilt page.
    auto* historyNotice = child<QLabel>(historyPage, "history-unreadable-notice");
    auto* dictionaryNotice = child<QLabel>(dictionaryPage, "dictionary-unreadable-notice");
    EXPECT_TRUE(historyNotice->isVisible());
    EXPECT_EQ(historyNotice->text(),
        QStringLiteral("The dictation history file could not be read. It was kept as %1.")
            .arg(*history.unreadableFile()));
    EXPECT_TRUE(dictionaryNotice->isVisible());
    EXPECT_TRUE(dictionaryNotice->text().contains(*dictionary.unreadableFile()));
    setLanguage(SupportedLanguage::russian);
    EXPECT_TRUE(historyNotice->text().startsWith(QStringLiteral("Не удалось прочитать файл истории диктовок.")))
        << historyNotice->text().toStdString();
    // A new dictation still lands beside the kept file, and the notice stays.
    history.addEntry(QStringLiteral("after"), std::nullopt, 1);
    // Lets the page handle whatever the new entry posted to the event loop before the notice is
    // checked again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(historyNotice->isVisible());
}

// Below 1000 the number is shown as it is; from 1000 on it is given in thousands with one decimal,
// so 12345 becomes 12.345 and is shown as 12.3K.
TEST(HistoryPageFormat, TotalWords)
{
    EXPECT_EQ(DictationHistoryView::formatTotalWords(999), QStringLiteral("999"));
    EXPECT_EQ(DictationHistoryView::formatTotalWords(1000), QStringLiteral("1.0K"));
    EXPECT_EQ(DictationHistoryView::formatTotalWords(12345), QStringLiteral("12.3K"));
}

// The mark is timed from the first press. A second press at 1000 ms copies again but does not
// extend it: at 1499 ms the mark is still there, and at 1500 ms it is gone.
TEST_F(HistoryPageTest, CopyMarksTheRowForOneAndAHalfSecondsFromTheFirstPress)
{
    setLanguage(SupportedLanguage::english);
    add(today, QStringLiteral("raw"), QStringLiteral("cleaned"));
    auto page = makePage();
    EXPECT_EQ(child<QLabel>(*page, "history-count")->text(), QStringLiteral("1 dictation"));
    auto* copy = child<QPushButton>(*page, "history-row-copy");
    copy->click();
    // The row copies the text it shows, which is the cleaned one when there is one.
    EXPECT_EQ(clipboard.texts, QStringList { "cleaned" });
    EXPECT_TRUE(copy->property("copied").toBool());
    clock.advance(std::chrono::milliseconds(1000));
    copy->click();
    EXPECT_EQ(clipboard.texts.size(), 2);
    clock.advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(copy->property("copied").toBool());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(copy->property("copied").toBool()) << "1.5 s after the first press";
}

// Deleting one row needs no question, while clearing everything does. Clearing also ignores the
// search, so the user loses more than the rows on screen.
TEST_F(HistoryPageTest, DeleteIsImmediateAndClearAllAsksFirst)
{
    setLanguage(SupportedLanguage::english);
    add(today.addSecs(-10), QStringLiteral("one"));
    add(today.addSecs(-5), QStringLiteral("two"));
    add(today, QStringLiteral("three"));
    auto page = makePage();
    child<QPushButton>(*page, "history-row-delete")->click();
    EXPECT_EQ(store.entries().size(), 2u);
    EXPECT_EQ(visibleChildren<QWidget>(*page, "history-row").size(), 2);

    presenter.answer = false;
    child<QPushButton>(*page, "history-clear-all")->click();
    // One of the three entries is already deleted, so the question must name the two that are
    // left.
    EXPECT_EQ(presenter.asked, QList<int> { 2 });
    EXPECT_EQ(store.entries().size(), 2u) << "declined: nothing is deleted";

    presenter.answer = true;
    // The search hides both rows, so if clearing were tied to the matches, nothing would be
    // deleted.
    child<QLineEdit>(*page, "history-search-field")->setText(QStringLiteral("nothing matches"));
    child<QPushButton>(*page, "history-clear-all")->click();
    // Clearing may finish in a later turn of the event loop, so the test waits for it; the next
    // line does the actual check if the wait runs out.
    FakeService::waitUntil([&] { return store.entries().empty(); }, 1000);
    EXPECT_TRUE(store.entries().empty()) << "the whole history, not only the matches";
    // fileBytes flushes the writer first, so this sees the saved state: an empty JSON array, not a
    // missing file.
    EXPECT_EQ(fileBytes(DictationHistoryStore::kFileName), "[]");
    EXPECT_FALSE(child<QPushButton>(*page, "history-clear-all")->isVisible());
}

// A long history must not build a widget for each entry when the page opens; of 250 entries only
// the first batch gets rows.
TEST_F(HistoryPageTest, RowsOfALongHistoryAreBuiltInBatches)
{
    for (int i = 0; i < 250; ++i)
        add(today.addSecs(-i), QStringLiteral("entry %1").arg(i));
    auto page = makePage();
    // Counts with findChildren and not with visibleChildren, which would turn the event loop first
    // and skip hidden rows.
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("history-row")).size(), DictationHistoryView::kRowBatch);
}

} // namespace
} // namespace vell::test
