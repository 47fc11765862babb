/*
 * Explicitly instantiates the JSON codec for the bulk operation's counts.
 */
#include "Models/BulkRecordingOperationResponse.h"

#include "Foundation/Json/JsonCodec.h"

template struct vell::json::Codec<vell::BulkRecordingOperationResponse>;
