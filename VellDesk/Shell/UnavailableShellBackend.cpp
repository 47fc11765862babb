/*
 * Implements the account operations as coroutines that all fail with the same 501 error. Arguments
 * are ignored, no request is sent and no state is kept, since each body goes straight to one
 * throwing helper. The caller meets the error when it awaits the task, not at the call.
 */
#include "Shell/UnavailableShellBackend.h"

#include "Foundation/APIError.h"

namespace vell {

namespace {
[[noreturn]] void unavailable()
{
    throw APIError::httpError(501, QStringLiteral("This build cannot reach the service's account operations."));
}
} // namespace

QCoro::Task<AuthResponse> UnavailableShellBackend::login(QString, QString, std::optional<QString>)
{
    // The co_return below is never reached, yet it makes this function a coroutine. Without it the
    // exception would leave the call directly instead of being held in the task until awaited; the
    // other methods rely on the same pairing.
    unavailable();
    co_return {};
}
QCoro::Task<AuthResponse> UnavailableShellBackend::registerAccount(
    QString, QString, std::optional<QString>, std::optional<QString>, bool)
{
    unavailable();
    co_return {};
}
QCoro::Task<MessageResponse> UnavailableShellBackend::requestMagicLink(
    QString, QString, std::optional<QString>, std::optional<QString>, std::optional<bool>)
{
    unavailable();
    co_return {};
}
QCoro::Task<MessageResponse> UnavailableShellBackend::requestPasswordReset(QString, std::optional<QString>)
{
    unavailable();
    co_return {};
}
QCoro::Task<AuthResponse> UnavailableShellBackend::verifyMagicLink(QString)
{
    unavailable();
    co_return {};
}
QCoro::Task<User> UnavailableShellBackend::getCurrentUser()
{
    unavailable();
    co_return {};
}
QCoro::Task<MessageResponse> UnavailableShellBackend::logout(std::optional<QString>)
{
    unavailable();
    co_return {};
}
QCoro::Task<MessageResponse> UnavailableShellBackend::deleteAccount()
{
    unavailable();
    co_return {};
}
QCoro::Task<UserSettings> UnavailableShellBackend::getSettings()
{
    unavailable();
    co_return {};
}
QCoro::Task<UserSettings> UnavailableShellBackend::updateSettings(UpdateSettingsRequest)
{
    unavailable();
    co_return {};
}
QCoro::Task<std::vector<Recording>> UnavailableShellBackend::listRecordings(
    int, int, std::optional<RecordingType>, std::optional<QString>, bool)
{
    unavailable();
    co_return {};
}

} // namespace vell
