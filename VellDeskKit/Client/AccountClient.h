#pragma once

#include "Client/ClientFamily.h"
#include "Client/MessageResponse.h"
#include "Models/AuthResponse.h"
#include "Models/DataOwnershipMap.h"
#include "Models/McpIngestionConnection.h"
#include "Models/SelfHostMigrationContract.h"
#include "Models/SelfHostProvision.h"
#include "Models/SystemInfo.h"
#include "Models/TelegramLinkStatus.h"
#include "Models/TranscriptionOptions.h"
#include "Models/UpdateSettingsRequest.h"
#include "Models/User.h"
#include "Models/UserIdentity.h"
#include "Models/UserSettings.h"
#include "Models/VoiceEnrollmentResponse.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vell {

// Sign-in and the account: settings, identity, voice sharing and enrolment,
// Telegram linking, the system's information and self-hosting, and the MCP
// source connections.
// Reached through APIClient::account(); every call goes through the client's
// one send step.
class AccountClient final : public ClientFamily {
public:
    using ClientFamily::ClientFamily;

    // Sign-in and the account. The returned tokens are the caller's to keep.
    // `register` is a keyword: the operation is `register_`.
    QCoro::Task<AuthResponse> register_(QString email, QString password, std::optional<QString> region,
        std::optional<QString> locale, bool acceptedLegalTerms);
    QCoro::Task<AuthResponse> login(QString email, QString password, std::optional<QString> locale);
    QCoro::Task<MessageResponse> requestMagicLink(QString email, std::optional<QString> client,
        std::optional<QString> region, std::optional<QString> locale, std::optional<bool> acceptedLegalTerms,
        std::optional<QString> legalTermsVersion, std::optional<QString> legalPrivacyVersion);
    QCoro::Task<MessageResponse> requestPasswordReset(QString email, std::optional<QString> locale);
    QCoro::Task<AuthResponse> verifyMagicLink(QString token);
    QCoro::Task<User> getCurrentUser();
    QCoro::Task<MessageResponse> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<MessageResponse> logout(std::optional<QString> refreshToken);
    QCoro::Task<MessageResponse> deleteAccount();

    // Settings, identity and voice sharing.
    // `deadlineSeconds`, when given, in place of the default overall deadline.
    QCoro::Task<UserSettings> getSettings(std::optional<double> deadlineSeconds = std::nullopt);
    QCoro::Task<TranscriptionOptions> getTranscriptionOptions();
    QCoro::Task<UserSettings> updateSettings(UpdateSettingsRequest update);
    QCoro::Task<UserIdentity> getIdentity();
    QCoro::Task<UserIdentity> updateIdentity(std::optional<QString> firstName, std::optional<QString> lastName);
    QCoro::Task<VoiceSharingState> getVoiceSharing();
    QCoro::Task<VoiceSharingState> enableVoiceSharing();
    QCoro::Task<VoiceSharingState> disableVoiceSharing();

    // A multipart upload, staged in a 0600 file on a worker thread and
    // streamed from disk; the staging file is removed on every road.
    QCoro::Task<VoiceEnrollmentResponse> enrollVoice(QByteArray audio, QString fileName, QString mimeType,
        std::optional<QString> displayName = std::nullopt, std::optional<QString> personId = std::nullopt);

    // Telegram linking.
    QCoro::Task<TelegramLinkStatus> getTelegramLink();
    QCoro::Task<TelegramPairing> startTelegramLink();
    QCoro::Task<TelegramLinkStatus> claimTelegramLink(QString code);
    QCoro::Task<void> deleteTelegramLink();

    // System information and self-hosting.
    QCoro::Task<SystemInfo> getSystemInfo();
    QCoro::Task<DataOwnershipMap> getSystemDataMap();
    QCoro::Task<SelfHostMigrationContract> getSelfHostMigrationContract();
    QCoro::Task<SelfHostProvisionResponse> provisionSelfHost(SelfHostProvisionRequest provision);

    // MCP source connections.
    QCoro::Task<std::vector<McpIngestionConnection>> listMcpConnections();
    QCoro::Task<McpIngestionConnection> createMcpConnection(QString serverLabel, QString serverUrl, QString authType,
        std::optional<QString> authToken, std::int64_t syncIntervalMinutes);
    QCoro::Task<McpIngestionConnection> updateMcpConnection(
        QString connectionId, std::optional<bool> enabled, std::optional<std::int64_t> syncIntervalMinutes);
    QCoro::Task<void> syncMcpConnection(QString connectionId);
    QCoro::Task<void> deleteMcpConnection(QString connectionId);
};

} // namespace vell
