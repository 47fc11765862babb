// The codecs of the records of account, sign-in and the user's identity that have no source of their own,
// compiled once here (their headers declare them extern).
#include "Foundation/Json/JsonCodec.h"
#include "Models/AuthRequests.h"
#include "Models/AuthResponse.h"
#include "Models/RefreshTokenRequest.h"
#include "Models/User.h"
#include "Models/UserIdentity.h"
#include "Models/VoiceEnrollmentResponse.h"

template struct vell::json::Codec<vell::LogoutRequest>;
template struct vell::json::Codec<vell::LoginRequest>;
template struct vell::json::Codec<vell::RegisterRequest>;
template struct vell::json::Codec<vell::MagicLinkRequest>;
template struct vell::json::Codec<vell::PasswordResetRequest>;
template struct vell::json::Codec<vell::VerifyMagicLinkRequest>;
template struct vell::json::Codec<vell::ChangePasswordRequest>;
template struct vell::json::Codec<vell::AuthResponse>;
template struct vell::json::Codec<vell::RefreshTokenRequest>;
template struct vell::json::Codec<vell::User>;
template struct vell::json::Codec<vell::UserIdentity>;
template struct vell::json::Codec<vell::UpdateIdentityRequest>;
template struct vell::json::Codec<vell::VoiceSharingState>;
template struct vell::json::Codec<vell::VoiceEnrollmentResponse>;
