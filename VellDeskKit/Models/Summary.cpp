/*
 * Emits the codecs for a summary and its decisions, declared extern in the header.
 */
#include "Models/Summary.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::Decision>;
template struct vell::json::Codec<vell::Summary>;
