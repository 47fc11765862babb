// The development service answers what the desktop dictation asks of it
// over the real client: translation, cleanup, Ask Anything, and the history's
// and dictionary's sync (what scripts/run's dictation pages need).
#include "Client/AccountClient.h"
#include "Client/AssistantClient.h"
#include "Dictation/Engine/DictationManagerEnvironment.h"
#include "Dictation/Stores/DictationDictionaryStore.h"
#include "Dictation/Stores/DictationFileWriter.h"
#include "Dictation/Stores/DictationHistoryStore.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

// Wraps the stream's next step in a task, the form awaitTask is given throughout these tests. The
// stream is taken by reference, so it must outlive the task; the callers keep it in a local
// variable. An empty optional means that the stream has ended.
template <class T> QCoro::Task<std::optional<T>> nextOf(AsyncStream<T>& stream)
{
    co_return co_await stream.next();
}

} // namespace

TEST(DictationDevService, AnswersTranslationCleanupAndAskAnythingOverTheRealClient)
{
    DevService service;
    APIClient client(service.baseUrl());
    const auto account = service.seededAccount();
    // Made before the login and used on both sides of it, so the translation that succeeds below
    // also shows that the backend picks up a token set on the client later.
    const auto backend = makeClientDictationBackend(client);
    // Signed out: refused.
    EXPECT_THROW(awaitTask(backend->translateDictation(
                     QStringLiteral("hello"), QStringLiteral("ru"), QStringLiteral("Russian"), {}, std::nullopt)),
        std::exception);
    const AuthResponse tokens = awaitTask(client.account().login(account.email, account.password, std::nullopt));
    client.setAccessToken(QString::fromStdString(tokens.accessToken));

    // The input has stray spaces on purpose: "  hello   there " comes back trimmed, with single
    // spaces, a capital and a full stop, behind the target code in brackets.
    EXPECT_EQ(awaitTask(backend->translateDictation(QStringLiteral("  hello   there "), QStringLiteral("ru"),
                  QStringLiteral("Russian"), {}, std::nullopt)),
        QStringLiteral("[ru] Hello there."));

    auto cleanup = awaitTask(backend->streamDictationCleanup(QStringLiteral("so what"), {}, std::nullopt));
    QString tokensSeen;
    std::optional<std::string> done;
    // Runs until the stream itself ends; a Done event does not leave the loop, so a stream left
    // open after Done would keep the test waiting here.
    while (auto event = awaitTask(nextOf(cleanup))) {
        if (const auto* token = std::get_if<DictationCleanupStreamEvent::Token>(&event->value()))
            tokensSeen += QString::fromStdString(token->text);
        // Stays nullopt if no Done arrives, which the comparison below tells apart from a Done
        // with empty text.
        if (const auto* finished = std::get_if<DictationCleanupStreamEvent::Done>(&event->value()))
            done = finished->text;
    }
    EXPECT_EQ(tokensSeen, QStringLiteral("So what."));
    EXPECT_EQ(done, std::optional<std::string>("So what."));

    const QString chat = awaitTask(backend->createCompanionChat());
    EXPECT_FALSE(chat.isEmpty());
    auto answer = awaitTask(backend->sendCompanionMessage(chat, QStringLiteral("what time is it")));
    QString text;
    bool finished = false;
    while (auto event = awaitTask(nextOf(answer))) {
        if (const auto* token = event->as<CompanionStreamEvent::Token>())
            text += QString::fromStdString(token->text);
        // Once set it stays set, so an event that follows Done cannot clear it.
        finished = finished || event->as<CompanionStreamEvent::Done>();
    }
    EXPECT_EQ(text, QStringLiteral("You asked: what time is it"));
    EXPECT_TRUE(finished);
}

// What "scripts/run" needs for the History and Dictionary pages' sync and the
// chat panel: every route answers, and what one pass uploads the next
// install takes over.
TEST(DictationDevService, SyncsHistoryAndDictionaryAndKeepsChats)
{
    // The counts of exactly one below rely on an account that starts without history, words or
    // chats.
    DevService service;
    APIClient client(service.baseUrl());
    const auto account = service.seededAccount();
    const AuthResponse tokens = awaitTask(client.account().login(account.email, account.password, std::nullopt));
    client.setAccessToken(QString::fromStdString(tokens.accessToken));

    // Two folders stand for two installs: the second pair of stores finds no files of the first,
    // so what it holds must have come from the service.
    QTemporaryDir first;
    QTemporaryDir second;
    // Shared by both pairs of stores and declared before them, so it is destroyed after them.
    DictationFileWriter writer;
    {
        DictationHistoryStore history(writer, first.path());
        DictationDictionaryStore dictionary(writer, first.path());
        // Both items are added before the stores have a client, so they start out as local data
        // that the sync still has to upload.
        history.addEntry(QStringLiteral("kept on the service"), std::nullopt, 2);
        dictionary.addWord(QStringLiteral("VellDesk"), QStringLiteral("Vell Desk"));
        history.setApiClient(&client);
        dictionary.setApiClient(&client);
        awaitTask(history.hydrateFromServer());
        awaitTask(dictionary.hydrateFromServer());
        writer.flush();
    }
    DictationHistoryStore history(writer, second.path());
    DictationDictionaryStore dictionary(writer, second.path());
    history.setApiClient(&client);
    dictionary.setApiClient(&client);
    awaitTask(history.hydrateFromServer());
    awaitTask(dictionary.hydrateFromServer());
    // An ASSERT, since the next line reads element 0 and must not run on an empty list.
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.entries()[0].rawText, "kept on the service");
    ASSERT_EQ(dictionary.words().size(), 1u);
    EXPECT_EQ(dictionary.words()[0].word, "VellDesk");

    // Chats: created, answered, opened with both messages, listed, renamed, deleted.
    const auto backend = makeClientDictationBackend(client);
    const QString chat = awaitTask(backend->createCompanionChat());
    auto answer = awaitTask(backend->sendCompanionMessage(chat, QStringLiteral("what time is it")));
    // Reads the answer to its end before the chat is opened, because the check below expects the
    // question and the complete reply, in that order.
    while (awaitTask(nextOf(answer))) { }
    const CompanionConversationDetail opened = awaitTask(client.assistant().getCompanionChat(chat, 50, std::nullopt));
    ASSERT_EQ(opened.messages.size(), 2u);
    EXPECT_EQ(opened.messages[0].role, CompanionMessageRole::user);
    EXPECT_EQ(opened.messages[1].plainText(), "You asked: what time is it");
    const auto listed = awaitTask(client.assistant().listCompanionChats(20, std::nullopt));
    ASSERT_EQ(listed.chats.size(), 1u);
    EXPECT_EQ(listed.chats[0].id, chat.toStdString());
    // One call renames and pins: the reply must carry the new title and, for the true argument, a
    // pinnedAt value.
    const auto renamed = awaitTask(
        client.assistant().updateCompanionChat(chat, QStringLiteral("Time"), std::nullopt, true, std::nullopt));
    EXPECT_EQ(renamed.title, std::optional<std::string>("Time"));
    EXPECT_TRUE(renamed.pinnedAt.has_value());
    awaitTask(client.assistant().deleteCompanionChat(chat));
    // The same read succeeded before the deletion, so the exception comes from the chat being
    // gone.
    EXPECT_THROW(awaitTask(client.assistant().getCompanionChat(chat, 50, std::nullopt)), std::exception);
}
