// The codecs of the records of Brain's spaces and their members, comparisons, memory proposals and people that have no
// source of their own, compiled once here (their headers declare them extern).
#include "Foundation/Json/JsonCodec.h"
#include "Models/BrainReviewPack.h"
#include "Models/BrainSpace.h"
#include "Models/ComparisonSet.h"
#include "Models/MemoryProposal.h"
#include "Models/Person.h"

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
template struct vell::json::Codec<vell::MemoryProposal>;
template struct vell::json::Codec<vell::MemoryProposalList>;
template struct vell::json::Codec<vell::RejectProposalRequest>;
template struct vell::json::Codec<vell::Person>;
