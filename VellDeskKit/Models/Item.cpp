/*
 * Instantiates the JSON codecs of items, their summaries, key moments and errors.
 */
#include "Models/Item.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::ItemError>;
template struct vell::json::Codec<vell::KeyMoment>;
template struct vell::json::Codec<vell::ItemSummary>;
template struct vell::json::Codec<vell::Item>;
