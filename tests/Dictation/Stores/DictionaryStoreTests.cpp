/*
 * Checks the dictation dictionary store at both of its edges: the JSON files it leaves in a folder
 * and the requests it sends to a scripted service. Tests build a store over the fixture's writer
 * and folder, change it, then compare its words and tombstones with the file bytes and the
 * recorded requests. Building a second store over the same folder plays the part of a restart,
 * which needs the writer flushed first. Held replies freeze a request halfway, so that a deletion
 * or a wipe can land in the middle of it. A table of cases covers what one synchronisation pass
 * does to words, tombstones and service.
 */
#include "Dictation/DictationTestSupport.h"
#include "Dictation/Engine/DictationLog.h"
#include "Dictation/Stores/DictationDictionaryStore.h"
#include "support/AwaitTask.h"

#include <QFileInfo>
#include <gmock/gmock.h>
#include <string_view>

namespace vell::test {
namespace {

using ::testing::ElementsAre;

const QString kDictionary = DictationDictionaryStore::kFileName;
const QString kTombstones = DictationDictionaryStore::kTombstonesFileName;
// The ids differ in their first character only and are in upper case, the form the store writes to
// its files; request paths carry them in lower case.
const QString kIdA = QStringLiteral("0B1C2D3E-4F50-4162-8374-95A6B7C8D9EA");
const QString kIdB = QStringLiteral("1B1C2D3E-4F50-4162-8374-95A6B7C8D9EA");
const QString kIdC = QStringLiteral("2B1C2D3E-4F50-4162-8374-95A6B7C8D9EA");

Uuid uuid(const QString& text)
{
    // The result is dereferenced unchecked, so the text must be a valid UUID.
    return *Uuid::parse(text.toStdString());
}

// The words in the store's own order, without sorting here, so that a comparison also checks the
// order.
std::vector<std::string> wordsOf(const DictationDictionaryStore& store)
{
    std::vector<std::string> out;
    for (const auto& entry : store.words())
        out.push_back(entry.word);
    return out;
}

class DictionaryStoreTest : public DictationStoreTest {
protected:
    // Each call reads the folder afresh, so a second store sees only what reached the files. The
    // clock stands still: every word added gets the same createdAt, which lets a test compare
    // whole files byte for byte.
    std::unique_ptr<DictationDictionaryStore> makeStore()
    {
        return std::make_unique<DictationDictionaryStore>(writer, folder, [] { return fixedTime(); });
    }
};

// Six calls add four words: the blank one and "ALPHA", which equals "alpha" but for case, are
// refused. The order ignores case too, or "Beta" would come before "alpha".
TEST_F(DictionaryStoreTest, AddingTrimsRefusesBlanksAndCaseDuplicatesAndKeepsTheSortedOrder)
{
    auto store = makeStore();
    LogCapture logs;
    store->addWord(QStringLiteral("  zeta\n"), std::nullopt);
    store->addWord(QStringLiteral("Beta"), QStringLiteral("b/c"));
    store->addWord(QStringLiteral("alpha"), std::nullopt);
    store->addWord(QStringLiteral(" \n\t "), QStringLiteral("x"));
    store->addWord(QStringLiteral("ALPHA"), QStringLiteral("replaced"));
    store->addWord(QStringLiteral("Ёжик"), std::nullopt);

    EXPECT_THAT(wordsOf(*store), ElementsAre("alpha", "Beta", "zeta", "Ёжик"));
    EXPECT_FALSE(store->words()[0].replacement) << "a duplicate's replacement is dropped";
    EXPECT_EQ(logs.entries(dictationlog::dictionary()).size(), 4u) << "one line per added word, none for the rest";
    EXPECT_EQ(store->keyTerms(), (QStringList { "alpha", "Beta", "zeta", "Ёжик" }))
        << "key terms are the words, never the replacements";

    // The store makes the ids itself, so they are read back to build the expected text. That text
    // fixes the key order, the slash escaped as "\/", Cyrillic written unescaped and the quarter
    // second kept in createdAt.
    const std::string id0 = store->words()[0].id.toString();
    const std::string id1 = store->words()[1].id.toString();
    const std::string id2 = store->words()[2].id.toString();
    const std::string id3 = store->words()[3].id.toString();
    const std::string expected = R"([{"id":")" + id0 + R"(","word":"alpha","createdAt":794059200.25},)" + R"({"id":")"
        + id1 + R"(","word":"Beta","replacement":"b\/c","createdAt":794059200.25},)" + R"({"id":")" + id2
        + R"(","word":"zeta","createdAt":794059200.25},)" + R"({"id":")" + id3
        + R"(","word":"Ёжик","createdAt":794059200.25}])";
    EXPECT_EQ(fileBytes(kDictionary).toStdString(), expected);
    // In Qt's permission flags 0x0077 covers the group and other bits, so neither may have any
    // access.
    EXPECT_EQ(QFileInfo(path(kDictionary)).permissions() & 0x0077, 0) << "the file is private";
    EXPECT_TRUE(fake.requests().isEmpty()) << "no client: nothing is sent";
}

