/*
 * Instantiates the JSON codecs of the request and reply records for realtime transcription and
 * voice sessions, which the header declares extern.
 */
#include "Models/RealtimeTranscriptionSessionConfig.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::CreateRealtimeTranscriptionSessionRequest>;
template struct vell::json::Codec<vell::RealtimeTranscriptionSessionConfig>;
template struct vell::json::Codec<vell::CreateRealtimeVoiceSessionRequest>;
template struct vell::json::Codec<vell::RealtimeVoiceSession>;
