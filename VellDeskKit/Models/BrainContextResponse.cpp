/*
 * Explicitly instantiates the codecs for the match, context and export records, which the header
 * declares but leaves to a source file.
 */
#include "Models/BrainContextResponse.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::BrainSpaceMatchRequest>;
template struct vell::json::Codec<vell::BrainSpaceContextRequest>;
template struct vell::json::Codec<vell::BrainContextResponse>;
template struct vell::json::Codec<vell::BrainExportFile>;
template struct vell::json::Codec<vell::BrainExportResponse>;
