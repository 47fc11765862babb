// The codecs of the records of settings, transcription options, the service and self-hosting that have no source of
// their own, compiled once here (their headers declare them extern).
#include "Foundation/Json/JsonCodec.h"
#include "Models/RealtimeTranscriptionSessionConfig.h"
#include "Models/SelfHostMigrationContract.h"
#include "Models/SelfHostProvision.h"
#include "Models/SystemInfo.h"
#include "Models/TelegramLinkStatus.h"
#include "Models/TranscriptionModelOption.h"
#include "Models/TranscriptionOptions.h"
#include "Models/UpdateSettingsRequest.h"
#include "Models/UserSettings.h"

// An explicit instantiation compiles every member of the codec here, so the record must be a
// complete type and JsonCodec.h must supply the member bodies. Where a record's header declares
// the codec extern, other files emit no copy of their own and link to this one; removing its line
// can end in an undefined symbol at link time.
template struct vell::json::Codec<vell::CreateRealtimeTranscriptionSessionRequest>;
template struct vell::json::Codec<vell::RealtimeTranscriptionSessionConfig>;
template struct vell::json::Codec<vell::CreateRealtimeVoiceSessionRequest>;
template struct vell::json::Codec<vell::RealtimeVoiceSession>;
// The order of these lines carries no meaning: a codec already instantiated implicitly, through a
// record that holds it, can still be instantiated explicitly afterwards.
template struct vell::json::Codec<vell::SelfHostMigrationContractGroup>;
template struct vell::json::Codec<vell::SelfHostMigrationContract>;
template struct vell::json::Codec<vell::SelfHostProvisionRequest>;
template struct vell::json::Codec<vell::SelfHostProvisionStep>;
template struct vell::json::Codec<vell::SelfHostProvisionResponse>;
template struct vell::json::Codec<vell::SystemInfo>;
template struct vell::json::Codec<vell::TelegramLinkStatus>;
template struct vell::json::Codec<vell::TelegramPairing>;
template struct vell::json::Codec<vell::TelegramLinkCodeClaimRequest>;
template struct vell::json::Codec<vell::TranscriptionModelOption>;
template struct vell::json::Codec<vell::TranscriptionOptions>;
template struct vell::json::Codec<vell::UpdateSettingsRequest>;
template struct vell::json::Codec<vell::UserSettings>;
