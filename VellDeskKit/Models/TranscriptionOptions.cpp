/*
 * Emits the codec for the option lists, declared extern in the header.
 */
#include "Models/TranscriptionOptions.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::TranscriptionOptions>;
