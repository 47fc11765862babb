/*
 * Compiles the JSON codec that the re-match reply's header declares extern.
 */
#include "Models/RematchSpeakersResponse.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::RematchSpeakersResponse>;
