/*
 * Explicitly instantiates the codecs for a space, the space list, a member and the two requests.
 */
#include "Models/BrainSpace.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::BrainSpace>;
template struct vell::json::Codec<vell::BrainSpacesResponse>;
template struct vell::json::Codec<vell::BrainSpaceCreateRequest>;
template struct vell::json::Codec<vell::BrainSpaceMember>;
template struct vell::json::Codec<vell::BrainSpaceMemberAddRequest>;
