// Assistant chats: create, list page by page, open with a page of messages,
// change and delete. Sending a message streams its answer and lives with
// the other event streams.
#include "Client/APIClientCalls.h"
#include "Client/AssistantClient.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/PathSegment.h"
#include "Client/RequestBodies.h"

namespace vell {

namespace {

// The escaped path of one chat, shared by opening, changing and deleting; the HTTP method tells
// the three apart.
QString chatPath(const QString& chatId)
{
    return QStringLiteral("/api/companion/chats/") + pathSegment(chatId);
}

} // namespace

// The scope is optional, yet a body object is sent either way. The scope is moved, so it must not
// be read after this line.
QCoro::Task<CompanionConversation> AssistantClient::createCompanionChat(std::optional<CompanionScope> scope)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/companion/chats"));
    spec.body(CreateCompanionChatBody { std::move(scope) });
    co_return co_await request<CompanionConversation>(std::move(spec));
}

QCoro::Task<CompanionConversationList> AssistantClient::listCompanionChats(
    std::optional<int> limit, std::optional<QString> before)
{
    QueryList query;
    // Both parts are optional and independent: a first page can be asked for with no before, and
    // before can be given without a limit.
    query.addNumberIf("limit", limit).addIf("before", before);
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/companion/chats"));
    spec.query(query.items());
    co_return co_await request<CompanionConversationList>(std::move(spec));
}

// The two parameters page through the messages inside the chat, not through chats, hence their
// names differ from those in listCompanionChats.
QCoro::Task<CompanionConversationDetail> AssistantClient::getCompanionChat(
    QString chatId, std::optional<int> messagesLimit, std::optional<QString> beforeMessageId)
{
    QueryList query;
    query.addNumberIf("messages_limit", messagesLimit).addIf("before_message_id", beforeMessageId);
    APIRequest spec(HTTPMethod::GET, chatPath(chatId));
    spec.query(query.items());
    co_return co_await request<CompanionConversationDetail>(std::move(spec));
}

// One PATCH serves renaming, rescoping, pinning and archiving, with nullopt for whatever the
// caller leaves unset. For the two flags, false is a given value and differs from nullopt: false
// asks to unpin or unarchive.
QCoro::Task<CompanionConversation> AssistantClient::updateCompanionChat(QString chatId, std::optional<QString> title,
    std::optional<CompanionScope> scope, std::optional<bool> pinned, std::optional<bool> archived)
{
    APIRequest spec(HTTPMethod::PATCH, chatPath(chatId));
    // Filled by position; pinned and archived have the same type, so their order matters and the
    // compiler will not check it.
    spec.body(UpdateCompanionChatBody { stdText(title), std::move(scope), pinned, archived });
    co_return co_await request<CompanionConversation>(std::move(spec));
}

QCoro::Task<void> AssistantClient::deleteCompanionChat(QString chatId)
{
    APIRequest spec(HTTPMethod::DELETE, chatPath(chatId));
    co_await requestVoid(std::move(spec));
}

} // namespace vell
