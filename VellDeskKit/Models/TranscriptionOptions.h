#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/TranscriptionModelOption.h"

#include <tuple>
#include <vector>

namespace vell {

// The choices of provider and model per use, as GET
// /api/settings/transcription-options offers them.
struct TranscriptionOptions {
    std::vector<TranscriptionModelOption> dictationLiveSTT;
    std::vector<TranscriptionModelOption> recordingLiveSTT;
    std::vector<TranscriptionModelOption> fileSTT;
    std::vector<TranscriptionModelOption> dictationPostFilter;

    static auto jsonFields()
    {
        using O = TranscriptionOptions;
        return json::FieldTable {
            json::required("dictation_live_stt", &O::dictationLiveSTT),
            json::required("recording_live_stt", &O::recordingLiveSTT),
            json::required("file_stt", &O::fileSTT),
            json::required("dictation_post_filter", &O::dictationPostFilter),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAccount.cpp.
extern template struct vell::json::Codec<vell::TranscriptionOptions>;
