// The codecs of the records of agents, their runs and steps that have no source of their own,
// compiled once here (their headers declare them extern).
#include "Foundation/Json/JsonCodec.h"
#include "Models/AgentAction.h"
#include "Models/AgentCapabilitiesResponse.h"
#include "Models/AgentDefinition.h"
#include "Models/AgentRun.h"

template struct vell::json::Codec<vell::AgentAction>;
template struct vell::json::Codec<vell::AgentActionListResponse>;
template struct vell::json::Codec<vell::ResolveAgentActionRequest>;
template struct vell::json::Codec<vell::ResolveAgentActionResponse>;
template struct vell::json::Codec<vell::AgentCapability>;
template struct vell::json::Codec<vell::AgentToolContract>;
template struct vell::json::Codec<vell::AgentRuntimeMode>;
template struct vell::json::Codec<vell::AgentCapabilitiesResponse>;
template struct vell::json::Codec<vell::AgentDefinition>;
template struct vell::json::Codec<vell::AgentListResponse>;
template struct vell::json::Codec<vell::AgentCreateRequest>;
template struct vell::json::Codec<vell::AgentUpdateRequest>;
template struct vell::json::Codec<vell::AgentRun>;
template struct vell::json::Codec<vell::AgentRunListResponse>;
template struct vell::json::Codec<vell::StartAgentRunRequest>;
template struct vell::json::Codec<vell::AgentStep>;
template struct vell::json::Codec<vell::AgentStepListResponse>;
