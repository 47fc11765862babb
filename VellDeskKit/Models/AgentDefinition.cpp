/*
 * Instantiates the four agent definition and request codecs that the header declares extern.
 */
#include "Models/AgentDefinition.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::AgentDefinition>;
template struct vell::json::Codec<vell::AgentListResponse>;
template struct vell::json::Codec<vell::AgentCreateRequest>;
template struct vell::json::Codec<vell::AgentUpdateRequest>;
