/*
 * Emits the codecs for the identity, its update and voice sharing, declared extern in the header.
 */
#include "Models/UserIdentity.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::UserIdentity>;
template struct vell::json::Codec<vell::UpdateIdentityRequest>;
template struct vell::json::Codec<vell::VoiceSharingState>;
