// The codecs of the client's own request and reply bodies, compiled once here
// (RequestBodies.h declares them extern).
#include "Client/RequestBodies.h"

// Each line here pairs with an extern line at the end of RequestBodies.h, so a new body type needs
// both: with only the extern line, sources that use its codec can fail to link, as none of them
// compiles it. UpdateRecordingRequestBody has no line in either list, because its codec is written
// out in full in the header as an explicit specialisation and leaves no template to instantiate.
template struct vell::json::Codec<vell::BulkRecordingOperationRequest>;
template struct vell::json::Codec<vell::TranscriptSegmentRequest>;
template struct vell::json::Codec<vell::SaveTranscriptRequest>;
template struct vell::json::Codec<vell::CreatePersonRequestBody>;
template struct vell::json::Codec<vell::UpdatePersonRequestBody>;
template struct vell::json::Codec<vell::MergePersonRequestBody>;
template struct vell::json::Codec<vell::AssignSpeakerRequestBody>;
template struct vell::json::Codec<vell::FolderNameRequest>;
template struct vell::json::Codec<vell::CreateItemRequest>;
template struct vell::json::Codec<vell::CreateComparisonRequest>;
template struct vell::json::Codec<vell::CreateMcpConnectionRequest>;
template struct vell::json::Codec<vell::UpdateMcpConnectionRequest>;
template struct vell::json::Codec<vell::CancelBody>;
template struct vell::json::Codec<vell::EmptyBody>;
template struct vell::json::Codec<vell::CreateCompanionChatBody>;
template struct vell::json::Codec<vell::UpdateCompanionChatBody>;
template struct vell::json::Codec<vell::CompanionMessageBody>;
template struct vell::json::Codec<vell::CleanupRequest>;
template struct vell::json::Codec<vell::TranslationRequest>;
template struct vell::json::Codec<vell::CleanupResponse>;
template struct vell::json::Codec<vell::TranslationResponse>;
// An instantiation needs the complete type and its jsonFields(), which is why the header with the
// structs comes first.
template struct vell::json::Codec<vell::MediaProcessingMarker>;
