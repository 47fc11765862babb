// The codecs of the records of Brain, entities, people and memory that have no source of their own,
// compiled once here (their headers declare them extern).
#include "Foundation/Json/JsonCodec.h"
#include "Models/BrainContextResponse.h"
#include "Models/BrainGraph.h"
#include "Models/BrainPage.h"
#include "Models/BrainProjection.h"
#include "Models/BrainReviewPack.h"
#include "Models/BrainSpace.h"
#include "Models/ComparisonSet.h"
#include "Models/Entity.h"
#include "Models/EntityPage.h"
#include "Models/MemoryProposal.h"
#include "Models/Person.h"

template struct vell::json::Codec<vell::BrainSpaceMatchRequest>;
template struct vell::json::Codec<vell::BrainSpaceContextRequest>;
template struct vell::json::Codec<vell::BrainContextResponse>;
template struct vell::json::Codec<vell::BrainExportFile>;
template struct vell::json::Codec<vell::BrainExportResponse>;
template struct vell::json::Codec<vell::BrainGraphNode>;
template struct vell::json::Codec<vell::BrainGraphEdge>;
template struct vell::json::Codec<vell::BrainSourceCoverage>;
template struct vell::json::Codec<vell::BrainOverviewEntity>;
template struct vell::json::Codec<vell::BrainOverviewSource>;
template struct vell::json::Codec<vell::BrainOverview>;
template struct vell::json::Codec<vell::BrainGraph>;
template struct vell::json::Codec<vell::BrainClaim>;
template struct vell::json::Codec<vell::BrainPage>;
template struct vell::json::Codec<vell::BrainPagesResponse>;
template struct vell::json::Codec<vell::BrainClaimInput>;
template struct vell::json::Codec<vell::BrainSpacePageCreateRequest>;
template struct vell::json::Codec<vell::BrainMemorySection>;
template struct vell::json::Codec<vell::BrainEntityRelation>;
template struct vell::json::Codec<vell::BrainEntityPage>;
template struct vell::json::Codec<vell::BrainProjection>;
template struct vell::json::Codec<vell::BrainReviewPack>;
template struct vell::json::Codec<vell::BrainReviewPacksResponse>;
template struct vell::json::Codec<vell::BrainSpaceHome>;
template struct vell::json::Codec<vell::BrainSpace>;
template struct vell::json::Codec<vell::BrainSpacesResponse>;
template struct vell::json::Codec<vell::BrainSpaceCreateRequest>;
template struct vell::json::Codec<vell::BrainSpaceMember>;
template struct vell::json::Codec<vell::BrainSpaceMemberAddRequest>;
template struct vell::json::Codec<vell::ComparisonColumn>;
template struct vell::json::Codec<vell::ComparisonRow>;
template struct vell::json::Codec<vell::ComparisonSet>;
template struct vell::json::Codec<vell::ComparisonListEntry>;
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
template struct vell::json::Codec<vell::MemoryProposal>;
template struct vell::json::Codec<vell::MemoryProposalList>;
template struct vell::json::Codec<vell::RejectProposalRequest>;
template struct vell::json::Codec<vell::Person>;
