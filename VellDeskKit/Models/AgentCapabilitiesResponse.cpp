/*
 * Instantiates the four codecs of the capabilities response and its parts, which the header
 * declares extern.
 */
#include "Models/AgentCapabilitiesResponse.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::AgentCapability>;
template struct vell::json::Codec<vell::AgentToolContract>;
template struct vell::json::Codec<vell::AgentRuntimeMode>;
template struct vell::json::Codec<vell::AgentCapabilitiesResponse>;
