// Linking the account to the service's Telegram bot.
#include "Client/APIClientCalls.h"
#include "Client/RequestBodies.h"

namespace vell {

QCoro::Task<TelegramLinkStatus> APIClient::getTelegramLink()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/telegram/link"));
    co_return co_await request<TelegramLinkStatus>(std::move(spec));
}

QCoro::Task<TelegramPairing> APIClient::startTelegramLink()
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/telegram/link/start"));
    spec.body(EmptyBody {});
    co_return co_await request<TelegramPairing>(std::move(spec));
}

QCoro::Task<TelegramLinkStatus> APIClient::claimTelegramLink(QString code)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/telegram/link/claim"));
    spec.body(TelegramLinkCodeClaimRequest { code.toStdString() });
    co_return co_await request<TelegramLinkStatus>(std::move(spec));
}

QCoro::Task<void> APIClient::deleteTelegramLink()
{
    APIRequest spec(HTTPMethod::DELETE, QStringLiteral("/api/telegram/link"));
    co_await requestVoid(std::move(spec));
}

} // namespace vell
