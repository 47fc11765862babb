/*
 * Runs an InboxViewModel against a fake HTTP service and checks both what it sends and what it
 * shows afterwards. Tests register the fake's answers where a request is expected, start a task of
 * the model, wait for it with awaitTask and then read the model's state and the recorded requests.
 * Where a task is kept in a variable, the test looks at the model or starts another task while the
 * first is unfinished. The last test needs no service and checks the lists of upload types.
 */
#include "Client/APIClient.h"
#include "Foundation/Text/LanguageManager.h"
#include "Inbox/InboxTestSupport.h"
#include "Inbox/InboxUploadPhase.h"
#include "Inbox/InboxViewModel.h"
#include "support/AwaitTask.h"
#include "support/ToneWav.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

// Member order matters: destruction runs in reverse, so the model goes before the client whose raw
// pointer it was given, and the client goes before the fake service whose address it uses.
class InboxViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare whole English sentences, so the shared language is set before the
        // model is built.
        LanguageManager::shared().setLanguage(SupportedLanguage::english);
        client = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("token"));
        model = std::make_unique<InboxViewModel>(client.get(), std::nullopt, std::nullopt);
    }
    QList<RecordedRequest> inboxRequests() const { return fake.requests("GET", QStringLiteral("/api/inbox")); }
    // Opening for writing empties an existing file of the same name. The QFile closes when the
    // function returns, so the bytes are written out before a caller hands the path to the model.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    FakeService fake;
    QTemporaryDir folder;
    std::unique_ptr<APIClient> client;
    std::unique_ptr<InboxViewModel> model;
};

} // namespace

TEST_F(InboxViewModelTest, PagesFollowTheCursorAndLoadMoreAsksOnlyWithACursorAndNotTwice)
{
    fake.on("GET", QStringLiteral("/api/inbox")).handle([](const RecordedRequest& request) {
        // The delay keeps the second page unanswered while the test asks for it again.
        if (queryOf(request, "cursor") == QLatin1String("c2"))
            return FakeResponse::json(200, inboxPageJson({ inboxRowJson("item", "3") })).delay(100);
        return FakeResponse::json(200, inboxPageJson({ inboxRowJson("item", "1"), inboxRowJson("chat", "2") }, "c2"));
    });
    awaitTask(model->reload());
    ASSERT_EQ(model->rows().size(), 2u);
    EXPECT_EQ(model->nextCursor(), QStringLiteral("c2"));
    const RecordedRequest first = inboxRequests().constFirst();
    EXPECT_EQ(queryOf(first, "limit"), QStringLiteral("50"));
    // An unset filter is left out of the query altogether, not sent as an empty value.
    EXPECT_FALSE(hasQuery(first, "cursor"));
    EXPECT_FALSE(hasQuery(first, "source_kind"));
    EXPECT_FALSE(hasQuery(first, "folder_id"));

    // A second load-more while one runs asks nothing; a running first-page load does not block it.
    auto running = model->loadMore();
    // The flag is up before the task has been awaited, so the second call finds it set and ends
    // without a request. The count of two below is the reload and the first loadMore.
    EXPECT_TRUE(model->isLoadingMore());
    awaitTask(model->loadMore());
    awaitTask(std::move(running));
    ASSERT_EQ(inboxRequests().size(), 2);
    EXPECT_EQ(queryOf(inboxRequests()[1], "cursor"), QStringLiteral("c2"));
    ASSERT_EQ(model->rows().size(), 3u);
    EXPECT_EQ(model->rows()[2].id, "item:3");
    // The page for "c2" names no next cursor, which clears the model's. The loadMore that follows
    // has nothing to ask with, so the count stays at two.
    EXPECT_FALSE(model->nextCursor());
    awaitTask(model->loadMore());
    EXPECT_EQ(inboxRequests().size(), 2);
}

