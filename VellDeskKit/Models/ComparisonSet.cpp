/*
 * Instantiates the JSON codecs for the comparison records, which the header only declares extern.
 */
#include "Models/ComparisonSet.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::ComparisonColumn>;
template struct vell::json::Codec<vell::ComparisonRow>;
template struct vell::json::Codec<vell::ComparisonSet>;
template struct vell::json::Codec<vell::ComparisonListEntry>;
