// The codecs of the records of the desktop queue, data ownership, dictation and connections that have no source of
// their own, compiled once here (their headers declare them extern).
#include "Foundation/Json/JsonCodec.h"
#include "Models/DataOwnershipMap.h"
#include "Models/DesktopActionQueue.h"
#include "Models/DictationCleanupContext.h"
#include "Models/DictationEntryDTO.h"
#include "Models/McpIngestionConnection.h"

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
