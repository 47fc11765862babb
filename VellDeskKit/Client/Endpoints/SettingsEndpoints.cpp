// The service's settings of the signed-in user, the models to choose from,
// the user's identity and the voice-sharing switch.
#include "Client/APIClientCalls.h"
#include "Client/AccountClient.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/RequestBodies.h"

namespace vell {

// Reads and changes what the service keeps for the account under /api/settings. The changing calls
// return the same type as the matching read, so a caller can handle both replies alike and needs
// no second request after a change. Only getSettings takes a deadline, in seconds, and the spec
// gets one only if it is given.
QCoro::Task<UserSettings> AccountClient::getSettings(std::optional<double> deadlineSeconds)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/settings"));
    if (deadlineSeconds)
        spec.deadline(*deadlineSeconds);
    co_return co_await request<UserSettings>(std::move(spec));
}

QCoro::Task<TranscriptionOptions> AccountClient::getTranscriptionOptions()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/settings/transcription-options"));
    co_return co_await request<TranscriptionOptions>(std::move(spec));
}

// The caller decides what changes by what it fills in, and gets a whole UserSettings back.
QCoro::Task<UserSettings> AccountClient::updateSettings(UpdateSettingsRequest update)
{
    APIRequest spec(HTTPMethod::PATCH, QStringLiteral("/api/settings"));
    spec.body(std::move(update));
    co_return co_await request<UserSettings>(std::move(spec));
}

QCoro::Task<UserIdentity> AccountClient::getIdentity()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/settings/identity"));
    co_return co_await request<UserIdentity>(std::move(spec));
}

// The two names are independent: an absent one stays nullopt in the body, while an empty one is
// sent as an empty text.
QCoro::Task<UserIdentity> AccountClient::updateIdentity(
    std::optional<QString> firstName, std::optional<QString> lastName)
{
    APIRequest spec(HTTPMethod::PATCH, QStringLiteral("/api/settings/identity"));
    spec.body(UpdateIdentityRequest { stdText(firstName), stdText(lastName) });
    co_return co_await request<UserIdentity>(std::move(spec));
}

QCoro::Task<VoiceSharingState> AccountClient::getVoiceSharing()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/settings/voice-sharing"));
    co_return co_await request<VoiceSharingState>(std::move(spec));
}

QCoro::Task<VoiceSharingState> AccountClient::enableVoiceSharing()
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/settings/voice-sharing"));
    // Sets an explicit body although there is nothing to say, unlike the POST in
    // startSummaryGeneration, which sets none.
    spec.body(EmptyBody {});
    co_return co_await request<VoiceSharingState>(std::move(spec));
}

// Turns sharing off on the same path that enableVoiceSharing posts to. This DELETE expects a
// VoiceSharingState in its reply, so it cannot use requestVoid.
QCoro::Task<VoiceSharingState> AccountClient::disableVoiceSharing()
{
    APIRequest spec(HTTPMethod::DELETE, QStringLiteral("/api/settings/voice-sharing"));
    co_return co_await request<VoiceSharingState>(std::move(spec));
}

} // namespace vell
