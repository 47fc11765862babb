/*
 * Instantiates the codecs for the ownership map and its entries.
 */
#include "Models/DataOwnershipMap.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::OwnershipEntry>;
template struct vell::json::Codec<vell::DataOwnershipMap>;
