/*
 * Holds one snapshot of a speech job and maps it to and from JSON. The codec takes key names, and
 * which keys are required, from jsonFields(); the predicates then read the job's phase from the
 * status text alone. Nothing here changes a snapshot after it is filled, so progress shows up as a
 * new value that can be compared with the old one.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/WireTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

namespace vell {

// Progress of the job that speaks a summary, for a recording or an item.
// `status` and `stage` are the service's free text.
struct SummaryAudioState {
    std::optional<std::string> artifactId;
    std::string sourceKind;
    std::string sourceId;
    std::string status;
    std::string stage;
    // Starts at 0 so that a default-built state compares predictably; the range is not checked or
    // clamped here.
    std::int64_t progressPercent = 0;
    std::string message;
    std::optional<std::string> provider;
    std::optional<std::string> model;
    std::optional<std::string> voiceId;
    std::optional<std::string> language;
    std::optional<std::string> contentType;
    // Being 64-bit, it also holds sizes from 2147483648 bytes up, which a 32-bit signed integer
    // cannot. No value means the size was not given, which differs from 0.
    std::optional<std::int64_t> byteSize;
    std::optional<std::int64_t> durationSeconds;
    // Usually a signed, short-lived address: never printed.
    std::optional<std::string> audioUrl;
    std::optional<Timestamp> requestedAt;
    std::optional<Timestamp> startedAt;
    std::optional<Timestamp> completedAt;
    std::optional<Timestamp> failedAt;
    std::optional<std::string> errorCode;
    std::optional<std::string> errorMessage;

    // Pairs each wire key with a member pointer, so one table serves every instance. Renaming a
    // member leaves the JSON unchanged, while a member without an entry here stays out of it.
    static auto jsonFields()
    {
        using S = SummaryAudioState;
        return json::FieldTable {
            json::optional("artifact_id", &S::artifactId),
            json::required("source_kind", &S::sourceKind),
            json::required("source_id", &S::sourceId),
            json::required("status", &S::status),
            json::required("stage", &S::stage),
            json::required("progress_percent", &S::progressPercent),
            json::required("message", &S::message),
            json::optional("provider", &S::provider),
            json::optional("model", &S::model),
            json::optional("voice_id", &S::voiceId),
            json::optional("language", &S::language),
            json::optional("content_type", &S::contentType),
            json::optional("byte_size", &S::byteSize),
            json::optional("duration_seconds", &S::durationSeconds),
            json::optional("audio_url", &S::audioUrl).secret(),
            json::optional("requested_at", &S::requestedAt),
            json::optional("started_at", &S::startedAt),
            json::optional("completed_at", &S::completedAt),
            json::optional("failed_at", &S::failedAt),
            json::optional("error_code", &S::errorCode),
            json::optional("error_message", &S::errorMessage),
        };
    }

    // Looks at the exact, case-sensitive status only: "running" with progressPercent 100 still
    // counts as in progress, whatever the timestamps say.
    bool isInProgress() const { return status == "queued" || status == "running"; }
    bool isFailed() const { return status == "failed"; }
    // Not the opposite of isFailed(): for an empty or unknown status all three predicates are
    // false, so code that branches on them needs a fallback.
    bool isSucceeded() const { return status == "succeeded"; }

    // Compares every member, audioUrl included, so two snapshots of the same job differ as soon as
    // the address does.
    bool operator==(const SummaryAudioState&) const = default;
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::SummaryAudioState>;
