/*
 * Compiles the JSON codec that the share link's header declares extern.
 */
#include "Models/RecordingShareLink.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::RecordingShareLink>;
