// The codecs of the records of entities and their pages that have no source of their own,
// compiled once here (their headers declare them extern).
#include "Foundation/Json/JsonCodec.h"
#include "Models/Entity.h"
#include "Models/EntityPage.h"

template struct vell::json::Codec<vell::Entity>;
template struct vell::json::Codec<vell::EntityRelation>;
template struct vell::json::Codec<vell::EntityDetail>;
template struct vell::json::Codec<vell::EntityPageSource>;
template struct vell::json::Codec<vell::EntityPageRelated>;
template struct vell::json::Codec<vell::EntityPageFact>;
template struct vell::json::Codec<vell::EntityPageCitation>;
template struct vell::json::Codec<vell::EntityPageTimelineEvent>;
template struct vell::json::Codec<vell::EntityPageRelatedExplanation>;
template struct vell::json::Codec<vell::EntityPageQuestion>;
template struct vell::json::Codec<vell::EntityPageAction>;
template struct vell::json::Codec<vell::EntityPage>;
