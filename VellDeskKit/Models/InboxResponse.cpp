/*
 * Instantiates the JSON codec of one inbox page.
 */
#include "Models/InboxResponse.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::InboxResponse>;