TEST_F(DictionaryStoreTest, AFileIsReadInItsOwnOrderWithEitherCaseAndAbsentOrNullReplacements)
{
    // The first entry has its keys in another order, a lower-case id and an unknown key "x"; the
    // second has an explicit null. None of these may make the file count as unreadable.
    const QByteArray file = R"([{"word":"zulu","id":"0b1c2d3e-4f50-4162-8374-95a6b7c8d9ea","createdAt":1.5,"x":1},)"
                            R"({"id":"1B1C2D3E-4F50-4162-8374-95A6B7C8D9EA","word":"alpha","replacement":null,)"
                            R"("createdAt":794059200}])";
    writeFile(kDictionary, file);
    auto store = makeStore();

    ASSERT_EQ(store->words().size(), 2u);
    EXPECT_THAT(wordsOf(*store), ElementsAre("zulu", "alpha")) << "not re-sorted on load";
    EXPECT_EQ(store->words()[0].id, uuid(kIdA));
    EXPECT_FALSE(store->words()[1].replacement);
    // The file says 794059200 and the fixed clock stands at 794059200.25, counted in seconds from
    // the start of 2001, hence the 250 ms.
    EXPECT_EQ(store->words()[1].createdAt, fixedTime() - std::chrono::milliseconds(250));

    store->addWord(QStringLiteral("mike"), std::nullopt);
    EXPECT_THAT(wordsOf(*store), ElementsAre("alpha", "mike", "zulu")) << "the next addition sorts";
    const QByteArray saved = fileBytes(kDictionary);
    EXPECT_FALSE(saved.contains("replacement")) << "an absent replacement is left out";
    // Saving brings the entry into the store's own form: the id in upper case, the keys in fixed
    // order and the unknown "x" gone.
    EXPECT_TRUE(saved.contains(R"("id":"0B1C2D3E-4F50-4162-8374-95A6B7C8D9EA","word":"zulu","createdAt":1.5})"));
}

