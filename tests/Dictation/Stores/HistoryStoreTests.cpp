/*
 * Checks the dictation history store: the file it writes, the figures it derives from its entries,
 * and its synchronisation with a scripted service. Entries live newest first in memory and in the
 * file, and a deletion made with a client leaves a tombstone until the service confirms it. The
 * fixture's clock can be moved between calls, which is how entries get their times. Held or
 * failing replies show what survives a deletion, a refusal or a sign-out in the middle of a pass.
 * One test runs the dictionary store beside the history store, as both set unreadable files aside
 * in the same way.
 */
#include "Dictation/DictationTestSupport.h"
#include "Dictation/Engine/DictationLog.h"
#include "Dictation/Stores/DictationDictionaryStore.h"
#include "Dictation/Stores/DictationHistoryStore.h"
#include "support/AwaitTask.h"

#include <QFileInfo>
#include <QUuid>
#include <gmock/gmock.h>

namespace vell::test {
namespace {

using ::testing::ElementsAre;

const QString kHistory = DictationHistoryStore::kFileName;
const QString kTombstones = DictationHistoryStore::kTombstonesFileName;
const QString kIdA = QStringLiteral("0A1C2D3E-4F50-4162-8374-95A6B7C8D9EA");
const QString kIdB = QStringLiteral("1A1C2D3E-4F50-4162-8374-95A6B7C8D9EA");
const QString kIdC = QStringLiteral("2A1C2D3E-4F50-4162-8374-95A6B7C8D9EA");

// Takes valid UUIDs only: the parse result is dereferenced without a check.
Uuid uuid(const QString& text)
{
    return *Uuid::parse(text.toStdString());
}

// The raw texts in store order, so a comparison checks the order as well.
std::vector<std::string> textsOf(const DictationHistoryStore& store)
{
    std::vector<std::string> out;
    for (const auto& entry : store.entries())
        out.push_back(entry.rawText);
    return out;
}

// An entry object of the history file.
QByteArray entryJson(const QString& id, const char* raw, double timestamp, const char* extra = "")
{
    // Duration and word count are fixed at 2.5 and 2. The raw text goes in unescaped, so it must
    // hold no quote or backslash, and the extra text must begin with its own comma.
    return R"({"id":")" + id.toUtf8() + R"(","timestamp":)" + QByteArray::number(timestamp, 'f', 3) + R"(,"rawText":")"
        + raw + R"(","durationSeconds":2.5,"wordCount":2)" + extra + "}";
}

class HistoryStoreTest : public DictationStoreTest {
protected:
    std::unique_ptr<DictationHistoryStore> makeStore()
    {
        // The clock reads the fixture's time at each call, so setting it later also moves the
        // clock of a store already built.
        return std::make_unique<DictationHistoryStore>(writer, folder, [this] { return now; });
    }
    Timestamp now = fixedTime();
};

// Only U+0020 splits, and empty pieces don't count: "  one   two  " gives 2, while a newline or
// tab leaves "one\ntwo" a single word.
TEST(HistoryWordCount, OnlyTheSpaceCharacterSeparatesWords)
{
    const std::vector<std::pair<const char*, std::int64_t>> cases {
        { "", 0 },
        { "one two", 2 },
        { "  one   two  ", 2 },
        { "one\ntwo", 1 },
        { "one\ttwo", 1 },
        { "one two three", 3 },
        { " ", 0 },
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(DictationHistoryStore::countWords(QString::fromUtf8(text)), words) << text;
}

// The counted text is the cleaned one whenever there is one, even if empty: "Clean, text" counts
// 2, the empty text 0 in spite of three raw words, and without a cleaned text the raw "one two
// three" counts 3.
TEST_F(HistoryStoreTest, AddingPutsTheEntryFirstCountsTheShownTextAndWritesTheFileFormat)
{
    auto store = makeStore();
    LogCapture logs;
    store->addEntry(QStringLiteral("one two three"), std::nullopt, 2.25);
    now = fixedTime(60);
    store->addEntry(QStringLiteral("raw words here"), QStringLiteral(""), 1.0);
    now = fixedTime(120);
    store->addEntry(QStringLiteral("a/b"), QStringLiteral("Clean, text"), 3.0);

    ASSERT_EQ(store->entries().size(), 3u);
    EXPECT_EQ(store->entries()[0].wordCount, 2);
    EXPECT_EQ(store->entries()[1].wordCount, 0) << "an empty cleaned text is the counted text";
    EXPECT_EQ(store->entries()[2].wordCount, 3);
    const auto lines = logs.entries(dictationlog::history());
    ASSERT_FALSE(lines.empty());
    // The first line belongs to the first entry added; its 2.25 seconds are told with one decimal
    // as 2.2.
    EXPECT_EQ(lines.front().message, QStringLiteral("Saved dictation: 3 words, 2.2s"));

    const std::string newest = store->entries()[0].id.toString();
    const QByteArray bytes = fileBytes(kHistory);
    // The newest entry was added 120 s after the first, so 794059200.25 becomes 794059320.25. A
    // whole number of seconds keeps its decimal, as in 3.0.
    EXPECT_TRUE(bytes.startsWith(QByteArray::fromStdString(R"([{"id":")" + newest
        + R"(","timestamp":794059320.25,"rawText":"a\/b","cleanedText":"Clean, text","durationSeconds":3.0,"wordCount":2},)")))
        << bytes.toStdString();
    EXPECT_TRUE(
        bytes.endsWith(R"("timestamp":794059200.25,"rawText":"one two three","durationSeconds":2.25,"wordCount":3}])"))
        << "no cleaned text: the key is left out";
    EXPECT_TRUE(fake.requests().isEmpty());

    const auto last = store->lastEntry();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->cleanedText, QStringLiteral("Clean, text"));
}

