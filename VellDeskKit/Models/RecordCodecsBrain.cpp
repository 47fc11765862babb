// The codecs of the records of Brain's context, export, overview and graph that have no source of their own,
// compiled once here (their headers declare them extern).
#include "Foundation/Json/JsonCodec.h"
#include "Models/BrainContextResponse.h"
#include "Models/BrainGraph.h"

template struct vell::json::Codec<vell::BrainSpaceMatchRequest>;
template struct vell::json::Codec<vell::BrainSpaceContextRequest>;
template struct vell::json::Codec<vell::BrainContextResponse>;
template struct vell::json::Codec<vell::BrainExportFile>;
template struct vell::json::Codec<vell::BrainExportResponse>;
template struct vell::json::Codec<vell::BrainGraphNode>;
template struct vell::json::Codec<vell::BrainGraphEdge>;
template struct vell::json::Codec<vell::BrainSourceCoverage>;
template struct vell::json::Codec<vell::BrainOverviewEntity>;
template struct vell::json::Codec<vell::BrainOverviewSource>;
template struct vell::json::Codec<vell::BrainOverview>;
template struct vell::json::Codec<vell::BrainGraph>;
