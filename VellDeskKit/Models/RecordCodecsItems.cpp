// The codecs of the records of items, the inbox and search that have no source of their own,
// compiled once here (their headers declare them extern).
#include "Foundation/Json/JsonCodec.h"
#include "Models/InboxResponse.h"
#include "Models/InboxRow.h"
#include "Models/Item.h"
#include "Models/ItemListResponse.h"
#include "Models/SearchResponse.h"
#include "Models/UnifiedSearchResponse.h"

template struct vell::json::Codec<vell::InboxResponse>;
template struct vell::json::Codec<vell::InboxDetailRef>;
template struct vell::json::Codec<vell::InboxError>;
template struct vell::json::Codec<vell::InboxRow>;
template struct vell::json::Codec<vell::ItemErrorReport>;
template struct vell::json::Codec<vell::KeyMoment>;
template struct vell::json::Codec<vell::ItemSummary>;
template struct vell::json::Codec<vell::Item>;
template struct vell::json::Codec<vell::ItemListEntry>;
template struct vell::json::Codec<vell::ItemListResponse>;
template struct vell::json::Codec<vell::SearchResult>;
template struct vell::json::Codec<vell::SearchResponse>;
template struct vell::json::Codec<vell::UnifiedHit>;
template struct vell::json::Codec<vell::UnifiedSearchResponse>;