TEST_F(HistoryStoreTest, AbsentOrNullCleanedTextReadsAsNone)
{
    writeFile(kHistory,
        "[" + entryJson(kIdA, "x", 5) + "," + entryJson(kIdB, "y", 4, R"(,"cleanedText":null)") + ","
            + entryJson(kIdC, "z", 3, R"(,"cleanedText":"Z")") + "]");
    auto store = makeStore();
    ASSERT_EQ(store->entries().size(), 3u);
    EXPECT_FALSE(store->entries()[0].cleanedText);
    EXPECT_FALSE(store->entries()[1].cleanedText);
    EXPECT_EQ(store->entries()[2].cleanedText, "Z");
    // With the one entry that had a cleaned text gone, the saved file must lack the key
    // altogether: a null that was read isn't written back.
    store->deleteEntry(uuid(kIdC));
    EXPECT_FALSE(fileBytes(kHistory).contains("cleanedText"));
}

// The rate is all words over all minutes, with the fraction dropped: 10 words in 7 s are 85.7 a
// minute and give 85. No recorded time gives 0 instead of a division by zero, and a rate too large
// for the integer stops at its maximum.
TEST_F(HistoryStoreTest, Statistics)
{
    struct Case {
        std::vector<std::pair<std::int64_t, double>> entries; // words, seconds
        std::int64_t wpm;
    };
    const std::vector<Case> cases {
        { {}, 0 },
        { { { 5, 0.0 }, { 7, 0.0 } }, 0 },
        { { { 100, 30.0 }, { 20, 30.0 } }, 120 },
        { { { 10, 7.0 } }, 85 },
        { { { 1, 1e-300 } }, std::numeric_limits<std::int64_t>::max() },
    };
    for (const Case& c : cases) {
        QByteArray file = "[";
        int n = 0;
        for (const auto& [words, seconds] : c.entries) {
            // Each entry needs an id of its own. Seventeen significant digits keep a double exact,
            // and the 'g' format can write 1e-300, which a fixed number of decimals would turn
            // into 0.
            file += (n++ ? "," : "") + QByteArray(R"({"id":")") + QUuid::createUuid().toByteArray(QUuid::WithoutBraces)
                + R"(","timestamp":1,"rawText":"x","durationSeconds":)" + QByteArray::number(seconds, 'g', 17)
                + R"(,"wordCount":)" + QByteArray::number(words) + "}";
        }
        writeFile(kHistory, file + "]");
        auto store = makeStore();
        ASSERT_EQ(store->entries().size(), c.entries.size());
        EXPECT_EQ(store->wordsPerMinute(), c.wpm);
    }
}

