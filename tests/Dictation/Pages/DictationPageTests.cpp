/*
 * Tests the dictionary and history pages as shown widgets on top of real stores that write to a
 * test folder. A test fills a store, opens a page, acts on it through its fields, keys and mouse
 * clicks, and then compares the store, the row model and the labels. Child widgets are found by
 * object name, while list rows are read through model roles, because the rows are not widgets. The
 * fixtures hold what the pages depend on: the language, and for the history page also a fixed
 * today, a virtual clock, a recording clipboard and a presenter with a preset answer.
 */
#include "Core/ClipboardWriter.h"
#include "Dictation/DictationTestSupport.h"
#include "Dictation/Pages/DictationDictionaryView.h"
#include "Dictation/Pages/DictationHistoryList.h"
#include "Dictation/Pages/DictationHistoryPresenter.h"
#include "Dictation/Pages/DictationHistoryRowsModel.h"
#include "Dictation/Pages/DictationHistoryView.h"
#include "Dictation/Pages/DictionaryWordsList.h"
#include "Dictation/Pages/DictionaryWordsModel.h"
#include "Dictation/Stores/DictationDictionaryStore.h"
#include "Dictation/Stores/DictationHistoryStore.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "UI/EmptyStateView.h"
#include "support/AwaitTask.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gmock/gmock.h>

