/*
 * Emits the one codec that the header declares extern.
 */
#include "Models/SummaryGenerationState.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::SummaryGenerationState>;
