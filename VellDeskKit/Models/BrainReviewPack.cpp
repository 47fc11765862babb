/*
 * Explicitly instantiates the codecs for review packs, their list and a space's home data.
 */
#include "Models/BrainReviewPack.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::BrainReviewPack>;
template struct vell::json::Codec<vell::BrainReviewPacksResponse>;
template struct vell::json::Codec<vell::BrainSpaceHome>;