// The numbers are days relative to the fixed one. A streak may end yesterday, so -1, -2 gives 2,
// but -2 alone gives 0. In the last case the two entries of day 0 count once and the gap at -4
// ends the streak after 0, -1, -2, -3, giving 4.
TEST_F(HistoryStoreTest, DayStreakCountsConsecutiveDaysEndingTodayOrYesterday)
{
    const QTimeZone zone("Europe/Berlin");
    // Noon on the fixed day in Berlin; entries at local noon of other days.
    const std::vector<std::pair<std::vector<int>, std::int64_t>> cases {
        { {}, 0 },
        { { 0, -1 }, 2 },
        { { -1, -2 }, 2 },
        { { 0, -2 }, 1 },
        { { -2 }, 0 },
        { { 0, 0, -1, -2, -3, -5 }, 4 },
    };
    for (const auto& [days, streak] : cases) {
        auto store = makeStore();
        // Each round's store loads the file the round before left, so it must be emptied first.
        store->clearAndSave();
        for (const int day : days) {
            now = fixedTime(std::int64_t(day) * 86400);
            store->addEntry(QStringLiteral("x"), std::nullopt, 1);
        }
        // Adding moved the clock to the last entry's day; the streak is asked for as of the fixed
        // day again.
        now = fixedTime();
        EXPECT_EQ(store->dayStreak(zone), streak) << ::testing::PrintToString(days);
    }
    // Across midnight in the user's zone: 23:59 yesterday and 00:01 today are two days.
    auto store = makeStore();
    store->clearAndSave();
    // Timestamps count microseconds, hence the factor 1000; one minute is 60'000'000. Midnight in
    // Berlin is 23:00 UTC on 28 February, so both entries fall on the same UTC day: counting in
    // UTC would give 1 instead of 2.
    const auto localMidnight = QDateTime(QDate(2026, 3, 1), QTime(0, 0), zone).toMSecsSinceEpoch() * 1000;
    now = Timestamp(std::chrono::microseconds(localMidnight - 60'000'000));
    store->addEntry(QStringLiteral("late"), std::nullopt, 1);
    now = Timestamp(std::chrono::microseconds(localMidnight + 60'000'000));
    store->addEntry(QStringLiteral("early"), std::nullopt, 1);
    EXPECT_EQ(store->dayStreak(zone), 2);
}

// The id may be unknown here and yet known to the service, so the deletion takes the full course
// even though the list doesn't change.
TEST_F(HistoryStoreTest, DeletingAnUnknownIdStillRewritesTheFileRecordsATombstoneAndAsksTheService)
{
    auto store = makeStore();
    store->addEntry(QStringLiteral("kept"), std::nullopt, 1);
    // The content stays the same, so only a new inode can show that the file was written again.
    // The client is set after this entry was added, so no upload is sent for it.
    const ino_t before = inode(kHistory);
    store->setApiClient(&client);
    store->deleteEntry(uuid(kIdA));
    EXPECT_NE(inode(kHistory), before);
    EXPECT_EQ(fileBytes(kTombstones), "[\"" + kIdA.toUtf8() + "\"]");
    settle(1);
    EXPECT_EQ(fake.requests().last().method, "DELETE");
    EXPECT_EQ(fake.requests().last().path, "/api/dictation/entries/" + kIdA.toLower().toUtf8());
    EXPECT_EQ(store->tombstones().size(), 1u) << "the service answered 404: the tombstone remains";
}

// Even with nothing to delete, both files must exist afterwards as empty lists.
TEST_F(HistoryStoreTest, ClearAllOnAnEmptyHistoryWritesBothFilesAndCallsNothing)
{
    auto store = makeStore();
    store->setApiClient(&client);
    awaitTask(store->clearAll());
    EXPECT_EQ(fileBytes(kHistory), "[]");
    EXPECT_EQ(fileBytes(kTombstones), "[]");
    EXPECT_TRUE(fake.requests().isEmpty());
}

