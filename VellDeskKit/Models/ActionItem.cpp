/*
 * Instantiates the ActionItem codec that the header declares extern.
 */
#include "Models/ActionItem.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::ActionItem>;