TEST_F(InboxViewModelTest, AFailedPageKeepsRowsAndCursorForAnotherTry)
{
    fake.on("GET", QStringLiteral("/api/inbox")).handle([](const RecordedRequest& request) {
        // Just the request with a cursor fails, so the reload gives one row and "c2", and the
        // error can come only from the further page.
        if (hasQuery(request, "cursor"))
            return FakeResponse::json(500, R"({"detail":"boom"})");
        return FakeResponse::json(200, inboxPageJson({ inboxRowJson("item", "1") }, "c2"));
    });
    awaitTask(model->reload());
    awaitTask(model->loadMore());
    EXPECT_EQ(model->rows().size(), 1u);
    EXPECT_EQ(model->nextCursor(), QStringLiteral("c2"));
    // The error's own description, not a sentence of the formatter's.
    EXPECT_EQ(model->errorMessage(), QStringLiteral("boom"));
    // A flag left up here would make the next loadMore end without asking, and the kept cursor
    // would be of no use.
    EXPECT_FALSE(model->isLoadingMore());
}

// The open recording's page fetched it ready (or failed): its row says so at
// once, without a reload; a row the service marked otherwise keeps its word,
// and a recording not on the list changes nothing.
TEST_F(InboxViewModelTest, ARecordingsRowFollowsWhatItsPageFetched)
{
    // Three rows that need telling apart: r1 is still processing, r2 is archived, and an item
    // shares the id r1. The last one shows that a row is matched by its source kind as well as its
    // id.
    fake.on("GET", QStringLiteral("/api/inbox"))
        .reply(200,
            inboxPageJson({ inboxRowJson("recording", "r1", "Call", "processing"),
                inboxRowJson("recording", "r2", "Old", "archived"),
                inboxRowJson("item", "r1", "Same id", "processing") }));
    awaitTask(model->reload());
    ASSERT_EQ(model->rows().size(), 3U);
    int changes = 0;
    QObject::connect(model.get(), &InboxViewModel::changed, [&] { ++changes; });
    const auto fetched = [](const char* id, RecordingStatus status, std::optional<std::int64_t> duration) {
        Recording recording;
        recording.id = id;
        recording.status = status;
        recording.durationSeconds = duration;
        return recording;
    };
    model->followRecording(fetched("r1", RecordingStatus::ready, 95));
    EXPECT_EQ(model->rows()[0].status, InboxStatus::ready);
    EXPECT_EQ(model->rows()[0].durationSeconds, 95);
    EXPECT_EQ(model->rows()[2].status, InboxStatus::processing) << "an item is not the recording";
    EXPECT_EQ(changes, 1);
    // The status is the same and the missing duration is ignored, so 95 stays and no signal is
    // sent.
    model->followRecording(fetched("r1", RecordingStatus::ready, std::nullopt));
    EXPECT_EQ(model->rows()[0].durationSeconds, 95) << "a duration is never taken away";
    EXPECT_EQ(changes, 1) << "nothing changed";
    // This is the second and last change. The archived row and the unknown id below leave the
    // count at 2.
    model->followRecording(fetched("r1", RecordingStatus::failed, 95));
    EXPECT_EQ(model->rows()[0].status, InboxStatus::failed);
    model->followRecording(fetched("r2", RecordingStatus::processing, std::nullopt));
    EXPECT_EQ(model->rows()[1].status, InboxStatus::archived);
    model->followRecording(fetched("elsewhere", RecordingStatus::ready, std::nullopt));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(inboxRequests().size(), 1) << "the list was not loaded again";
}

TEST_F(InboxViewModelTest, ConfigureWithTheSameFilterDoesNothingWhileSelectingItReloads)
{
    fake.on("GET", QStringLiteral("/api/inbox")).reply(200, inboxPageJson({ inboxRowJson("item", "1") }, "c"));
    awaitTask(model->reload());
    // The fixture built the model with no kind and no folder, so this filter equals the current
    // one and even the cursor is left alone.
    awaitTask(model->configure(std::nullopt, std::nullopt));
    EXPECT_EQ(inboxRequests().size(), 1);
    EXPECT_EQ(model->nextCursor(), QStringLiteral("c"));
    // The value is again the current one, yet choosing it asks the service a second time.
    awaitTask(model->selectSourceKind(std::nullopt));
    EXPECT_EQ(inboxRequests().size(), 2);
    // Kind and folder change together in one call and cost one request, the third, which carries
    // both.
    awaitTask(model->configure(InboxSourceKind::chat, QStringLiteral("f1")));
    ASSERT_EQ(inboxRequests().size(), 3);
    EXPECT_EQ(queryOf(inboxRequests()[2], "source_kind"), QStringLiteral("chat"));
    EXPECT_EQ(queryOf(inboxRequests()[2], "folder_id"), QStringLiteral("f1"));
}

