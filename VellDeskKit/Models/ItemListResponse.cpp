/*
 * Instantiates the two JSON codecs that the header declares extern.
 */
#include "Models/ItemListResponse.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::ItemListEntry>;
template struct vell::json::Codec<vell::ItemListResponse>;
