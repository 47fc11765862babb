/*
 * Explicitly instantiates the codecs for memory sections, entity relations, entity pages and the
 * projection itself.
 */
#include "Models/BrainProjection.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::BrainMemorySection>;
template struct vell::json::Codec<vell::BrainEntityRelation>;
template struct vell::json::Codec<vell::BrainEntityPage>;
template struct vell::json::Codec<vell::BrainProjection>;