// Follows one tombstone through its life: left by a refused deletion, read back by a new store,
// replayed by that store's pass and removed once the service agrees.
TEST_F(HistoryStoreTest, FailedDeletionsKeepTheirTombstonesAcrossARestartUntilAPassDeletesThem)
{
    service.addEntry(kIdA, QStringLiteral("a"), std::nullopt, QStringLiteral("2026-03-01T10:00:00Z"));
    service.addEntry(kIdB, QStringLiteral("b"), std::nullopt, QStringLiteral("2026-03-01T11:00:00Z"));
    {
        // The inner scope ends the first store before the second one opens the same files.
        auto store = makeStore();
        store->setApiClient(&client);
        awaitTask(store->hydrateFromServer());
        ASSERT_EQ(store->entries().size(), 2u);
        // Only one deletion is refused with 503: of the two entries one goes and the other stays
        // on the service, together with its tombstone here.
        service.fail("DELETE", QStringLiteral("/api/dictation/entries/"), 503, 1);
        awaitTask(store->clearAll());
        EXPECT_EQ(store->tombstones().size(), 1u);
        EXPECT_EQ(service.entries.size(), 1u);
    }
    // Saves still queued must reach the files before a new store reads them.
    writer.flush();
    auto reopened = makeStore();
    EXPECT_TRUE(reopened->entries().empty());
    ASSERT_EQ(reopened->tombstones().size(), 1u);
    reopened->setApiClient(&client);
    // The service still lists the entry at this point, so the pass must delete it there without
    // also taking it over.
    awaitTask(reopened->hydrateFromServer());
    EXPECT_TRUE(reopened->entries().empty()) << "a tombstoned record is never taken over";
    EXPECT_TRUE(reopened->tombstones().empty());
    EXPECT_TRUE(service.entries.empty());
    EXPECT_EQ(fileBytes(kTombstones), "[]");
}

TEST_F(HistoryStoreTest, APassTakesMissingRecordsOverInTimeOrderAndUploadsTheRestNewestFirst)
{
    // Local: B at 200 s and A at 100 s after 2001; the service holds C at
    // 150 s, B with other text, and a record with B's id repeated.
    writeFile(kHistory, "[" + entryJson(kIdB, "local b", 200) + "," + entryJson(kIdA, "local a", 100) + "]");
    service.addEntry(
        kIdC, QStringLiteral("remote c"), QStringLiteral("C!"), QStringLiteral("2001-01-01T00:02:30Z"), 4.0, 9);
    service.addEntry(kIdB, QStringLiteral("remote b"), std::nullopt, QStringLiteral("2001-01-01T00:03:20Z"));
    auto store = makeStore();
    store->setApiClient(&client);
    awaitTask(store->hydrateFromServer());

    // C at 150 s belongs between 200 and 100. B exists on both sides, and its local text stays.
    EXPECT_THAT(textsOf(*store), ElementsAre("local b", "remote c", "local a"));
    EXPECT_EQ(store->entries()[1].wordCount, 9) << "taken as sent";
    // The service keeps its own order and gets A appended; B isn't sent again, although its texts
    // differ.
    EXPECT_EQ(service.entryIds(), (QStringList { kIdC, kIdB, kIdA }));
    const auto posts = fake.requests("POST", QStringLiteral("/api/dictation/entries"));
    ASSERT_EQ(posts.size(), 1);
    // A's timestamp of 100 s after the start of 2001 becomes 00:01:40. Without a cleaned text its
    // key is left out here as well.
    EXPECT_EQ(posts[0].body,
        R"({"client_entry_id":")" + kIdA.toUtf8()
            + R"(","raw_text":"local a","duration_seconds":2.5,"word_count":2,"occurred_at":"2001-01-01T00:01:40Z"})");

    // A second pass takes nothing over: the history file stays as it is.
    const ino_t before = inode(kHistory);
    awaitTask(store->hydrateFromServer());
    EXPECT_EQ(inode(kHistory), before);
}

TEST_F(HistoryStoreTest, AnEmptyServiceListUploadsEveryEntryNewestFirst)
{
    auto store = makeStore();
    for (int i = 0; i < 3; ++i) {
        // One second apart, so "entry 2" is the newest.
        now = fixedTime(i);
        store->addEntry(QStringLiteral("entry %1").arg(i), std::nullopt, 1);
    }
    store->setApiClient(&client);
    awaitTask(store->hydrateFromServer());
    QStringList bodies;
    // Takes what stands between the raw_text key and the next quote, which works because these
    // texts hold no quotes.
    for (const auto& request : fake.requests("POST", QStringLiteral("/api/dictation/entries")))
        bodies << QString::fromUtf8(request.body).section(QStringLiteral("\"raw_text\":\""), 1).section('"', 0, 0);
    EXPECT_EQ(bodies, (QStringList { "entry 2", "entry 1", "entry 0" }));
}

