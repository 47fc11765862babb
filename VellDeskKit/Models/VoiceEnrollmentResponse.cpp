#include "Models/VoiceEnrollmentResponse.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::VoiceEnrollmentResponse>;
