/*
 * Explicitly instantiates the codecs for claims, pages, the page list and the request that creates
 * a page.
 */
#include "Models/BrainPage.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::BrainClaim>;
template struct vell::json::Codec<vell::BrainPage>;
template struct vell::json::Codec<vell::BrainPagesResponse>;
template struct vell::json::Codec<vell::BrainClaimInput>;
template struct vell::json::Codec<vell::BrainSpacePageCreateRequest>;
