/*
 * Emits the codecs for the provisioning request, step and response, which the header declares
 * extern.
 */
#include "Models/SelfHostProvision.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::SelfHostProvisionRequest>;
template struct vell::json::Codec<vell::SelfHostProvisionStep>;
template struct vell::json::Codec<vell::SelfHostProvisionResponse>;
