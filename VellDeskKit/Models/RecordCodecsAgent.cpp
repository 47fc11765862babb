// The codecs of the records of agents, the desktop queue, dictation and connections that have no source of their own,
// compiled once here (their headers declare them extern).
#include "Foundation/Json/JsonCodec.h"
#include "Models/AgentAction.h"
#include "Models/AgentCapabilitiesResponse.h"
#include "Models/AgentDefinition.h"
#include "Models/AgentRun.h"
#include "Models/DataOwnershipMap.h"
#include "Models/DesktopActionQueue.h"
#include "Models/DictationCleanupContext.h"
#include "Models/DictationEntryDTO.h"
#include "Models/McpIngestionConnection.h"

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
template struct vell::json::Codec<vell::OwnershipEntry>;
template struct vell::json::Codec<vell::DataOwnershipMap>;
template struct vell::json::Codec<vell::DeviceHeartbeatRequest>;
template struct vell::json::Codec<vell::DeviceHeartbeatResponse>;
template struct vell::json::Codec<vell::DesktopActionItem>;
template struct vell::json::Codec<vell::DesktopActionQueue>;
template struct vell::json::Codec<vell::DesktopResultRequest>;
template struct vell::json::Codec<vell::DesktopResultResponse>;
template struct vell::json::Codec<vell::DictationCleanupAppContext>;
template struct vell::json::Codec<vell::DictationCleanupTextboxContext>;
template struct vell::json::Codec<vell::DictationCleanupContext>;
template struct vell::json::Codec<vell::DictationEntryDTO>;
template struct vell::json::Codec<vell::CreateDictationEntryRequest>;
template struct vell::json::Codec<vell::DictionaryWordDTO>;
template struct vell::json::Codec<vell::CreateDictionaryWordRequest>;
template struct vell::json::Codec<vell::McpIngestionConnection>;
