/*
 * Instantiates the JSON codecs for the heartbeat, action queue and result messages, so that files
 * including the header can link to them.
 */
#include "Models/DesktopActionQueue.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::DeviceHeartbeatRequest>;
template struct vell::json::Codec<vell::DeviceHeartbeatResponse>;
template struct vell::json::Codec<vell::DesktopActionItem>;
template struct vell::json::Codec<vell::DesktopActionQueue>;
template struct vell::json::Codec<vell::DesktopResultRequest>;
template struct vell::json::Codec<vell::DesktopResultResponse>;
