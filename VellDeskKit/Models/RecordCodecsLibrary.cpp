// The codecs of the records of recordings, summaries, items, the inbox, folders, reminders and search that have no
// source of their own, compiled once here (their headers declare them extern).
#include "Foundation/Json/JsonCodec.h"
#include "Models/ActionItem.h"
#include "Models/BulkRecordingOperationResponse.h"
#include "Models/CreateRecordingRequest.h"
#include "Models/Folder.h"
#include "Models/InboxResponse.h"
#include "Models/InboxRow.h"
#include "Models/Item.h"
#include "Models/ItemListResponse.h"
#include "Models/LiveTranscriptSegment.h"
#include "Models/RecordingShareLink.h"
#include "Models/RematchSpeakersResponse.h"
#include "Models/Reminder.h"
#include "Models/SearchResponse.h"
#include "Models/Summary.h"
#include "Models/SummaryAudioState.h"
#include "Models/SummaryGenerationState.h"
#include "Models/UnifiedSearchResponse.h"

template struct vell::json::Codec<vell::ActionItem>;
template struct vell::json::Codec<vell::BulkRecordingOperationResponse>;
template struct vell::json::Codec<vell::CreateRecordingRequest>;
template struct vell::json::Codec<vell::Folder>;
template struct vell::json::Codec<vell::InboxResponse>;
template struct vell::json::Codec<vell::InboxDetailRef>;
template struct vell::json::Codec<vell::InboxError>;
template struct vell::json::Codec<vell::InboxRow>;
template struct vell::json::Codec<vell::ItemError>;
template struct vell::json::Codec<vell::KeyMoment>;
template struct vell::json::Codec<vell::ItemSummary>;
template struct vell::json::Codec<vell::Item>;
template struct vell::json::Codec<vell::ItemListEntry>;
template struct vell::json::Codec<vell::ItemListResponse>;
template struct vell::json::Codec<vell::LiveTranscriptSegment>;
template struct vell::json::Codec<vell::RecordingShareLink>;
template struct vell::json::Codec<vell::RematchSpeakersResponse>;
template struct vell::json::Codec<vell::Reminder>;
template struct vell::json::Codec<vell::ReminderListResponse>;
template struct vell::json::Codec<vell::ReminderCreateRequest>;
template struct vell::json::Codec<vell::SearchResult>;
template struct vell::json::Codec<vell::SearchResponse>;
template struct vell::json::Codec<vell::Decision>;
template struct vell::json::Codec<vell::Summary>;
template struct vell::json::Codec<vell::SummaryAudioState>;
template struct vell::json::Codec<vell::SummaryGenerationState>;
template struct vell::json::Codec<vell::UnifiedHit>;
template struct vell::json::Codec<vell::UnifiedSearchResponse>;
