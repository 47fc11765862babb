// The codecs of the records of recordings, summaries, folders and reminders that have no source of their own,
// compiled once here (their headers declare them extern).
#include "Foundation/Json/JsonCodec.h"
#include "Models/ActionItem.h"
#include "Models/BulkRecordingOperationResponse.h"
#include "Models/CreateRecordingRequest.h"
#include "Models/Folder.h"
#include "Models/LiveTranscriptSegment.h"
#include "Models/RecordingShareLink.h"
#include "Models/RematchSpeakersResponse.h"
#include "Models/Reminder.h"
#include "Models/Summary.h"
#include "Models/SummaryAudioState.h"
#include "Models/SummaryGenerationState.h"

template struct vell::json::Codec<vell::ActionItem>;
template struct vell::json::Codec<vell::BulkRecordingOperationResponse>;
template struct vell::json::Codec<vell::CreateRecordingRequest>;
template struct vell::json::Codec<vell::Folder>;
template struct vell::json::Codec<vell::LiveTranscriptSegment>;
template struct vell::json::Codec<vell::RecordingShareLink>;
template struct vell::json::Codec<vell::RematchSpeakersResponse>;
template struct vell::json::Codec<vell::Reminder>;
template struct vell::json::Codec<vell::ReminderListResponse>;
template struct vell::json::Codec<vell::ReminderCreateRequest>;
template struct vell::json::Codec<vell::Decision>;
template struct vell::json::Codec<vell::Summary>;
template struct vell::json::Codec<vell::SummaryAudioState>;
template struct vell::json::Codec<vell::SummaryGenerationState>;
