/*
 * Instantiates the JSON codecs of the entity page and of the eight record types its lists hold,
 * matching the extern template declarations at the end of the header.
 */
#include "Models/EntityPage.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::EntityPageSource>;
template struct vell::json::Codec<vell::EntityPageRelated>;
template struct vell::json::Codec<vell::EntityPageFact>;
template struct vell::json::Codec<vell::EntityPageCitation>;
template struct vell::json::Codec<vell::EntityPageTimelineEvent>;
template struct vell::json::Codec<vell::EntityPageRelatedExplanation>;
template struct vell::json::Codec<vell::EntityPageQuestion>;
template struct vell::json::Codec<vell::EntityPageAction>;
template struct vell::json::Codec<vell::EntityPage>;
