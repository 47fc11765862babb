#pragma once

#include "Client/MessageResponse.h"
#include "Models/AuthResponse.h"
#include "Models/Recording.h"
#include "Models/RecordingType.h"
#include "Models/UpdateSettingsRequest.h"
#include "Models/User.h"
#include "Models/UserSettings.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace vell {

// The service operations the shell calls: sign-in and account, settings and
// the tray's recent recordings. Each fails with APIError. The application's
// implementation forwards to the one APIClient.
class ShellBackend {
public:
    virtual ~ShellBackend() = default;
    virtual QCoro::Task<AuthResponse> login(QString email, QString password, std::optional<QString> locale) = 0;
    virtual QCoro::Task<AuthResponse> registerAccount(QString email, QString password, std::optional<QString> region,
        std::optional<QString> locale, bool acceptedLegalTerms)
        = 0;
    virtual QCoro::Task<MessageResponse> requestMagicLink(QString email, QString clientName,
        std::optional<QString> region, std::optional<QString> locale, std::optional<bool> acceptedLegalTerms)
        = 0;
    virtual QCoro::Task<MessageResponse> requestPasswordReset(QString email, std::optional<QString> locale) = 0;
    virtual QCoro::Task<AuthResponse> verifyMagicLink(QString token) = 0;
    virtual QCoro::Task<User> getCurrentUser() = 0;
    virtual QCoro::Task<MessageResponse> logout(std::optional<QString> refreshToken) = 0;
    virtual QCoro::Task<MessageResponse> deleteAccount() = 0;
    // The start waits on this one (the region's sync): the application's
    // implementation ends it within the client's 60-second limit, whether
    // the reply stops or trickles.
    virtual QCoro::Task<UserSettings> getSettings() = 0;
    virtual QCoro::Task<UserSettings> updateSettings(UpdateSettingsRequest request) = 0;
    virtual QCoro::Task<std::vector<Recording>> listRecordings(
        int skip, int limit, std::optional<RecordingType> type, std::optional<QString> folderId, bool trashed)
        = 0;
};

} // namespace vell