TEST_F(InboxViewModelTest, RepliesForAnEarlierFolderOrAReloadedListAreDropped)
{
    // Replies for the old folder and for a further page are held back 300 ms, so the request made
    // later is answered first in both halves of the test.
    fake.on("GET", QStringLiteral("/api/inbox")).handle([](const RecordedRequest& request) {
        if (queryOf(request, "folder_id") == QLatin1String("old"))
            return FakeResponse::json(200, inboxPageJson({ inboxRowJson("item", "old") })).delay(300);
        if (hasQuery(request, "cursor"))
            return FakeResponse::json(200, inboxPageJson({ inboxRowJson("item", "page2") })).delay(300);
        return FakeResponse::json(200, inboxPageJson({ inboxRowJson("item", "new") }, "c2"));
    });
    // The earlier folder's reply arrives last and is not applied.
    auto earlier = model->configure(std::nullopt, QStringLiteral("old"));
    awaitTask(model->configure(std::nullopt, QStringLiteral("new")));
    awaitTask(std::move(earlier));
    ASSERT_EQ(model->rows().size(), 1u);
    EXPECT_EQ(model->rows()[0].id, "item:new");
    // The dropped reply must not leave the loading flag up either.
    EXPECT_FALSE(model->isLoading());

    // A further page of the list as it was before a reload is not appended.
    auto page = model->loadMore();
    // The reload starts while the further page is still on its way and replaces the list that page
    // belonged to.
    awaitTask(model->reload());
    awaitTask(std::move(page));
    ASSERT_EQ(model->rows().size(), 1u);
    EXPECT_EQ(model->rows()[0].id, "item:new");
    EXPECT_FALSE(model->isLoadingMore());
    // The late page has one row and no cursor. Had it been applied, there would be two rows and
    // "c2" would be gone.
    EXPECT_EQ(model->nextCursor(), QStringLiteral("c2"));
}

TEST_F(InboxViewModelTest, PasteSavesLinksAndNotesAndIgnoresBlankText)
{
    fake.on("POST", QStringLiteral("/api/items")).reply(201, itemJson("n1"));
    fake.on("GET", QStringLiteral("/api/inbox")).reply(200, inboxPageJson({ inboxRowJson("item", "n1", "New") }));

    // Text of nothing but white space ends the paste before any request, the inbox list included,
    // and leaves the model free for the next one.
    model->setDraft(QStringLiteral(" \n\t "));
    EXPECT_FALSE(awaitTask(model->submitPaste()));
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_FALSE(model->isAdding());

    struct Case {
        const char* draft;
        const char* source;
        const char* kind;
        const char* field;
        const char* value;
    };
    const Case cases[] = {
        { "  HTTPS://Example.com/A  ", "url", "article", "url", "HTTPS://Example.com/A" },
        { "http://x.y", "url", "article", "url", "http://x.y" },
        { "example.com/page", "paste", "note", "body", "example.com/page" },
        { "ftp://files.example", "paste", "note", "body", "ftp://files.example" },
    };
    int posts = 0;
    for (const Case& c : cases) {
        model->setDraft(QString::fromLatin1(c.draft));
        const auto detail = awaitTask(model->submitPaste());
        ASSERT_TRUE(detail) << c.draft;
        EXPECT_EQ(detail->id, "n1");
        const auto requests = fake.requests("POST", QStringLiteral("/api/items"));
        // The recorded list grows over the whole loop, so each case must add exactly one request
        // and the last entry is the one to examine.
        ASSERT_EQ(requests.size(), ++posts);
        const QByteArray body = requests.last().body;
        EXPECT_TRUE(body.contains(QByteArray("\"source\":\"") + c.source + "\"")) << body.constData();
        EXPECT_TRUE(body.contains(QByteArray("\"kind\":\"") + c.kind + "\"")) << body.constData();
        EXPECT_TRUE(body.contains(QByteArray("\"") + c.field + "\":\"" + c.value + "\"")) << body.constData();
        // The model has no folder and a paste has no title, so neither key appears in the body.
        EXPECT_FALSE(body.contains("\"title\""));
        EXPECT_FALSE(body.contains("\"folder_id\""));
        EXPECT_TRUE(model->draft().isEmpty());
        EXPECT_EQ(model->statusMessage(),
            QString::fromLatin1(c.field) == QLatin1String("url") ? QStringLiteral("Link added to Inbox.")
                                                                 : QStringLiteral("Text added to Inbox."));
    }
}