// The pass must look at the store again after each upload, or it would send an entry the user has
// just deleted and bring it back on the service.
TEST_F(HistoryStoreTest, AnEntryDeletedDuringAPassIsNotUploaded)
{
    auto store = makeStore();
    for (int i = 0; i < 3; ++i) {
        now = fixedTime(i);
        store->addEntry(QStringLiteral("entry %1").arg(i), std::nullopt, 1);
    }
    writer.flush();
    store->setApiClient(&client);
    // Holds the reply to the first upload, leaving the pass suspended with two entries still to
    // go.
    const auto gate = service.hold("POST", QStringLiteral("/api/dictation/entries"));
    bool finished = false;
    // The store and the flag go in as parameters, which the coroutine copies into its own frame.
    auto pass = [](DictationHistoryStore* s, bool* done) -> QCoro::Task<void> {
        co_await s->hydrateFromServer();
        *done = true;
    };
    auto running = pass(store.get(), &finished);
    ASSERT_TRUE(FakeService::waitUntil(
        [&] { return !fake.requests("POST", QStringLiteral("/api/dictation/entries")).empty(); }));
    // "entry 1" goes while the upload of "entry 2" waits.
    const DictationHistoryEntry doomed = store->entries()[1];
    // This also sends a deletion to the service, which is why only the POST requests are compared
    // below.
    store->deleteEntry(doomed.id);
    gate->open();
    ASSERT_TRUE(FakeService::waitUntil([&] { return finished; }));
    QStringList bodies;
    for (const auto& request : fake.requests("POST", QStringLiteral("/api/dictation/entries")))
        bodies << QString::fromUtf8(request.body).section(QStringLiteral("\"raw_text\":\""), 1).section('"', 0, 0);
    EXPECT_EQ(bodies, (QStringList { "entry 2", "entry 0" }));
}

// An entry over one dictation's limit, sent by an older version, can make
// the service's list too large to fetch: the pass deletes it there, keeps
// it here cut to the limit, and the next pass syncs again.
TEST_F(HistoryStoreTest, AListTooLargeToFetchLosesTheOversizedEntryOnTheServiceAndSyncsAgain)
{
    const auto limit = std::size_t(DictationHistoryStore::kMaxEntryCharacters);
    // Twice the limit, so the cut text can't be mistaken for the whole one.
    const QByteArray flood(qsizetype(limit) * 2, 'w');
    writeFile(kHistory, "[" + entryJson(kIdA, flood.constData(), 200) + "," + entryJson(kIdB, "small", 100) + "]");
    service.addEntry(kIdA, QString::fromLatin1(flood), std::nullopt, QStringLiteral("2001-01-01T00:03:20Z"));
    service.addEntry(kIdB, QStringLiteral("small"), std::nullopt, QStringLiteral("2001-01-01T00:01:40Z"));
    // The service's list with an entry over the limit stands for one past the reply limit.
    fake.on("GET", QStringLiteral("/api/dictation/entries")).handle([this](const RecordedRequest&) {
        // Works on the service's current entries, so the list becomes fetchable by itself once the
        // oversized one has been deleted. The padding is blanks before an empty list, still valid
        // JSON: only its size can make the fetch fail.
        for (const auto& entry : service.entries)
            if (entry.at("raw_text").get<std::string>().size() > DictationHistoryStore::kMaxEntryCharacters)
                return FakeResponse::json(200, QByteArray(129 * 1024 * 1024, ' ') + "[]");
        return FakeResponse::json(200, QByteArray::fromStdString(nlohmann::ordered_json(service.entries).dump()));
    });
    auto store = makeStore();
    store->setApiClient(&client);
    awaitTask(store->hydrateFromServer());
    // The first pass removes A from the service, and B, which is within the limit, stays on both
    // sides.
    EXPECT_EQ(service.entryIds(), QStringList { kIdB });
    ASSERT_EQ(store->entries().size(), 2u);
    EXPECT_EQ(store->entries()[0].rawText, std::string(limit, 'w'));
    // The cut is saved too, not only made in memory: the file is now shorter than the flood alone.
    EXPECT_TRUE(fileBytes(kHistory).size() < qsizetype(limit) * 2);

    awaitTask(store->hydrateFromServer());
    // A is missing from the list now, so the second pass uploads it and it lands behind B.
    EXPECT_EQ(service.entryIds(), (QStringList { kIdB, kIdA }));
    const auto posts = fake.requests("POST", QStringLiteral("/api/dictation/entries"));
    // One upload over both passes: the first one, without a list to compare with, sent none.
    ASSERT_EQ(posts.size(), 1);
    EXPECT_TRUE(posts[0].body.contains("\"raw_text\":\"" + QByteArray(qsizetype(limit), 'w') + "\""));
}

