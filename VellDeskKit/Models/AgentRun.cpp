/*
 * Instantiates the five codecs for runs, steps and starting a run that the header declares extern.
 */
#include "Models/AgentRun.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::AgentRun>;
template struct vell::json::Codec<vell::AgentRunListResponse>;
template struct vell::json::Codec<vell::StartAgentRunRequest>;
template struct vell::json::Codec<vell::AgentStep>;
template struct vell::json::Codec<vell::AgentStepListResponse>;
