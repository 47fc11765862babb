/*
 * Emits the codecs for the link status, pairing and code claim, declared extern in the header.
 */
#include "Models/TelegramLinkStatus.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::TelegramLinkStatus>;
template struct vell::json::Codec<vell::TelegramPairing>;
template struct vell::json::Codec<vell::TelegramLinkCodeClaimRequest>;
