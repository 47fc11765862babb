/*
 * Emits the one codec that the header declares extern.
 */
#include "Models/TranscriptionModelOption.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::TranscriptionModelOption>;