namespace vell::test {
namespace {

// Keeps every text it is given in order, so a test can check both what was copied and how often.
class KeptClipboard final : public ClipboardWriter {
public:
    void setText(const QString& text) override { texts << text; }
    QStringList texts;
};

// Answers the clear-history question without a dialog: the coroutine finishes at once with the
// preset answer, and asked keeps the count the page passed, which shows both that it asked and how
// many entries it named.
class AnsweringPresenter final : public DictationHistoryPresenter {
public:
    QCoro::Task<bool> confirmClearHistory(int count) override
    {
        asked << count;
        co_return answer;
    }
    bool answer = true;
    QList<int> asked;
};

template <class T> T* child(QWidget& root, const char* name)
{
    // The check below is an EXPECT because GoogleTest's fatal assertions work only in functions
    // that return void; a missing child is reported by name and comes back as null.
    auto* found = root.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

template <class T> QList<T*> visibleChildren(QWidget& root, const char* name)
{
    // Widgets added to a shown layout are shown at the next turn of the loop.
    QCoreApplication::processEvents();
    QList<T*> out;
    for (T* widget : root.findChildren<T*>(QString::fromLatin1(name))) {
        if (widget->isVisibleTo(&root))
            out << widget;
    }
    return out;
}

// Adds an application language to the store fixture. Settings live in a temporary directory of
// their own, apart from the folder of the stores, and the language manager is installed before a
// test body builds its page. Changing the language while a page is open must reword that page in
// place, which several tests rely on.
class DictationPageTest : public DictationStoreTest {
protected:
    QTemporaryDir settingsDir;
    Defaults defaults { settingsDir.filePath(QStringLiteral("s.ini")), { QStringLiteral("velldesk") } };
    LanguageManager language { defaults, QStringLiteral("global") };

    DictationPageTest() { language.installInApplication(); }

    void setLanguage(SupportedLanguage choice) { language.setLanguage(choice, defaults); }
};

// Gives the words a user would see. A hidden list counts as no rows whatever its model holds,
// since the page shows its empty state instead of the list.
QStringList rowWords(DictationDictionaryView& page)
{
    QStringList words;
    if (!page.list()->isVisible())
        return words;
    for (int row = 0; row < page.wordsModel()->rowCount(); ++row)
        words << page.wordsModel()->index(row).data().toString();
    return words;
}

TEST_F(DictationPageTest, DictionaryPageAddsTrimmedWordsAndClearsItsFields)
{
    setLanguage(SupportedLanguage::english);
    DictationDictionaryStore store(writer, folder);
    DictationDictionaryView page(store);
    page.show();
    auto* word = child<QLineEdit>(page, "dictionary-word-field");
    auto* replacement = child<QLineEdit>(page, "dictionary-replacement-field");
    auto* add = child<QPushButton>(page, "dictionary-add-button");

    EXPECT_TRUE(child<EmptyStateView>(page, "dictionary-empty-state")->isVisible());
    EXPECT_EQ(child<EmptyStateView>(page, "dictionary-empty-state")->title(), "No Words Yet");
    EXPECT_FALSE(child<QWidget>(page, "dictionary-search-row")->isVisible());

    // A word of blanks counts as no word: the button stays off, and Return in either field must
    // not get round that by adding an entry.
    word->setText(QStringLiteral("   "));
    EXPECT_FALSE(add->isEnabled());
    QTest::keyClick(word, Qt::Key_Return);
    QTest::keyClick(replacement, Qt::Key_Return);
    EXPECT_TRUE(store.words().empty());

    word->setText(QStringLiteral("  Kubernetes "));
    // A blank replacement is stored as no replacement at all, not as an empty string, which would
    // otherwise make the entry a replacement.
    replacement->setText(QStringLiteral("   "));
    EXPECT_TRUE(add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(store.words().size(), 1u);
    EXPECT_EQ(store.words()[0].word, "Kubernetes");
    EXPECT_FALSE(store.words()[0].replacement);
    EXPECT_TRUE(word->text().isEmpty() && replacement->text().isEmpty());

    word->setText(QStringLiteral("KUBERNETES"));
    // The duplicate brings a replacement on purpose: it must neither add a second entry nor be
    // taken as an edit of the first.
    replacement->setText(QStringLiteral("k8s"));
    QTest::keyClick(replacement, Qt::Key_Return);
    EXPECT_EQ(store.words().size(), 1u) << "a case-only duplicate changes nothing";
    EXPECT_TRUE(word->text().isEmpty() && replacement->text().isEmpty()) << "but the fields are cleared";
    EXPECT_TRUE(child<QWidget>(page, "dictionary-search-row")->isVisible());
}

TEST_F(DictationPageTest, DictionaryRowsShowTheirBadgeAndTheSearchMatchesWordsAndReplacements)
{
    setLanguage(SupportedLanguage::english);
    DictationDictionaryStore store(writer, folder);
    // The four words cover the badge rule: a replacement equal to the word counts as none, one
    // that differs only in case is a real replacement, as is a different text, and a missing one
    // is not.
    store.addWord(QStringLiteral("same"), QStringLiteral("same"));
    store.addWord(QStringLiteral("case"), QStringLiteral("CASE"));
    store.addWord(QStringLiteral("gpt"), QStringLiteral("ChatGPT"));
    store.addWord(QStringLiteral("plain"), std::nullopt);
    DictationDictionaryView page(store);
    // Attached before the rows change, so that it checks the model's signals and indexes during
    // each later removal and search; in Fatal mode an inconsistency aborts the run.
    QAbstractItemModelTester tester(page.wordsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    page.show();

    // Keyed by word, so this comparison does not depend on the order of the rows; the order itself
    // is checked further down through rowWords().
    std::map<QString, bool> replacementBadge;
    const DictionaryWordsModel& words = *page.wordsModel();
    for (int row = 0; row < words.rowCount(); ++row) {
        const QModelIndex index = words.index(row);
        const QString word = index.data().toString();
        replacementBadge[word] = index.data(DictionaryWordsModel::kIsReplacementRole).toBool();
        // The replacement role must be invalid for a word without a real replacement, so "same"
        // gives no value here although it was added with one.
        EXPECT_EQ(index.data(DictionaryWordsModel::kReplacementRole).isValid(), replacementBadge[word]);
        EXPECT_EQ(index.data(DictionaryWordsModel::kBadgeRole).toString(),
            replacementBadge[word] ? QStringLiteral("REPLACE") : QStringLiteral("BIAS"));
    }
    EXPECT_EQ(replacementBadge,
        (std::map<QString, bool> { { "case", true }, { "gpt", true }, { "plain", false }, { "same", false } }));

    // A live switch of the interface language words the shown badges again.
    QSignalSpy reworded(page.wordsModel(), &QAbstractItemModel::dataChanged);
    setLanguage(SupportedLanguage::russian);
    EXPECT_FALSE(reworded.isEmpty());
    // Rows are in alphabetical order, so row 0 is "case", a replacement, and row 2 is "plain", a
    // word without one.
    EXPECT_EQ(words.index(0).data(DictionaryWordsModel::kBadgeRole).toString(), QStringLiteral("ЗАМЕНА"));
    EXPECT_EQ(words.index(2).data(DictionaryWordsModel::kBadgeRole).toString(), QStringLiteral("СЛОВО"));
    setLanguage(SupportedLanguage::english);

    auto* search = child<QLineEdit>(page, "dictionary-search-field");
    search->setText(QStringLiteral("CHAT"));
    EXPECT_EQ(rowWords(page), QStringList { "gpt" }) << "found in the replacement, in any case";
    search->setText(QStringLiteral("zzz"));
    EXPECT_TRUE(rowWords(page).isEmpty());
    EXPECT_EQ(child<EmptyStateView>(page, "dictionary-empty-state")->title(), "No Results");
    search->clear();
    EXPECT_EQ(rowWords(page), (QStringList { "case", "gpt", "plain", "same" }));

    QSignalSpy reset(page.wordsModel(), &QAbstractItemModel::modelReset);
    DictionaryWordsList& list = *page.list();
    // The remove button has an empty rectangle until the row is laid out, and clicking the centre
    // of an empty rectangle would miss it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.removeRect(1).isEmpty(); }));
    // The button is an area of the list and not a widget, so the click goes to the viewport at its
    // position. Row 1 is "gpt" in the order case, gpt, plain, same.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.removeRect(1).center());
    EXPECT_EQ(rowWords(page), (QStringList { "case", "plain", "same" }));
    EXPECT_EQ(reset.size(), 0) << "the row alone goes";
    list.setFocus();
    // The Delete key acts on the current row, so the list needs both the focus and a current
    // index; row 0 is "case".
    list.setCurrentIndex(words.index(0));
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(rowWords(page), (QStringList { "plain", "same" }));
    // Row 0 is clicked twice because "same" moves up once "plain" is gone.
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.removeRect(0).center());
    EXPECT_TRUE(store.words().empty());
    EXPECT_EQ(child<EmptyStateView>(page, "dictionary-empty-state")->title(), "No Words Yet");
    EXPECT_FALSE(child<QWidget>(page, "dictionary-search-row")->isVisible());
}

TEST_F(DictationPageTest, TheLongListWarningStartsAtThirtyEntriesInBothLanguages)
{
    DictationDictionaryStore store(writer, folder);
    // Stops one short of the limit: word0 to word28 are 29 entries, and the next one added brings
    // the warning up while the page is open.
    for (int i = 0; i < 29; ++i)
        store.addWord(QStringLiteral("word%1").arg(i), std::nullopt);
    DictationDictionaryView page(store);
    page.show();
    auto* warning = child<QWidget>(page, "dictionary-warning");
    EXPECT_FALSE(warning->isVisible());
    store.addWord(QStringLiteral("word29"), std::nullopt);
    EXPECT_TRUE(warning->isVisible());
    setLanguage(SupportedLanguage::english);
    EXPECT_TRUE(child<QLabel>(page, "dictionary-warning-text")->text().startsWith(QStringLiteral("30 entries — ")));
    setLanguage(SupportedLanguage::russian);
    EXPECT_TRUE(child<QLabel>(page, "dictionary-warning-text")->text().startsWith(QStringLiteral("30 записей — ")));
    // Russian picks the noun form by the number: 30 takes "записей" but 31 takes the singular
    // "запись", so one more entry must change the word as well as the figure.
    store.addWord(QStringLiteral("word30"), std::nullopt);
    EXPECT_TRUE(child<QLabel>(page, "dictionary-warning-text")->text().startsWith(QStringLiteral("31 запись — ")));
    store.deleteWord(store.words()[0]);
    EXPECT_EQ(child<QLabel>(page, "dictionary-title")->text(), QStringLiteral("Словарь"));
    // From 31 entries the two deletions lead to 30 and then 29, so the warning goes away at the
    // same limit at which it came.
    store.deleteWord(store.words()[0]);
    EXPECT_FALSE(warning->isVisible());
}

// Sets up a history whose dates do not depend on the real clock. The page takes its day from
// today, the store takes the time of a new entry from nextEntryTime, and the copied mark runs on
// the virtual clock, so tests move each of these by hand.
class HistoryPageTest : public DictationPageTest {
protected:
    // Local noon on 2026-03-10, the page's today.
    QDateTime today { QDate(2026, 3, 10), QTime(12, 0) };
    Timestamp at(const QDateTime& local) { return Timestamp(std::chrono::milliseconds(local.toMSecsSinceEpoch())); }
    // The store asks for the time through this function, so a value put into nextEntryTime just
    // before an entry is added becomes that entry's time.
    DictationHistoryStore store { writer, folder, [this] { return nextEntryTime; } };
    Timestamp nextEntryTime = at(today);
    KeptClipboard clipboard;
    AnsweringPresenter presenter;
    VirtualClock clock;

    void add(const QDateTime& when, const QString& raw, std::optional<QString> cleaned = std::nullopt)
    {
        // Must come before addEntry(), which takes no date of its own and reads this one through
        // the store's time function.
        nextEntryTime = at(when);
        store.addEntry(raw, cleaned, 1);
    }
    std::unique_ptr<DictationHistoryView> makePage()
    {
        // The page gets today as a function and keeps references to the fixture's parts, so it
        // must be destroyed before the fixture; tests hold it in a local variable.
        auto page = std::make_unique<DictationHistoryView>(
            store, language, clipboard, presenter, clock, [this] { return today; });
        tester = std::make_unique<QAbstractItemModelTester>(
            page->rowsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Gives the list a real size, so that its rows can be laid out and their buttons get
        // rectangles to click.
        page->resize(800, 600);
        page->show();
        return page;
    }
    // The texts of the list's day headers, or of its dictations, in order.
    static QStringList shown(DictationHistoryView& page, bool headers)
    {
        QStringList texts;
        const DictationHistoryRowsModel& rows = *page.rowsModel();
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QModelIndex index = rows.index(row);
            // Headers and dictations are rows of the same model, told apart by this role alone;
            // comparing it with the flag picks one kind and keeps the order.
            if (index.data(DictationHistoryRowsModel::kHeaderRole).toBool() == headers)
                texts << index.data().toString();
        }
        return texts;
    }
    // Clicks a button of the dictation on the list's row.
    static void click(DictationHistoryView& page, int row, DictationHistoryList::Button button)
    {
        DictationHistoryList& list = *page.list();
        // Waits for the row's layout as the rectangle is empty before that. A failure here leaves
        // only this helper, not the calling test, as GoogleTest's fatal assertions return from the
        // current function.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list.buttonRect(row, button).isEmpty(); }));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.buttonRect(row, button).center());
    }
    static bool copiedMark(DictationHistoryView& page, int row)
    {
        return page.rowsModel()->index(row).data(DictationHistoryRowsModel::kCopiedRole).toBool();
    }

    // Held by the fixture so that the model stays under check for the whole test, not just while
    // makePage() runs.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(HistoryPageTest, EmptyHistoryShowsTheEmptyStateAndNoClearAll)
{
    setLanguage(SupportedLanguage::russian);
    auto page = makePage();
    EXPECT_EQ(child<QLabel>(*page, "history-count")->text(), QStringLiteral("Диктовок: 0"));
    EXPECT_EQ(child<EmptyStateView>(*page, "history-empty-state")->title(), QStringLiteral("Пока нет диктовок"));
    for (const char* stat : { "history-stat-total-words", "history-stat-wpm", "history-stat-day-streak" })
        EXPECT_EQ(child<QLabel>(*page, stat)->text(), QStringLiteral("0"));
    EXPECT_FALSE(child<QPushButton>(*page, "history-clear-all")->isVisible());
    setLanguage(SupportedLanguage::english);
    EXPECT_EQ(child<QLabel>(*page, "history-count")->text(), QStringLiteral("0 dictations"));
}

TEST_F(HistoryPageTest, DaysAreGroupedAcrossMidnightNewestFirst)
{
    setLanguage(SupportedLanguage::english);
    add(QDateTime(QDate(2026, 3, 8), QTime(9, 0)), QStringLiteral("two days ago"));
    // This entry and the next are two minutes apart but on either side of midnight, so they must
    // land in different groups: the local date decides, not the hours passed.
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
    // Days before yesterday are labelled with their full date.
    EXPECT_EQ(groups[2].label, QStringLiteral("March 8, 2026"));
    EXPECT_EQ(shown(*page, true), (QStringList { "Today", "Yesterday", "March 8, 2026" }));
    EXPECT_EQ(
        shown(*page, false), (QStringList { "this morning", "just after midnight", "late yesterday", "two days ago" }));
    EXPECT_EQ(child<QLabel>(*page, "history-count")->text(), QStringLiteral("4 dictations"));
    // Dictations on 8, 9 and 10 March make three days in a row; the two entries of today count as
    // one day.
    EXPECT_EQ(child<QLabel>(*page, "history-stat-day-streak")->text(), QStringLiteral("3"));
}

TEST_F(HistoryPageTest, SearchLooksAtTheShownTextOnlyWhileTheFiguresDescribeTheWholeHistory)
{
    setLanguage(SupportedLanguage::english);
    // The raw and cleaned texts share no searched word, so a match tells which of them was looked
    // at; for the entry without a cleaned text the raw one is shown and searched.
    add(today.addSecs(-60), QStringLiteral("raw secret words"), QStringLiteral("Cleaned version"));
    add(today, QStringLiteral("Hello there"));
    auto page = makePage();
    auto* search = child<QLineEdit>(*page, "history-search-field");
    search->setText(QStringLiteral("secret"));
    EXPECT_TRUE(page->filteredEntries().empty()) << "the raw text of a cleaned entry is not searched";
    EXPECT_EQ(child<EmptyStateView>(*page, "history-empty-state")->title(), QStringLiteral("No Results"));
    // The count still says 2 and Clear All stays visible with no match, because both describe the
    // stored history and not the search result.
    EXPECT_EQ(child<QLabel>(*page, "history-count")->text(), QStringLiteral("2 dictations"));
    EXPECT_TRUE(child<QPushButton>(*page, "history-clear-all")->isVisible());
    search->setText(QStringLiteral("HELLO"));
    ASSERT_EQ(page->filteredEntries().size(), 1u);
    // Both shown texts, "Cleaned version" and "Hello there", contain a space, so both match.
    search->setText(QStringLiteral(" "));
    EXPECT_EQ(page->filteredEntries().size(), 2u) << "a blank is a real search";
    search->setText(QStringLiteral("cleaned"));
    EXPECT_EQ(shown(*page, false), QStringList { "Cleaned version" });
}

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
        DictationDictionaryView dictionaryPage(dictionary);
        historyPage.show();
        dictionaryPage.show();
        EXPECT_FALSE(child<QLabel>(historyPage, "history-unreadable-notice")->isVisible());
        EXPECT_FALSE(child<QLabel>(dictionaryPage, "dictionary-unreadable-notice")->isVisible());
    }
    // One file is JSON cut off in the middle and the other is no JSON at all. Both are written
    // before the stores are built, since the stores below know of an unreadable file as soon as
    // they are constructed.
    writeFile(DictationHistoryStore::kFileName, "[{\"id\":");
    writeFile(DictationDictionaryStore::kFileName, "not json");
    DictationHistoryStore history(writer, folder);
    DictationDictionaryStore dictionary(writer, folder);
    ASSERT_TRUE(history.unreadableFile());
    ASSERT_TRUE(dictionary.unreadableFile());
    // The damaged file is kept under its old name with a suffix, so its contents are not lost when
    // the store writes a new one.
    EXPECT_TRUE(QFileInfo(*history.unreadableFile())
                    .fileName()
                    .startsWith(QStringLiteral("dictation_history.json.unreadable-")));
    EXPECT_TRUE(QFileInfo::exists(*dictionary.unreadableFile()));

    KeptClipboard clipboard;
    AnsweringPresenter presenter;
    VirtualClock clock;
    DictationHistoryView historyPage(history, language, clipboard, presenter, clock);
    DictationDictionaryView dictionaryPage(dictionary);
    historyPage.show();
    dictionaryPage.show();
    auto* historyNotice = child<QLabel>(historyPage, "history-unreadable-notice");
    auto* dictionaryNotice = child<QLabel>(dictionaryPage, "dictionary-unreadable-notice");
    EXPECT_TRUE(historyNotice->isVisible());
    // The notice gives the full path the store reports, so the user can find the kept file.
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
    // Lets queued updates run first, so that a late refresh hiding the notice would be caught.
    QCoreApplication::processEvents();
    EXPECT_TRUE(historyNotice->isVisible());
}

// Below 1000 the number is written out; from there it is given in thousands with one decimal, kept
// even when it is zero: 1000 becomes 1.0K, and 12345 is 12.345 thousand, shown as 12.3K.
TEST(HistoryPageFormat, TotalWords)
{
    EXPECT_EQ(DictationHistoryView::formatTotalWords(999), QStringLiteral("999"));
    EXPECT_EQ(DictationHistoryView::formatTotalWords(1000), QStringLiteral("1.0K"));
    EXPECT_EQ(DictationHistoryView::formatTotalWords(12345), QStringLiteral("12.3K"));
}

TEST_F(HistoryPageTest, CopyMarksTheRowForOneAndAHalfSecondsFromTheFirstPress)
{
    setLanguage(SupportedLanguage::english);
    add(today, QStringLiteral("raw"), QStringLiteral("cleaned"));
    auto page = makePage();
    EXPECT_EQ(child<QLabel>(*page, "history-count")->text(), QStringLiteral("1 dictation"));
    // Row 0 is the day's header.
    click(*page, 1, DictationHistoryList::Button::copy);
    EXPECT_EQ(clipboard.texts, QStringList { "cleaned" });
    EXPECT_TRUE(copiedMark(*page, 1));
    // The second press falls at 1000 ms and copies again without restarting the time: the mark is
    // still there at 1000 + 499 = 1499 ms and gone at 1500 ms. A restart would have kept it until
    // 2500 ms.
    clock.advance(std::chrono::milliseconds(1000));
    click(*page, 1, DictationHistoryList::Button::copy);
    EXPECT_EQ(clipboard.texts.size(), 2);
    clock.advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(copiedMark(*page, 1));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(copiedMark(*page, 1)) << "1.5 s after the first press";

    // The keyboard copies the current dictation.
    page->list()->setFocus();
    // The copy shortcut works on the current row, so the dictation must be made current first; row
    // 0 would be the header.
    page->list()->setCurrentIndex(page->rowsModel()->index(1));
    QTest::keySequence(page->list(), QKeySequence::Copy);
    EXPECT_EQ(clipboard.texts.size(), 3);
}

TEST_F(HistoryPageTest, DeleteIsImmediateAndClearAllAsksFirst)
{
    setLanguage(SupportedLanguage::english);
    add(today.addSecs(-10), QStringLiteral("one"));
    add(today.addSecs(-5), QStringLiteral("two"));
    add(today, QStringLiteral("three"));
    auto page = makePage();
    QSignalSpy reset(page->rowsModel(), &QAbstractItemModel::modelReset);
    // Row 1 is the newest dictation, "three", since row 0 is today's header.
    click(*page, 1, DictationHistoryList::Button::remove);
    EXPECT_EQ(store.entries().size(), 2u);
    EXPECT_EQ(shown(*page, false), (QStringList { "two", "one" }));
    EXPECT_EQ(reset.size(), 0) << "the row alone goes";
    // No key deletes a dictation: Delete and Backspace on the current one
    // leave it where it is.
    page->list()->setFocus();
    page->list()->setCurrentIndex(page->rowsModel()->index(1));
    QTest::keyClick(page->list(), Qt::Key_Delete);
    QTest::keyClick(page->list(), Qt::Key_Backspace);
    EXPECT_EQ(shown(*page, false), (QStringList { "two", "one" }));

    presenter.answer = false;
    child<QPushButton>(*page, "history-clear-all")->click();
    // The page asks with the number of stored entries, two after the single deletion.
    EXPECT_EQ(presenter.asked, QList<int> { 2 });
    EXPECT_EQ(store.entries().size(), 2u) << "declined: nothing is deleted";

    presenter.answer = true;
    // With a search that matches nothing, a clear limited to the visible rows would delete
    // nothing, so an empty store proves that the search is ignored.
    child<QLineEdit>(*page, "history-search-field")->setText(QStringLiteral("nothing matches"));
    child<QPushButton>(*page, "history-clear-all")->click();
    FakeService::waitUntil([&] { return store.entries().empty(); }, 1000);
    EXPECT_TRUE(store.entries().empty()) << "the whole history, not only the matches";
    // Clearing leaves a file holding an empty list instead of removing it.
    EXPECT_EQ(fileBytes(DictationHistoryStore::kFileName), "[]");
    EXPECT_FALSE(child<QPushButton>(*page, "history-clear-all")->isVisible());
}

TEST_F(HistoryPageTest, ALongHistoryMakesNoWidgetPerRowAndANewDictationIsOneRowMore)
{
    for (int i = 0; i < 250; ++i)
        add(today.addSecs(-i), QStringLiteral("entry %1").arg(i));
    auto page = makePage();
    // The entries reach back only 249 seconds from noon, so they share one day: 250 dictations and
    // one header.
    EXPECT_EQ(page->rowsModel()->rowCount(), 251);
    // The limit leaves room for the list's own parts, such as its viewport and scroll bars, but
    // not for widgets made per row.
    EXPECT_LT(page->list()->findChildren<QWidget*>().size(), 10);
    QSignalSpy inserted(page->rowsModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(page->rowsModel(), &QAbstractItemModel::modelReset);
    add(today.addSecs(1), QStringLiteral("newest"));
    ASSERT_EQ(inserted.size(), 1);
    // Argument 1 of rowsInserted is the first new row: the header stays at 0 and the newest
    // dictation goes in at 1.
    EXPECT_EQ(inserted[0][1].toInt(), 1) << "under today's header";
    EXPECT_EQ(reset.size(), 0);
}

} // namespace
} // namespace vell::test
