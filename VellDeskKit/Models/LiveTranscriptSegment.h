#pragma once

#include "Foundation/Json/JsonFields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

namespace vell {

// One piece of live transcript: what the recording socket makes of the
// provider's results, what a dictation commits, and what a recording backup
// keeps. No identity and no equality: producers compare texts where needed.
struct LiveTranscriptSegment {
    std::string text;
    // Absent when the provider named no speaker.
    std::optional<std::string> speaker;
    // False for an interim segment that a later message replaces.
    bool isFinal = false;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    // 0 when the provider gave none.
    double confidence = 0;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("text", &LiveTranscriptSegment::text),
            json::optional("speaker", &LiveTranscriptSegment::speaker),
            json::required("is_final", &LiveTranscriptSegment::isFinal),
            json::required("start_ms", &LiveTranscriptSegment::startMs),
            json::required("end_ms", &LiveTranscriptSegment::endMs),
            json::required("confidence", &LiveTranscriptSegment::confidence),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::LiveTranscriptSegment>;
