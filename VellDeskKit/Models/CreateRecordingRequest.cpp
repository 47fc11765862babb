/*
 * Instantiates the request's JSON codec, which the header declares extern.
 */
#include "Models/CreateRecordingRequest.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::CreateRecordingRequest>;
