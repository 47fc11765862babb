/*
 * Instantiates the four agent action codecs that the header declares extern, so its users link to
 * these.
 */
#include "Models/AgentAction.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::AgentAction>;
template struct vell::json::Codec<vell::AgentActionListResponse>;
template struct vell::json::Codec<vell::ResolveAgentActionRequest>;
template struct vell::json::Codec<vell::ResolveAgentActionResponse>;
