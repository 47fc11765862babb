#pragma once

#include "Core/ShellBackend.h"

namespace vell {

class APIClient;

// The shell's service operations over the one APIClient: each call forwards
// to the client's operation of the same name and returns its task, so the
// client's token handling (bearer, refresh and retry) applies to all of them.
class ClientShellBackend final : public ShellBackend {
public:
    explicit ClientShellBackend(APIClient& client)
        : m_client(client)
    {
    }

    QCoro::Task<AuthResponse> login(QString email, QString password, std::optional<QString> locale) override;
    QCoro::Task<AuthResponse> registerAccount(QString email, QString password, std::optional<QString> region,
        std::optional<QString> locale, bool acceptedLegalTerms) override;
    QCoro::Task<MessageResponse> requestMagicLink(QString email, QString clientName, std::optional<QString> region,
        std::optional<QString> locale, std::optional<bool> acceptedLegalTerms) override;
    QCoro::Task<MessageResponse> requestPasswordReset(QString email, std::optional<QString> locale) override;
    QCoro::Task<AuthResponse> verifyMagicLink(QString token) override;
    QCoro::Task<User> getCurrentUser() override;
    QCoro::Task<MessageResponse> logout(std::optional<QString> refreshToken) override;
    QCoro::Task<MessageResponse> deleteAccount() override;
    QCoro::Task<UserSettings> getSettings() override;
    QCoro::Task<UserSettings> updateSettings(UpdateSettingsRequest request) override;
    QCoro::Task<std::vector<Recording>> listRecordings(
        int skip, int limit, std::optional<RecordingType> type, std::optional<QString> folderId, bool trashed) override;

private:
    APIClient& m_client;
};

} // namespace vell