// A missing file is the normal first start, not a failed load, so it must neither log nor create
// anything.
TEST_F(DictionaryStoreTest, NoFilesGiveAnEmptyStoreWithoutALogLineOrAWrite)
{
    LogCapture logs;
    auto store = makeStore();
    EXPECT_TRUE(store->words().empty());
    EXPECT_TRUE(store->tombstones().empty());
    EXPECT_TRUE(logs.entries(dictationlog::dictionary()).empty());
    EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(DictionaryStoreTest, DeletingWithoutAClientLeavesNoTombstoneAndTheNextPassTakesTheWordOverAgain)
{
    auto store = makeStore();
    store->addWord(QStringLiteral("kept"), std::nullopt);
    const DictionaryWord word = store->words()[0];
    // The service gets the same id as the local word, as if it had been uploaded earlier.
    service.addWord(QString::fromStdString(word.id.toString()), QStringLiteral("kept"), std::nullopt);
    store->deleteWord(word);
    EXPECT_TRUE(store->words().empty());
    // Without a client the deletion isn't remembered, so the pass below can't tell this word from
    // one added elsewhere, and takes it over.
    EXPECT_EQ(fileBytes(kTombstones), "<absent>");

    store->setApiClient(&client);
    awaitTask(store->hydrateFromServer());
    EXPECT_THAT(wordsOf(*store), ElementsAre("kept"));
    for (const RecordedRequest& request : fake.requests())
        EXPECT_NE(request.method, "DELETE");
}

// Guards against a pass that uploads from a list made at its start: the words must be looked at
// again after each wait.
TEST_F(DictionaryStoreTest, AWordDeletedDuringAPassIsNotUploaded)
{
    auto store = makeStore();
    for (const char* word : { "alpha", "beta", "gamma" })
        store->addWord(QString::fromLatin1(word), std::nullopt);
    store->setApiClient(&client);
    const QString path = QStringLiteral("/api/dictation/dictionary");
    // Holds the reply to the upload, so the pass stays suspended at its first word until the gate
    // opens.
    const auto gate = service.hold("POST", path);
    bool finished = false;
    // Store and flag are passed as parameters because a coroutine copies those into its frame,
    // while captures would stay in the lambda object.
    auto pass = [](DictationDictionaryStore* s, bool* done) -> QCoro::Task<void> {
        co_await s->hydrateFromServer();
        *done = true;
    };
    auto running = pass(store.get(), &finished);
    ASSERT_TRUE(FakeService::waitUntil([&] { return !fake.requests("POST", path).empty(); }));
    const QByteArray first = fake.requests("POST", path)[0].body;
    // A word not uploaded yet goes while the first upload waits.
    std::optional<DictionaryWord> doomed;
    // Picks a word by what the first request lacks, so the test doesn't depend on the upload
    // order. Without a break the last such word wins: if "alpha" went first, "gamma" is deleted.
    for (const DictionaryWord& word : store->words())
        if (!first.contains("\"" + QByteArray::fromStdString(word.word) + "\""))
            doomed = word;
    ASSERT_TRUE(doomed);
    store->deleteWord(*doomed);
    gate->open();
    ASSERT_TRUE(FakeService::waitUntil([&] { return finished; }));
    const auto posts = fake.requests("POST", path);
    // Three words less the deleted one.
    EXPECT_EQ(posts.size(), 2u);
    for (const auto& post : posts)
        EXPECT_FALSE(post.body.contains("\"" + QByteArray::fromStdString(doomed->word) + "\""))
            << post.body.toStdString();
}

TEST_F(DictionaryStoreTest, DeletingWithAClientKeepsATombstoneUntilTheServiceConfirms)
{
    auto store = makeStore();
    store->setApiClient(&client);
    store->addWord(QStringLiteral("gone"), QStringLiteral("went"));
    settle(1);
    ASSERT_EQ(service.words.size(), 1u);
    const auto& body = service.words[0];
    // The clock's quarter second is cut off in the request, though the file keeps it.
    EXPECT_EQ(body.value("occurred_at", std::string()), "2026-03-01T12:00:00Z") << "whole UTC seconds";
    EXPECT_EQ(body.value("replacement", std::string()), "went");

    // With the reply held, the tombstone can be seen in the file before the service has confirmed
    // anything.
    const auto gate = service.hold("DELETE", QStringLiteral("/api/dictation/dictionary/"));
    const DictionaryWord word = store->words()[0];
    store->deleteWord(word);
    const std::string id = word.id.toString();
    EXPECT_EQ(fileBytes(kTombstones).toStdString(), "[\"" + id + "\"]") << "written at once";
    settle(2);
    EXPECT_EQ(fake.requests().last().path, "/api/dictation/dictionary/" + QByteArray::fromStdString(id).toLower());
    gate->open();
    // The result isn't checked here: if the wait ran out, the file would still hold the id and the
    // next line would fail.
    FakeService::waitUntil([&] { return store->tombstones().empty(); });
    EXPECT_EQ(fileBytes(kTombstones), "[]");
}

// One pass of the synchronisation against a scripted service, from a store
// holding `local` words and `tombstoned` ids.
struct SyncCase {
    // Also the test's name in GoogleTest, so letters, digits and underscores only, and unique. A
    // name containing "Failed" tells the test to expect error lines.
    const char* name;
    // Sets up the service's records and failures before the store exists.
    std::function<void(FakeDictationService&)> script;
    std::vector<std::pair<QString, QString>> local; // id, word
    std::vector<QString> tombstoned;
    // In store order. It is sorted only where the pass took a word over: "zed", "abe" stays as the
    // file had it.
    std::vector<std::string> expectedWords;
    // In the service's order: what it held already, then the uploads in the order they arrived.
    QStringList expectedServiceIds;
    std::vector<QString> expectedTombstones;
    // Whether the pass replaced the file, even by one with the same content. Only the failed fetch
    // expects false.
    bool tombstoneFileWritten;
};

class DictionarySyncTest : public DictionaryStoreTest, public ::testing::WithParamInterface<SyncCase> { };

TEST_P(DictionarySyncTest, OnePass)
{
    const SyncCase& c = GetParam();
    QByteArray words = "[";
    for (const auto& [id, word] : c.local) {
        if (words.size() > 1)
            words += ',';
        // All words share one createdAt, so no expected order can come from the time.
        words += R"({"id":")" + id.toUtf8() + R"(","word":")" + word.toUtf8() + R"(","createdAt":10})";
    }
    writeFile(kDictionary, words + "]");
    QByteArray tombstones = "[";
    // The opening bracket is one byte, so a size above 1 means an id is already there and a comma
    // is due.
    for (const QString& id : c.tombstoned)
        tombstones += (tombstones.size() > 1 ? ",\"" : "\"") + id.toUtf8() + "\"";
    writeFile(kTombstones, tombstones + "]");
    // A save puts a new file in place of the old one, so a changed inode shows a write that equal
    // bytes would hide.
    const ino_t before = inode(kTombstones);
    c.script(service);

    auto store = makeStore();
    store->setApiClient(&client);
    // Starts after the store has loaded, so only lines from the pass are counted.
    LogCapture logs;
    awaitTask(store->hydrateFromServer());

    // A refused call is told at error level, and only then.
    int failures = 0;
    for (const auto& line : logs.entries(dictationlog::dictionary())) {
        if (line.message.contains(u"failed")) {
            ++failures;
            EXPECT_EQ(line.level, QtCriticalMsg) << line.message.toStdString();
        }
    }
    // Holds both ways: a case named "Failed" must log a failure, and any other must not.
    EXPECT_EQ(failures > 0, std::string_view(c.name).find("Failed") != std::string_view::npos);
    EXPECT_EQ(wordsOf(*store), c.expectedWords);
    EXPECT_EQ(service.wordIds(), c.expectedServiceIds);
    std::set<Uuid> expectedTombstones;
    for (const QString& id : c.expectedTombstones)
        expectedTombstones.insert(uuid(id));
    EXPECT_EQ(store->tombstones(), expectedTombstones);
    EXPECT_EQ(inode(kTombstones) != before, c.tombstoneFileWritten);

    // What the pass left survives a restart.
    writer.flush();
    // The flush comes first because the new store reads the files, not the old store's memory.
    auto reopened = makeStore();
    EXPECT_EQ(wordsOf(*reopened), c.expectedWords);
    EXPECT_EQ(reopened->tombstones(), expectedTombstones);
}

// Each row gives name, script, local words, tombstones, then the expected words, service ids,
// tombstones and whether the tombstone file is written. In the fourth row the service holds B
// "Bravo" and C "alpha" and the store A "charlie": the words become alpha, Bravo, charlie, and A
// is uploaded behind B and C.
INSTANTIATE_TEST_SUITE_P(Table, DictionarySyncTest,
    ::testing::Values(SyncCase { "FailedFetchChangesNothing",
                          [](FakeDictationService& s) {
                              s.addWord(kIdB, QStringLiteral("remote"), std::nullopt);
                              // The failed list ends the pass: "local" isn't uploaded, since the
                              // service still holds only B, and the tombstone for C stays.
                              s.fail("GET", QStringLiteral("/api/dictation/dictionary"));
                          },
                          { { kIdA, QStringLiteral("local") } }, { kIdC }, { "local" }, { kIdB }, { kIdC }, false },
        SyncCase { "EmptyServiceListUploadsEverything", [](FakeDictationService&) {},
            { { kIdB, QStringLiteral("zed") }, { kIdA, QStringLiteral("abe") } }, {}, { "zed", "abe" }, { kIdB, kIdA },
            {}, true },
        SyncCase { "ALocalIdLeavesTheLocalEntry",
            [](FakeDictationService& s) { s.addWord(kIdA, QStringLiteral("other text"), QStringLiteral("r")); },
            { { kIdA, QStringLiteral("mine") } }, {}, { "mine" }, { kIdA }, {}, true },
        SyncCase { "MissingRecordsAreTakenOverSorted",
            [](FakeDictationService& s) {
                s.addWord(kIdB, QStringLiteral("Bravo"), std::nullopt);
                s.addWord(kIdC, QStringLiteral("alpha"), std::nullopt);
            },
            { { kIdA, QStringLiteral("charlie") } }, {}, { "alpha", "Bravo", "charlie" }, { kIdB, kIdC, kIdA }, {},
            true },
        SyncCase { "ARepeatedIdIsTakenOverOnceAsFirstListed",
            [](FakeDictationService& s) {
                s.addWord(kIdB, QStringLiteral("first"), std::nullopt);
                // The later record with the same id is ignored here but stays on the service, so B
                // is expected there twice.
                s.addWord(kIdB, QStringLiteral("second"), std::nullopt);
            },
            {}, {}, { "first" }, { kIdB, kIdB }, {}, true },
        SyncCase { "ATombstonedRecordIsDeletedAndNeverTakenOver",
            [](FakeDictationService& s) { s.addWord(kIdB, QStringLiteral("deleted here"), std::nullopt); }, {},
            { kIdB }, {}, {}, {}, true },
        SyncCase { "AFailedReplayKeepsTheTombstoneAndTakesNothingOver",
            [](FakeDictationService& s) {
                s.addWord(kIdB, QStringLiteral("deleted here"), std::nullopt);
                // The path ends in a slash because the id follows it; fetching the list still
                // works, and only the deletion fails.
                s.fail("DELETE", QStringLiteral("/api/dictation/dictionary/"));
            },
            {}, { kIdB }, {}, { kIdB }, { kIdB }, true },
        SyncCase {
            "ATombstoneTheServiceLacksStays", [](FakeDictationService&) {}, {}, { kIdC }, {}, {}, { kIdC }, true }),
    [](const auto& param) { return std::string(param.param.name); });

// The task must still complete, or awaiting it would not return normally.
TEST_F(DictionaryStoreTest, WithoutAClientAPassDoesNothingAndLogsNothing)
{
    auto store = makeStore();
    LogCapture logs;
    awaitTask(store->hydrateFromServer());
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_TRUE(logs.entries(dictationlog::dictionary()).empty());
}

TEST_F(DictionaryStoreTest, TheSignOutWipeWritesEmptyFilesAndWorkInFlightDoesNotBringTheFolderBack)
{
    auto store = makeStore();
    store->setApiClient(&client);
    store->addWord(QStringLiteral("one"), std::nullopt);
    settle(1);
    // Keeps the deletion unanswered across the wipe, so its confirmation arrives when the store
    // has already been emptied.
    const auto gate = service.hold("DELETE", QStringLiteral("/api/dictation/dictionary/"));
    store->deleteWord(store->words()[0]);
    settle(2);

    store->clearAndSave();
    // Read straight away, without a flush: the wipe waits for its own writes.
    QFile dictionary(path(kDictionary));
    ASSERT_TRUE(dictionary.open(QIODevice::ReadOnly));
    EXPECT_EQ(dictionary.readAll(), "[]");
    QFile tombstones(path(kTombstones));
    ASSERT_TRUE(tombstones.open(QIODevice::ReadOnly));
    EXPECT_EQ(tombstones.readAll(), "[]");
    EXPECT_TRUE(store->words().empty());
    EXPECT_TRUE(store->tombstones().empty());

    ASSERT_EQ(PrivateFiles::removeTree(folder), 0);
    gate->open();
    // The condition is never met, so this waits out its whole limit and gives the late reply time
    // to be handled.
    FakeService::waitUntil([] { return false; }, 300);
    writer.flush();
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the confirmed deletion from before the wipe writes nothing";

    store->addWord(QStringLiteral("after"), std::nullopt);
    EXPECT_EQ(fileBytes(kDictionary).count("\"after\""), 1);
    settle(3);
    // "one" went with the released deletion, so the single word left on the service is "after".
    EXPECT_EQ(service.words.size(), 1u) << "the client stays set: the new word is uploaded";
}

} // namespace
} // namespace vell::test