// Without the service's list the pass must stop before it does anything else.
TEST_F(HistoryStoreTest, AFailedFetchChangesNoFile)
{
    writeFile(kHistory, "[" + entryJson(kIdA, "a", 1) + "]");
    writeFile(kTombstones, "[\"" + kIdB.toUtf8() + "\"]");
    const ino_t history = inode(kHistory);
    const ino_t tombstones = inode(kTombstones);
    service.fail("GET", QStringLiteral("/api/dictation/entries"));
    auto store = makeStore();
    store->setApiClient(&client);
    LogCapture logs;
    awaitTask(store->hydrateFromServer());
    EXPECT_EQ(inode(kHistory), history);
    EXPECT_EQ(inode(kTombstones), tombstones);
    // Only the fetch itself: neither the tombstoned B is deleted nor the local A uploaded.
    EXPECT_EQ(fake.requests().size(), 1);
    ASSERT_EQ(logs.entries(dictationlog::history()).size(), 1u);
    EXPECT_TRUE(logs.entries(dictationlog::history())[0].message.startsWith(QStringLiteral("Hydrate fetch failed: ")));
    EXPECT_EQ(logs.entries(dictationlog::history())[0].level, QtCriticalMsg);
}

// What the service refuses and what cannot be written are told at error
// level, and nothing is lost here: the entry and its tombstones stay.
TEST_F(HistoryStoreTest, RefusedCallsAndFailedSavesAreErrorsAndKeepWhatIsHere)
{
    // A was deleted here; the service still lists it and refuses every change.
    writeFile(kTombstones, "[\"" + kIdA.toUtf8() + "\"]");
    service.addEntry(kIdA, QStringLiteral("a"), std::nullopt, QStringLiteral("2026-03-01T10:00:00Z"));
    // With no count given the refusals go on, so the push after adding, the replay and the
    // deletion all fail.
    service.fail("POST", QStringLiteral("/api/dictation/entries"));
    service.fail("DELETE", QStringLiteral("/api/dictation/entries/"));
    auto store = makeStore();
    store->setApiClient(&client);
    LogCapture logs;
    store->addEntry(QStringLiteral("local"), std::nullopt, 1);
    // The push runs on after the entry was added; its error line shows it is over before the pass
    // begins.
    ASSERT_TRUE(FakeService::waitUntil([&] { return logs.contains(u"Push entry failed"); }));
    awaitTask(store->hydrateFromServer());
    EXPECT_EQ(textsOf(*store), std::vector<std::string> { "local" }) << "A is not taken over";
    store->deleteEntry(store->entries()[0].id);
    ASSERT_TRUE(FakeService::waitUntil([&] { return logs.contains(u"Delete on server failed"); }));
    // A's tombstone from the file and that of the entry just deleted: neither deletion was
    // confirmed.
    EXPECT_EQ(store->tombstones().size(), 2u);

    // The history file's place is taken by a folder: the save fails.
    writer.flush();
    // The flush before this makes sure no queued save puts the file back after the folder has
    // taken its place.
    ASSERT_TRUE(QFile::remove(path(kHistory)));
    ASSERT_TRUE(QDir().mkpath(path(kHistory)));
    store->addEntry(QStringLiteral("unsaved"), std::nullopt, 1);
    writer.flush();
    EXPECT_EQ(textsOf(*store), std::vector<std::string> { "unsaved" }) << "kept in memory";
    // Only the beginnings are compared; what follows the colon is the cause of the failure.
    for (const char16_t* line :
        { u"Push entry failed (will retry on next hydrate): ", u"Hydrate tombstone replay failed: ",
            u"Delete on server failed (tombstone remains): ", u"Failed to save history: " })
        EXPECT_TRUE(logs.containsAt(QtCriticalMsg, line)) << logs.text().toStdString();
}

