// The development service's dictation routes: the streamed and the one-shot
// clean-up, the translation, the history and dictionary sync, and the
// assistant's chats (create, list, open, change, delete, and the answer to a
// message, which Ask Anything uses too). The clean-up tidies the
// text the way a light clean-up would (spaces, a capital letter, a full
// stop); the translation marks the text with the target language; the
// assistant repeats the question. Streams arrive word by word.
#include "Models/CompanionConversation.h"
#include "Models/DesktopActionQueue.h"
#include "support/DevServiceShared.h"

#include <QRegularExpression>
#include <QUuid>
#include <nlohmann/json.hpp>

namespace vell::test {

using namespace devservice;

namespace {

// Parses without exceptions: the last argument turns a syntax error into a discarded value. Valid
// JSON that is not an object, such as an array or a bare number, is refused as well, so a caller
// that gets a value can look up keys in it straight away.
std::optional<nlohmann::json> jsonBody(const RecordedRequest& request)
{
    auto parsed = nlohmann::json::parse(
        request.body.constData(), request.body.constData() + request.body.size(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

// A missing key and a value of another type, such as null or a number, both give nullopt. An empty
// string counts as present, so a caller that needs real text has to check for that itself.
std::optional<QString> stringField(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

// The blank line at the end closes the event. dump() escapes line breaks inside strings, so the
// JSON stays on a single data line however the text looks.
QByteArray sseEvent(const char* name, const nlohmann::json& data)
{
    return QByteArray("event: ") + name + "\ndata: " + QByteArray::fromStdString(data.dump()) + "\n\n";
}

// One token per word (each with the space before it), then `done`.
std::vector<QByteArray> wordTokens(const QString& text)
{
    // Callers add the `done` event themselves, since its fields differ. "Hello there." gives
    // "Hello" and " there.", which join to the same text again as long as the words are parted by
    // single spaces; both callers simplify the text first.
    std::vector<QByteArray> pieces;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size(); ++i)
        pieces.push_back(
            sseEvent("token", { { "text", ((i ? QStringLiteral(" ") : QString()) + words[i]).toStdString() } }));
    return pieces;
}

Timestamp nowStamp()
{
    return timestampOf(QDateTime::currentDateTimeUtc());
}

// "/api/companion/chats/<id>" or ".../<id>/<rest>": the id and the rest.
std::optional<std::pair<QString, QString>> chatPathParts(const RecordedRequest& request)
{
    // The id ends at the first slash and the rest is optional: "/api/companion/chats/7/messages"
    // gives "7" and "messages", while "/api/companion/chats/7" gives "7" and an empty rest. The
    // path is decoded before the match, so an encoded slash parts the id from the rest like a
    // plain one.
    static const QRegularExpression pattern(QStringLiteral("^/api/companion/chats/([^/]+)(?:/(.*))?$"));
    const auto match = pattern.match(QUrl::fromPercentEncoding(request.path));
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair { match.captured(1), match.captured(2) };
}

} // namespace

// Each account's chats, newest change first when listed.
struct DevService::ChatState {
    // Keyed by account id, so a chat id of one account is not found under another. The vectors
    // stay in order of creation; sorting happens on the copy made for the list.
    std::map<QString, std::vector<CompanionConversationDetail>> byAccount;

    // The pointer leads into the account's vector and holds only until a chat is added to or
    // erased from it, so use it within one request. Looking up an unknown account leaves an empty
    // list behind for it.
    CompanionConversationDetail* find(const QString& accountId, const QString& chatId)
    {
        auto& chats = byAccount[accountId];
        const auto found = std::find_if(
            chats.begin(), chats.end(), [&](const auto& chat) { return chat.id == chatId.toStdString(); });
        return found == chats.end() ? nullptr : &*found;
    }
};

// "  hello   world " becomes "Hello world.", and "is it on?" becomes "Is it on?" because it
// already ends a sentence.
QString DevService::tidiedDictation(const QString& text)
{
    QString tidied = text.simplified();
    // Blank text has no first or last character to look at, so it must leave here, and it comes
    // back empty without a full stop.
    if (tidied.isEmpty())
        return tidied;
    tidied[0] = tidied[0].toUpper();
    if (!QStringLiteral(".!?").contains(tidied.back()))
        tidied += QLatin1Char('.');
    return tidied;
}

void DevService::installDictationRoutes()
{
    // Every route needs a signed-in account and a JSON body with a text field.
    const auto textOf = [this](const RecordedRequest& request, const char* key) -> std::optional<QString> {
        // A missing account and an unusable body both end as nullopt here; `refused` looks at the
        // account again to tell them apart.
        if (!bearerAccount(request))
            return std::nullopt;
        const auto object = jsonBody(request);
        return object ? stringField(*object, key) : std::nullopt;
    };
    // Call this only once a request is known to be unusable: for a signed-in account it answers
    // 422 without looking at the body.
    const auto refused = [this](const RecordedRequest& request) {
        return bearerAccount(request) ? detail(422, "Malformed request") : detail(401, "Not authenticated");
    };

    m_http.on("POST", QStringLiteral("/api/dictation/cleanup/stream"))
        .handle([textOf, refused](const RecordedRequest& request) {
            // An empty text is accepted, as the field is there. It yields no tokens, so the stream
            // then holds just the `done` event with an empty text.
            const auto text = textOf(request, "text");
            if (!text)
                return refused(request);
            const QString cleaned = tidiedDictation(*text);
            std::vector<QByteArray> pieces = wordTokens(cleaned);
            // The last event carries the whole cleaned text, so a client can take it from there
            // instead of joining the tokens.
            pieces.push_back(sseEvent(
                "done", { { "text", cleaned.toStdString() }, { "model", "dev-cleanup" }, { "latency_ms", 5 } }));
            return FakeResponse::eventStream(std::move(pieces), 20);
        });
    m_http.on("POST", QStringLiteral("/api/dictation/cleanup"))
        .handle([textOf, refused](const RecordedRequest& request) {
            const auto text = textOf(request, "text");
            if (!text)
                return refused(request);
            return FakeResponse::json(200,
                QByteArray::fromStdString(nlohmann::json { { "text", tidiedDictation(*text).toStdString() } }.dump()));
        });
    m_http.on("POST", QStringLiteral("/api/dictation/translate"))
        .handle([this, refused](const RecordedRequest& request) {
            // Without an account the body is not parsed, and the empty result passes through both
            // field lookups, so the one check below covers every refusal.
            const auto object = bearerAccount(request) ? jsonBody(request) : std::nullopt;
            const auto text = object ? stringField(*object, "text") : std::nullopt;
            const auto code = object ? stringField(*object, "target_language_code") : std::nullopt;
            if (!text || !code || code->isEmpty())
                return refused(request);
            // "hello" with the code "de" gives "[de] Hello.". Both values go into a single arg()
            // call, so a "%1" or "%2" inside the dictated text is not taken for a placeholder.
            const QString translated = QStringLiteral("[%1] %2").arg(*code, tidiedDictation(*text));
            return FakeResponse::json(
                200, QByteArray::fromStdString(nlohmann::json { { "text", translated.toStdString() } }.dump()));
        });

    m_dictationSync = std::make_unique<FakeDictationService>(m_http);

    m_chats = std::make_shared<ChatState>();
    // The handlers hold their own shared pointer to the state, so the chats live as long as a
    // handler that uses them.
    const auto chats = m_chats;
    m_http.on("POST", QStringLiteral("/api/companion/chats")).handle([this, chats](const RecordedRequest& request) {
        const Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        CompanionConversationDetail chat;
        // Without braces the id is a plain path segment, which chatPathParts reads back unchanged.
        chat.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        chat.createdAt = chat.updatedAt = nowStamp();
        chats->byAccount[QString::fromStdString(account->user.id)].push_back(chat);
        // The cast picks the base type for the answer, which leaves out what the detail type adds.
        return reply(200, static_cast<const CompanionConversation&>(chat));
    });
    m_http.on("GET", QStringLiteral("/api/companion/chats")).handle([this, chats](const RecordedRequest& request) {
        const Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        CompanionConversationList list;
        for (const auto& chat : chats->byAccount[QString::fromStdString(account->user.id)])
            list.chats.push_back(chat);
        // Stable, so chats changed at the same instant keep their order of creation.
        std::stable_sort(list.chats.begin(), list.chats.end(),
            [](const auto& a, const auto& b) { return a.updatedAt > b.updatedAt; });
        return reply(200, list);
    });
    // One chat: "/api/companion/chats/<id>", opened with its messages, changed or deleted.
    m_http.on("GET", QStringLiteral("/api/companion/chats/*")).handle([this, chats](const RecordedRequest& request) {
        const Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const auto parts = chatPathParts(request);
        // A path with something after the id, an unknown id and a chat of another account all end
        // as a null pointer, and so as the same 404.
        auto* chat = parts && parts->second.isEmpty()
            ? chats->find(QString::fromStdString(account->user.id), parts->first)
            : nullptr;
        return chat ? reply(200, *chat) : detail(404, "Chat not found");
    });
    m_http.on("PATCH", QStringLiteral("/api/companion/chats/*")).handle([this, chats](const RecordedRequest& request) {
        const Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const auto parts = chatPathParts(request);
        auto* chat = parts && parts->second.isEmpty()
            ? chats->find(QString::fromStdString(account->user.id), parts->first)
            : nullptr;
        if (!chat)
            return detail(404, "Chat not found");
        const auto object = jsonBody(request);
        if (!object)
            return detail(422, "Malformed request");
        // One stamp serves the whole change, so pinnedAt or archivedAt equals updatedAt exactly.
        const Timestamp now = nowStamp();
        if (const auto title = stringField(*object, "title"))
            chat->title = title->toStdString();
        // A field that is absent or not a boolean leaves the chat as it was and is not refused.
        // True sets the date anew even if the chat is already pinned; false clears it.
        if (const auto pinned = object->find("pinned"); pinned != object->end() && pinned->is_boolean())
            chat->pinnedAt = pinned->get<bool>() ? std::optional(now) : std::nullopt;
        if (const auto archived = object->find("archived"); archived != object->end() && archived->is_boolean())
            chat->archivedAt = archived->get<bool>() ? std::optional(now) : std::nullopt;
        // Moves on with any JSON object, even an empty one, which brings the chat to the front of
        // the list.
        chat->updatedAt = now;
        return reply(200, static_cast<const CompanionConversation&>(*chat));
    });
    m_http.on("DELETE", QStringLiteral("/api/companion/chats/*")).handle([this, chats](const RecordedRequest& request) {
        const Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const auto parts = chatPathParts(request);
        if (!parts || !parts->second.isEmpty())
            return detail(404, "Chat not found");
        // The number of erased chats decides the answer, so deleting the same chat twice gives 404
        // the second time.
        const auto erased = std::erase_if(chats->byAccount[QString::fromStdString(account->user.id)],
            [&](const auto& chat) { return chat.id == parts->first.toStdString(); });
        return erased ? message("Chat deleted") : detail(404, "Chat not found");
    });
    // A message of a chat: "/api/companion/chats/<id>/messages"; both the
    // question and the answer are kept with the chat.
    m_http.on("POST", QStringLiteral("/api/companion/chats/*"))
        .handle([this, chats, textOf, refused](const RecordedRequest& request) {
            const auto parts = chatPathParts(request);
            // For "actions/a1/desktop_result" the captured action id is "a1".
            static const QRegularExpression desktopResult(QStringLiteral("^actions/([^/]+)/desktop_result$"));
            // An unreadable path gets an empty match, which fails hasMatch() and falls through to
            // the 404 below.
            if (const auto result = parts ? desktopResult.match(parts->second) : QRegularExpressionMatch();
                result.hasMatch()) {
                // The outcome of a desktop action the chat proposed.
                const Account* account = bearerAccount(request);
                if (!account)
                    return detail(401, "Not authenticated");
                if (!chats->find(QString::fromStdString(account->user.id), parts->first))
                    return detail(404, "Chat not found");
                const auto sent = body<DesktopResultRequest>(request);
                if (!sent)
                    return detail(422, "Malformed request");
                // Nothing is stored: the answer sends back the action id from the path and the
                // status from the body.
                DesktopResultResponse answer;
                answer.actionId = result.captured(1).toStdString();
                answer.status = std::string(json::enumToString(sent->status));
                return reply(200, answer);
            }
            if (!parts || parts->second != QLatin1String("messages"))
                return detail(404, "Not Found");
            const auto question = textOf(request, "content");
            if (!question)
                return refused(request);
            // No null check is needed: textOf gave a question, which it does only for a signed-in
            // account.
            const Account* account = bearerAccount(request);
            auto* chat = chats->find(QString::fromStdString(account->user.id), parts->first);
            if (!chat)
                return detail(404, "Chat not found");
            const QString answer = QStringLiteral("You asked: %1").arg(question->simplified());
            // Made up front because the stored answer and the `done` event must carry the same id.
            const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const Timestamp now = nowStamp();
            CompanionMessage asked;
            asked.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            asked.role = CompanionMessageRole::user;
            asked.content = CompanionMessageContent::text(question->toStdString());
            asked.createdAt = now;
            CompanionMessage answered;
            answered.id = messageId.toStdString();
            answered.role = CompanionMessageRole::assistant;
            answered.content = CompanionMessageContent::text(answer.toStdString());
            answered.model = "dev-assistant";
            answered.createdAt = now;
            // Both messages have the same createdAt, so their place in the vector is what puts the
            // question before the answer. They are stored before the stream is returned, so the
            // chat holds the full answer whether or not the client reads to the end.
            chat->messages.push_back(std::move(asked));
            chat->messages.push_back(std::move(answered));
            // The first question names a chat that has no title, cut to 40 characters; a title set
            // by PATCH is kept.
            if (!chat->title)
                chat->title = question->simplified().left(40).toStdString();
            chat->lastMessageAt = chat->updatedAt = now;
            std::vector<QByteArray> pieces = wordTokens(answer);
            pieces.push_back(sseEvent("done",
                { { "message_id", messageId.toStdString() }, { "model", "dev-assistant" }, { "latency_ms", 5 } }));
            return FakeResponse::eventStream(std::move(pieces), 40);
        });
}

} // namespace vell::test
