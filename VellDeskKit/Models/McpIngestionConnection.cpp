/*
 * Instantiates the connection's JSON codec, which the header declares extern.
 */
#include "Models/McpIngestionConnection.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::McpIngestionConnection>;
