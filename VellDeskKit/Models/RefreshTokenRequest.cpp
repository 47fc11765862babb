/*
 * Compiles the JSON codec that the refresh request's header declares extern.
 */
#include "Models/RefreshTokenRequest.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::RefreshTokenRequest>;
