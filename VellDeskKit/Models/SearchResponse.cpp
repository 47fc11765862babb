/*
 * Compiles the JSON codecs of a search hit and its reply.
 */
#include "Models/SearchResponse.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::SearchResult>;
template struct vell::json::Codec<vell::SearchResponse>;
