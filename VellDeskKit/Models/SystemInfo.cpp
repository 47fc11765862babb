/*
 * Emits the one codec that the header declares extern.
 */
#include "Models/SystemInfo.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::SystemInfo>;
