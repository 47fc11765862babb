#include "Shell/ClientShellBackend.h"

#include "Client/AccountClient.h"
#include "Client/RecordingsClient.h"

namespace vell {

// The client's operations take their arguments by value and start at once,
// so handing their tasks back unawaited is safe.

QCoro::Task<AuthResponse> ClientShellBackend::login(QString email, QString password, std::optional<QString> locale)
{
    return m_client.account().login(std::move(email), std::move(password), std::move(locale));
}

QCoro::Task<AuthResponse> ClientShellBackend::registerAccount(QString email, QString password,
    std::optional<QString> region, std::optional<QString> locale, bool acceptedLegalTerms)
{
    return m_client.account().register_(
        std::move(email), std::move(password), std::move(region), std::move(locale), acceptedLegalTerms);
}

QCoro::Task<MessageResponse> ClientShellBackend::requestMagicLink(QString email, QString clientName,
    std::optional<QString> region, std::optional<QString> locale, std::optional<bool> acceptedLegalTerms)
{
    // The shell sends no legal document versions with a link request.
    return m_client.account().requestMagicLink(std::move(email), std::optional<QString>(std::move(clientName)),
        std::move(region), std::move(locale), acceptedLegalTerms, std::nullopt, std::nullopt);
}

QCoro::Task<MessageResponse> ClientShellBackend::requestPasswordReset(QString email, std::optional<QString> locale)
{
    return m_client.account().requestPasswordReset(std::move(email), std::move(locale));
}

QCoro::Task<AuthResponse> ClientShellBackend::verifyMagicLink(QString token)
{
    return m_client.account().verifyMagicLink(std::move(token));
}

QCoro::Task<User> ClientShellBackend::getCurrentUser()
{
    return m_client.account().getCurrentUser();
}

QCoro::Task<MessageResponse> ClientShellBackend::logout(std::optional<QString> refreshToken)
{
    return m_client.account().logout(std::move(refreshToken));
}

QCoro::Task<MessageResponse> ClientShellBackend::deleteAccount()
{
    return m_client.account().deleteAccount();
}

QCoro::Task<UserSettings> ClientShellBackend::getSettings()
{
    // The whole reply within the time-out of an idle one: a reply that
    // trickles holds the start no longer than one that stops.
    return m_client.account().getSettings(APIClient::kDefaultTimeoutSeconds);
}

QCoro::Task<UserSettings> ClientShellBackend::updateSettings(UpdateSettingsRequest request)
{
    return m_client.account().updateSettings(std::move(request));
}

QCoro::Task<std::vector<Recording>> ClientShellBackend::listRecordings(
    int skip, int limit, std::optional<RecordingType> type, std::optional<QString> folderId, bool trashed)
{
    return m_client.recordings().listRecordings(skip, limit, type, std::move(folderId), trashed);
}

} // namespace vell
