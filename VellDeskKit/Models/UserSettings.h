#pragma once

#include "Foundation/Json/JsonFields.h"

#include <optional>
#include <string>
#include <tuple>

namespace vell {

// The account's settings as the service holds them. `region` is never absent:
// an absent or null key gives "global".
struct UserSettings {
    std::string defaultLanguage;
    std::string summaryLanguage;
    std::string summaryStyle;
    std::optional<std::string> summaryInstructions;
    std::string dictationLiveSTTProvider;
    std::string dictationLiveSTTModel;
    std::string recordingLiveSTTProvider;
    std::string recordingLiveSTTModel;
    std::string fileSTTProvider;
    std::string fileSTTModel;
    bool dictationPostFilterEnabled = false;
    std::string dictationCleanupLevel;
    std::string dictationPostFilterProvider;
    std::string dictationPostFilterModel;
    std::string region = "global";

    static auto jsonFields()
    {
        using S = UserSettings;
        return json::FieldTable {
            json::required("default_language", &S::defaultLanguage),
            json::required("summary_language", &S::summaryLanguage),
            json::required("summary_style", &S::summaryStyle),
            json::optional("summary_instructions", &S::summaryInstructions),
            json::required("dictation_live_stt_provider", &S::dictationLiveSTTProvider),
            json::required("dictation_live_stt_model", &S::dictationLiveSTTModel),
            json::required("recording_live_stt_provider", &S::recordingLiveSTTProvider),
            json::required("recording_live_stt_model", &S::recordingLiveSTTModel),
            json::required("file_stt_provider", &S::fileSTTProvider),
            json::required("file_stt_model", &S::fileSTTModel),
            json::required("dictation_post_filter_enabled", &S::dictationPostFilterEnabled),
            json::required("dictation_cleanup_level", &S::dictationCleanupLevel),
            json::required("dictation_post_filter_provider", &S::dictationPostFilterProvider),
            json::required("dictation_post_filter_model", &S::dictationPostFilterModel),
            json::withDefault("region", &S::region),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAccount.cpp.
extern template struct vell::json::Codec<vell::UserSettings>;
