/*
 * Instantiates the seven account request codecs that the header declares extern; a request type
 * added there needs a line here to link.
 */
#include "Models/AuthRequests.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::LogoutRequest>;
template struct vell::json::Codec<vell::LoginRequest>;
template struct vell::json::Codec<vell::RegisterRequest>;
template struct vell::json::Codec<vell::MagicLinkRequest>;
template struct vell::json::Codec<vell::PasswordResetRequest>;
template struct vell::json::Codec<vell::VerifyMagicLinkRequest>;
template struct vell::json::Codec<vell::ChangePasswordRequest>;
