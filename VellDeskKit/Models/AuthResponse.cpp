/*
 * Explicitly instantiates the JSON codec that AuthResponse.h declares as an extern template.
 */
#include "Models/AuthResponse.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::AuthResponse>;
