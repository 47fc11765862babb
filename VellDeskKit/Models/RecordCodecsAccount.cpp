// The codecs of the records of account, settings, the service and self-hosting that have no source of their own,
// compiled once here (their headers declare them extern).
#include "Foundation/Json/JsonCodec.h"
#include "Models/AuthRequests.h"
#include "Models/AuthResponse.h"
#include "Models/RealtimeTranscriptionSessionConfig.h"
#include "Models/RefreshTokenRequest.h"
#include "Models/SelfHostMigrationContract.h"
#include "Models/SelfHostProvision.h"
#include "Models/SystemInfo.h"
#include "Models/TelegramLinkStatus.h"
#include "Models/TranscriptionModelOption.h"
#include "Models/TranscriptionOptions.h"
#include "Models/UpdateSettingsRequest.h"
#include "Models/User.h"
#include "Models/UserIdentity.h"
#include "Models/UserSettings.h"
#include "Models/VoiceEnrollmentResponse.h"

template struct vell::json::Codec<vell::LogoutRequest>;
template struct vell::json::Codec<vell::LoginRequest>;
template struct vell::json::Codec<vell::RegisterRequest>;
template struct vell::json::Codec<vell::MagicLinkRequest>;
template struct vell::json::Codec<vell::PasswordResetRequest>;
template struct vell::json::Codec<vell::VerifyMagicLinkRequest>;
template struct vell::json::Codec<vell::ChangePasswordRequest>;
template struct vell::json::Codec<vell::AuthResponse>;
template struct vell::json::Codec<vell::CreateRealtimeTranscriptionSessionRequest>;
template struct vell::json::Codec<vell::RealtimeTranscriptionSessionConfig>;
template struct vell::json::Codec<vell::CreateRealtimeVoiceSessionRequest>;
template struct vell::json::Codec<vell::RealtimeVoiceSession>;
template struct vell::json::Codec<vell::RefreshTokenRequest>;
template struct vell::json::Codec<vell::SelfHostMigrationContractGroup>;
template struct vell::json::Codec<vell::SelfHostMigrationContract>;
template struct vell::json::Codec<vell::SelfHostProvisionRequest>;
template struct vell::json::Codec<vell::SelfHostProvisionStep>;
template struct vell::json::Codec<vell::SelfHostProvisionResponse>;
template struct vell::json::Codec<vell::SystemInfo>;
template struct vell::json::Codec<vell::TelegramLinkStatus>;
template struct vell::json::Codec<vell::TelegramPairing>;
template struct vell::json::Codec<vell::TelegramLinkCodeClaimRequest>;
template struct vell::json::Codec<vell::TranscriptionModelOption>;
template struct vell::json::Codec<vell::TranscriptionOptions>;
template struct vell::json::Codec<vell::UpdateSettingsRequest>;
template struct vell::json::Codec<vell::User>;
template struct vell::json::Codec<vell::UserIdentity>;
template struct vell::json::Codec<vell::UpdateIdentityRequest>;
template struct vell::json::Codec<vell::VoiceSharingState>;
template struct vell::json::Codec<vell::UserSettings>;
template struct vell::json::Codec<vell::VoiceEnrollmentResponse>;
