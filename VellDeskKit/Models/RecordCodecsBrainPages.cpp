// The codecs of the records of Brain's pages, claims, projections and review packs that have no source of their own,
// compiled once here (their headers declare them extern).
#include "Foundation/Json/JsonCodec.h"
#include "Models/BrainPage.h"
#include "Models/BrainProjection.h"
#include "Models/BrainReviewPack.h"

template struct vell::json::Codec<vell::BrainClaim>;
template struct vell::json::Codec<vell::BrainPage>;
template struct vell::json::Codec<vell::BrainPagesResponse>;
template struct vell::json::Codec<vell::BrainClaimInput>;
template struct vell::json::Codec<vell::BrainSpacePageCreateRequest>;
template struct vell::json::Codec<vell::BrainMemorySection>;
template struct vell::json::Codec<vell::BrainEntityRelation>;
template struct vell::json::Codec<vell::BrainEntityPage>;
template struct vell::json::Codec<vell::BrainProjection>;
template struct vell::json::Codec<vell::BrainReviewPack>;
template struct vell::json::Codec<vell::BrainReviewPacksResponse>;
