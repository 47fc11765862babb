#pragma once

#include "Shell/ShellBackend.h"

namespace vell {

// The account operations of a build whose client has no sign-in endpoints:
// every call fails with a clear error instead of pretending to succeed.
class UnavailableShellBackend final : public ShellBackend {
public:
    QCoro::Task<AuthResponse> login(QString, QString, std::optional<QString>) override;
    QCoro::Task<AuthResponse> registerAccount(
        QString, QString, std::optional<QString>, std::optional<QString>, bool) override;
    QCoro::Task<MessageResponse> requestMagicLink(
        QString, QString, std::optional<QString>, std::optional<QString>, std::optional<bool>) override;
    QCoro::Task<MessageResponse> requestPasswordReset(QString, std::optional<QString>) override;
    QCoro::Task<AuthResponse> verifyMagicLink(QString) override;
    QCoro::Task<User> getCurrentUser() override;
    QCoro::Task<MessageResponse> logout(std::optional<QString>) override;
    QCoro::Task<MessageResponse> deleteAccount() override;
    QCoro::Task<UserSettings> getSettings() override;
    QCoro::Task<UserSettings> updateSettings(UpdateSettingsRequest) override;
    QCoro::Task<std::vector<Recording>> listRecordings(
        int, int, std::optional<RecordingType>, std::optional<QString>, bool) override;
};

} // namespace vell
