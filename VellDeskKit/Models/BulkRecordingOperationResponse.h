#pragma once

#include "Foundation/Json/JsonFields.h"

#include <cstdint>
#include <tuple>

namespace vell {

// Outcome of POST /api/recordings/bulk: how many recordings the operation was
// applied to and how many it failed for.
struct BulkRecordingOperationResponse {
    std::int64_t processed = 0;
    std::int64_t failed = 0;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("processed", &BulkRecordingOperationResponse::processed),
            json::required("failed", &BulkRecordingOperationResponse::failed),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::BulkRecordingOperationResponse>;
