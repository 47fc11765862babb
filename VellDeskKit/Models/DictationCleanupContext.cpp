/*
 * Instantiates the JSON codecs of the clean-up context and its two nested parts.
 */
#include "Models/DictationCleanupContext.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::DictationCleanupAppContext>;
template struct vell::json::Codec<vell::DictationCleanupTextboxContext>;
template struct vell::json::Codec<vell::DictationCleanupContext>;