TEST_F(InboxViewModelTest, TheBusyGuardHoldsAcrossPasteUploadAndAsk)
{
    auto gate = std::make_shared<FakeGate>();
    // The reply is held until gate->open(), so the paste is sure to be unfinished during the three
    // calls that are refused.
    fake.on("POST", QStringLiteral("/api/items")).reply(FakeResponse::json(201, itemJson("n1")).after(gate));
    fake.on("GET", QStringLiteral("/api/inbox")).reply(200, inboxPageJson({}));
    model->setDraft(QStringLiteral("note"));
    auto paste = model->submitPaste();
    EXPECT_TRUE(model->isAdding());
    // Refused calls end at once with no value. They are awaited before the gate opens, so a guard
    // that queued them behind the paste would leave this line waiting.
    EXPECT_FALSE(awaitTask(model->submitPaste()));
    EXPECT_FALSE(awaitTask(model->startChat()));
    EXPECT_FALSE(awaitTask(model->upload({ writeFile("a.txt", "a"), "a.txt", 1, std::nullopt })));
    gate->open();
    const auto detail = awaitTask(std::move(paste));
    ASSERT_TRUE(detail);
    // Not on the reloaded page: a reference of the right kind and id.
    EXPECT_EQ(detail->kind, InboxSourceKind::item);
    EXPECT_EQ(detail->id, "n1");
    EXPECT_EQ(fake.requests("POST", QStringLiteral("/api/items")).size(), 1);
    // Counted after the paste is done: the refused chat and upload were dropped, not put off until
    // the model was free.
    EXPECT_TRUE(fake.requests("POST", QStringLiteral("/api/companion/chats")).isEmpty());
    EXPECT_TRUE(fake.requests("POST", QStringLiteral("/api/items/upload")).isEmpty());
    EXPECT_FALSE(model->isAdding());
}

TEST_F(InboxViewModelTest, AFailedPasteKeepsTheDraft)
{
    fake.on("POST", QStringLiteral("/api/items")).reply(500, R"({"detail":"nope"})");
    model->setDraft(QStringLiteral("keep me"));
    EXPECT_FALSE(awaitTask(model->submitPaste()));
    EXPECT_EQ(model->draft(), QStringLiteral("keep me"));
    EXPECT_EQ(model->errorMessage(), QStringLiteral("nope"));
    // The two messages exclude each other here: a failed paste shows its error and no success
    // text.
    EXPECT_FALSE(model->statusMessage());
}

