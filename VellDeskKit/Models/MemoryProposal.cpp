/*
 * Instantiates the JSON codecs of the proposal, its listing and the rejection body.
 */
#include "Models/MemoryProposal.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::MemoryProposal>;
template struct vell::json::Codec<vell::MemoryProposalList>;
template struct vell::json::Codec<vell::RejectProposalRequest>;
