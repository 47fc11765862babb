/*
 * Instantiates the JSON codec of the recording folder record.
 */
#include "Models/Folder.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::Folder>;