TEST_F(InboxViewModelTest, UploadSendsTheFilePartAndFolderAndBecomesAnItemOrARecording)
{
    // The fixture's model has no folder, so a second one with "f9" is used first. The two uploads
    // together show the folder field sent and left out.
    InboxViewModel inFolder(client.get(), std::nullopt, QStringLiteral("f9"));
    fake.on("GET", QStringLiteral("/api/inbox"))
        .reply(200, inboxPageJson({ inboxRowJson("item", "u1"), inboxRowJson("recording", "r1") }));
    // The replies are used in turn: the first upload gets an item, the second a body with a
    // recording_id, which is what makes the result a recording.
    fake.on("POST", QStringLiteral("/api/items/upload"))
        .reply(201, itemJson("u1"))
        .reply(202, R"({"status":"processing","recording_id":"r1"})");
    const QString text = writeFile(QStringLiteral("notes.md"), QByteArray(200000, 'x'));
    std::vector<InboxViewModel::UploadProgress> seen;
    // The signal carries no progress itself, so the model is read at each one and moments without
    // progress are skipped.
    QObject::connect(&inFolder, &InboxViewModel::changed, &inFolder, [&] {
        if (inFolder.uploadProgress())
            seen.push_back(*inFolder.uploadProgress());
    });
    inFolder.selectUploadFile(text);
    ASSERT_TRUE(inFolder.selectedUploadFile());
    EXPECT_EQ(inFolder.selectedUploadFile()->filename, QStringLiteral("notes.md"));
    EXPECT_EQ(inFolder.selectedUploadFile()->byteCount, 200000);
    EXPECT_EQ(inFolder.uploadPhase(), InboxUploadPhase::selected());
    auto running = inFolder.uploadSelectedFile();
    // The phase has changed before the task is awaited, so a page can show the upload from the
    // moment it is started.
    EXPECT_EQ(inFolder.uploadPhase(), InboxUploadPhase::uploading(QStringLiteral("Uploading notes.md...")));
    const auto item = awaitTask(std::move(running));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, InboxSourceKind::item);
    EXPECT_EQ(item->id, "u1");
    EXPECT_EQ(inFolder.uploadPhase(), InboxUploadPhase::added(QStringLiteral("Added notes.md to Inbox.")));
    // Success lets go of the chosen file, whereas a failed upload keeps it.
    EXPECT_FALSE(inFolder.selectedUploadFile());
    ASSERT_FALSE(seen.empty());
    // At least, not exactly: the request body also holds the multipart headers and the folder
    // field around the 200000 bytes of the file. The last report must still reach its own total.
    EXPECT_GE(seen.back().sent, 200000);
    EXPECT_EQ(seen.back().sent, seen.back().total);
    const RecordedRequest sent = fake.requests("POST", QStringLiteral("/api/items/upload")).constFirst();
    EXPECT_TRUE(sent.body.contains(R"(name="file"; filename="notes.md")"));
    EXPECT_TRUE(sent.body.contains("Content-Type: text/markdown"));
    EXPECT_TRUE(sent.body.contains(R"(name="folder_id")"));
    EXPECT_TRUE(sent.body.contains("f9"));
    EXPECT_FALSE(sent.body.contains(R"(name="title")"));

    // The service answers that the audio became a recording.
    const QString audio = writeFile(QStringLiteral("call.wav"), test::toneWav(0.5, 0.3));
    // The file holds a real tone, because a media file without playable audio is refused before it
    // is sent.
    model->selectUploadFile(audio);
    const auto recording = awaitTask(model->uploadSelectedFile());
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->kind, InboxSourceKind::recording);
    EXPECT_EQ(recording->id, "r1");
    EXPECT_EQ(model->statusMessage(), QStringLiteral("Added call.wav to Inbox. Transcription has started."));
    // An item ends in the phase "added", a recording in "processing", since its transcription is
    // still to come.
    EXPECT_EQ(model->uploadPhase().kind(), InboxUploadPhase::Kind::processing);
    const RecordedRequest second = fake.requests("POST", QStringLiteral("/api/items/upload")).last();
    EXPECT_FALSE(second.body.contains(R"(name="folder_id")"));
}

