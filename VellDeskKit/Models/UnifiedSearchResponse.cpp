/*
 * Emits the codecs for a hit and its response, declared extern in the header.
 */
#include "Models/UnifiedSearchResponse.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::UnifiedHit>;
template struct vell::json::Codec<vell::UnifiedSearchResponse>;
