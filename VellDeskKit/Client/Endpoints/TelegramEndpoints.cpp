// Linking the account to the service's Telegram bot.
#include "Client/APIClientCalls.h"
#include "Client/AccountClient.h"
#include "Client/RequestBodies.h"

namespace vell {

// Reads, starts, claims and removes the account's Telegram link, one request per method. Starting
// returns a TelegramPairing, while claiming a code returns the same TelegramLinkStatus that
// getTelegramLink reads.
QCoro::Task<TelegramLinkStatus> AccountClient::getTelegramLink()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/telegram/link"));
    co_return co_await request<TelegramLinkStatus>(std::move(spec));
}

QCoro::Task<TelegramPairing> AccountClient::startTelegramLink()
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/telegram/link/start"));
    // Starting takes no input, but the POST is still given a body, an EmptyBody.
    spec.body(EmptyBody {});
    co_return co_await request<TelegramPairing>(std::move(spec));
}

QCoro::Task<TelegramLinkStatus> AccountClient::claimTelegramLink(QString code)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/telegram/link/claim"));
    // toStdString encodes the code as UTF-8; it is otherwise passed on as given, even when empty.
    spec.body(TelegramLinkCodeClaimRequest { code.toStdString() });
    co_return co_await request<TelegramLinkStatus>(std::move(spec));
}

QCoro::Task<void> AccountClient::deleteTelegramLink()
{
    APIRequest spec(HTTPMethod::DELETE, QStringLiteral("/api/telegram/link"));
    co_await requestVoid(std::move(spec));
}

} // namespace vell
