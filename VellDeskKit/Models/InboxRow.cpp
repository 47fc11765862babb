/*
 * Instantiates the JSON codecs of inbox rows, detail references and errors.
 */
#include "Models/InboxRow.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::InboxDetailRef>;
template struct vell::json::Codec<vell::InboxError>;
template struct vell::json::Codec<vell::InboxRow>;
