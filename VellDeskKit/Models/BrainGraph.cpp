/*
 * Explicitly instantiates the seven codecs for the graph, its parts and its overview, so that code
 * which sees the extern declarations can link.
 */
#include "Models/BrainGraph.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::BrainGraphNode>;
template struct vell::json::Codec<vell::BrainGraphEdge>;
template struct vell::json::Codec<vell::BrainSourceCoverage>;
template struct vell::json::Codec<vell::BrainOverviewEntity>;
template struct vell::json::Codec<vell::BrainOverviewSource>;
template struct vell::json::Codec<vell::BrainOverview>;
template struct vell::json::Codec<vell::BrainGraph>;