// Every store file that cannot be read is set aside, not overwritten.
TEST_F(DictationStoreTest, AnUnreadableStoreFileIsSetAsideWithOneLogLine)
{
    // The file to damage, its content, and the beginning of the log line expected for it.
    struct Case {
        QString file;
        QByteArray bytes;
        const char* line;
    };
    // Each file is broken in its own way: a word without createdAt, a tombstone that isn't a UUID,
    // an entry without wordCount, and JSON that ends after its first brace. One bad element makes
    // the whole file count as unreadable.
    const std::vector<Case> cases {
        { DictationDictionaryStore::kFileName, R"([{"id":"0B1C2D3E-4F50-4162-8374-95A6B7C8D9EA","word":"w"}])",
            "Failed to load dictionary: " },
        { DictationDictionaryStore::kTombstonesFileName, R"(["not-a-uuid"])",
            "Failed to load dictionary tombstones: " },
        { DictationHistoryStore::kFileName, "[" + entryJson(kIdA, "x", 1).replace(R"(,"wordCount":2)", "") + "]",
            "Failed to load history: " },
        { DictationHistoryStore::kTombstonesFileName, "{", "Failed to load tombstones: " },
    };
    for (const Case& c : cases) {
        // Clears what the case before left, as the files in the folder are counted below.
        PrivateFiles::removeTree(folder);
        writeFile(c.file, c.bytes);
        LogCapture logs;
        DictationDictionaryStore dictionary(writer, folder);
        DictationHistoryStore history(writer, folder);
        EXPECT_TRUE(dictionary.words().empty() && dictionary.tombstones().empty());
        EXPECT_TRUE(history.entries().empty() && history.tombstones().empty());
        const auto lines = logs.entries();
        // Other parts of the program may log meanwhile, so only the dictation categories count.
        // Both stores load here, and the three files that are merely absent must add no line.
        std::vector<LogCapture::Entry> ours;
        for (const auto& line : lines) {
            if (line.category.startsWith(QStringLiteral("is.dumari.velldesk.app.dictation")))
                ours.push_back(line);
        }
        ASSERT_EQ(ours.size(), 1u) << c.file.toStdString();
        EXPECT_TRUE(ours[0].message.startsWith(QString::fromLatin1(c.line))) << ours[0].message.toStdString();
        EXPECT_TRUE(
            ours[0].message.contains(QStringLiteral("set aside as ") + c.file + QStringLiteral(".unreadable-")));
        EXPECT_EQ(ours[0].level, QtCriticalMsg);

        const QStringList files = filesInFolder();
        // A single file means the damaged one was moved, not copied: nothing is left under its old
        // name.
        ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
        EXPECT_TRUE(files[0].startsWith(c.file + QStringLiteral(".unreadable-")));
        QFile setAside(path(files[0]));
        ASSERT_TRUE(setAside.open(QIODevice::ReadOnly));
        EXPECT_EQ(setAside.readAll(), c.bytes);
        EXPECT_EQ(setAside.permissions() & 0x0077, 0);

        // The next save writes a new file beside the one set aside.
        history.addEntry(QStringLiteral("new"), std::nullopt, 1);
        dictionary.addWord(QStringLiteral("new"), std::nullopt);
        writer.flush();
        // The file set aside, the history and the dictionary; adding writes no tombstone file.
        EXPECT_EQ(filesInFolder().size(), 3);
    }
}

// A pass waiting for its list must notice, once the reply comes, that the store was wiped
// meanwhile; otherwise one user's entries would return after signing out.
TEST_F(HistoryStoreTest, TheSignOutWipeStopsAPassInFlight)
{
    auto store = makeStore();
    store->addEntry(QStringLiteral("local"), std::nullopt, 1);
    store->setApiClient(&client);
    service.addEntry(kIdA, QStringLiteral("remote"), std::nullopt, QStringLiteral("2026-03-01T10:00:00Z"));
    // The fetch is held, so the wipe falls between the request and its answer.
    const auto gate = service.hold("GET", QStringLiteral("/api/dictation/entries"));
    bool finished = false;
    auto pass = [](DictationHistoryStore* s, bool* done) -> QCoro::Task<void> {
        co_await s->hydrateFromServer();
        *done = true;
    };
    auto running = pass(store.get(), &finished);
    settle(1);
    store->clearAndSave();
    // Removing the folder makes any later save visible, since it would have to create the folder
    // again.
    ASSERT_EQ(PrivateFiles::removeTree(folder), 0);
    gate->open();
    ASSERT_TRUE(FakeService::waitUntil([&] { return finished; }));
    // Without the flush a late save could still be queued, and the folder check would pass too
    // early.
    writer.flush();
    EXPECT_TRUE(store->entries().empty()) << "nothing from before the wipe is taken over";
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(fake.requests().size(), 1) << "and nothing is uploaded";
}

} // namespace
} // namespace vell::test