TEST_F(InboxViewModelTest, AFailedUploadKeepsTheFileAndAFailedPickSelectsNothing)
{
    fake.on("POST", QStringLiteral("/api/items/upload")).reply(413, R"({"detail":"Too large"})");
    const QString path = writeFile(QStringLiteral("a.pdf"), "%PDF-1.4");
    model->selectUploadFile(path);
    EXPECT_FALSE(awaitTask(model->uploadSelectedFile()));
    EXPECT_EQ(model->uploadPhase().kind(), InboxUploadPhase::Kind::failed);
    // The phase and the model report the same text, the service's own detail, so a view may show
    // either.
    EXPECT_EQ(model->uploadPhase().message(), model->errorMessage());
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Too large"));
    // The file stays chosen and the busy flag is down, so the same upload can be started again
    // without another pick.
    ASSERT_TRUE(model->selectedUploadFile());
    EXPECT_FALSE(model->isAdding());
    EXPECT_FALSE(model->uploadProgress());

    // a.pdf is still selected at this point. A pick that can't be read clears it, so a later
    // upload can't send the earlier file by mistake.
    model->selectUploadFile(folder.filePath(QStringLiteral("missing.pdf")));
    EXPECT_FALSE(model->selectedUploadFile());
    EXPECT_EQ(model->uploadPhase().kind(), InboxUploadPhase::Kind::failed);
    EXPECT_EQ(model->errorMessage(), QStringLiteral("The file missing.pdf couldn't be read."));
}

TEST_F(InboxViewModelTest, AnEmptyFileOrAudioThatIsNotAudioIsRefusedBeforeItIsSent)
{
    // A file of zero bytes, plain words under an audio name and 4096 equal bytes under a video
    // name. The last two show that the content is examined and a fitting extension is not enough.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        { "empty.pdf", {}, "empty.pdf is empty. Choose a file with something in it." },
        { "song.mp3", "just some words, not audio at all\n",
            "song.mp3 has no audio that can be played. Choose an audio or video file." },
        { "clip.mp4", QByteArray(4096, 'z'),
            "clip.mp4 has no audio that can be played. Choose an audio or video file." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->selectUploadFile(writeFile(QString::fromLatin1(c.name), c.bytes));
        // The pick is accepted and the refusal comes with the upload, which is why the file is
        // still selected afterwards.
        EXPECT_FALSE(awaitTask(model->uploadSelectedFile()));
        EXPECT_EQ(model->uploadPhase().kind(), InboxUploadPhase::Kind::failed);
        EXPECT_EQ(model->errorMessage(), QString::fromUtf8(c.message));
        EXPECT_TRUE(model->selectedUploadFile()) << "kept for another try";
        EXPECT_FALSE(model->isAdding());
    }
    // Checked once after the loop, so it covers all three files.
    EXPECT_TRUE(fake.requests("POST", QStringLiteral("/api/items/upload")).isEmpty());
}

TEST_F(InboxViewModelTest, StartChatOpensTheNewThreadsRow)
{
    fake.on("POST", QStringLiteral("/api/companion/chats"))
        .reply(200, R"({"id":"c7","created_at":"2025-01-31T09:30:00Z","updated_at":"2025-01-31T09:30:00Z"})");
    // The new thread is on the list the service gives back, and the result refers to it by kind
    // and bare id, "c7", not by the row's id "chat:c7".
    fake.on("GET", QStringLiteral("/api/inbox")).reply(200, inboxPageJson({ inboxRowJson("chat", "c7") }));
    const auto detail = awaitTask(model->startChat());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->kind, InboxSourceKind::chat);
    EXPECT_EQ(detail->id, "c7");
    // A new chat needs no fields, but the body is still an empty JSON object and not empty text.
    EXPECT_EQ(fake.requests("POST", QStringLiteral("/api/companion/chats")).constFirst().body, "{}");
}

TEST(InboxUploadTypes, AcceptDocumentsMediaAndTheListedExtensions)
{
    const QStringList types = inboxUploadContentTypes();
    // A shorter list ends the test here. The first eight entries are then compared in order, so a
    // new type belongs after them.
    ASSERT_GE(types.size(), 8);
    EXPECT_EQ(types.mid(0, 8),
        QStringList({ "application/pdf", "text/plain", "text/html", "text/rtf", "text/csv", "application/json",
            "audio/*", "video/*" }));
    // Markdown is not among the first eight, so it has to come from the rest of the list.
    EXPECT_TRUE(types.contains(QStringLiteral("text/markdown")));
    EXPECT_TRUE(inboxUploadNameFilters().constFirst().contains(QStringLiteral("*.pdf")));
}
