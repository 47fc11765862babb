#include "Models/UserSettings.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::UserSettings>;
