/*
 * Holds one snapshot of a summary-writing job and maps it to and from JSON. The codec works from
 * the table in jsonFields(), and the two predicates sort the resulting status text into running or
 * failed. Timestamps and error details are optional and play no part in that decision.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/WireTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

namespace vell {

// Progress of the job that writes a recording's summary. `status` and `stage`
// are the service's free text ("queued", "running", "succeeded", "failed";
// "preparing_transcript", "saving_summary").
struct SummaryGenerationState {
    std::optional<std::string> jobId;
    std::string recordingId;
    std::string status;
    std::string stage;
    // Taken as it comes, with no check that it lies between 0 and 100.
    std::int64_t progressPercent = 0;
    std::string message;
    std::optional<Timestamp> requestedAt;
    std::optional<Timestamp> startedAt;
    std::optional<Timestamp> completedAt;
    std::optional<Timestamp> failedAt;
    std::optional<std::string> errorCode;
    std::optional<std::string> errorMessage;

    // The strings are the wire names, independent of the member names. A new member must be listed
    // here to take part in the JSON, though operator== picks it up by itself.
    static auto jsonFields()
    {
        using S = SummaryGenerationState;
        return json::FieldTable {
            json::optional("job_id", &S::jobId),
            json::required("recording_id", &S::recordingId),
            json::required("status", &S::status),
            json::required("stage", &S::stage),
            json::required("progress_percent", &S::progressPercent),
            json::required("message", &S::message),
            json::optional("requested_at", &S::requestedAt),
            json::optional("started_at", &S::startedAt),
            json::optional("completed_at", &S::completedAt),
            json::optional("failed_at", &S::failedAt),
            json::optional("error_code", &S::errorCode),
            json::optional("error_message", &S::errorMessage),
        };
    }

    bool isInProgress() const { return status == "queued" || status == "running"; }
    // False here and from isInProgress() does not prove success: "succeeded" gives that pair, but
    // so does an empty or unknown status. Compare `status` itself to tell them apart.
    bool isFailed() const { return status == "failed"; }

    bool operator==(const SummaryGenerationState&) const = default;
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::SummaryGenerationState>;
