#pragma once

#include "Foundation/Json/JsonFields.h"

#include <optional>
#include <string>
#include <tuple>

namespace vell {

// Body of PATCH /api/settings: a partial update. Only the fields set are sent;
// there are no defaults, not even for `region`.
struct UpdateSettingsRequest {
    std::optional<std::string> defaultLanguage;
    std::optional<std::string> summaryLanguage;
    std::optional<std::string> summaryStyle;
    // An empty string is still a set value and goes out as "", unlike std::nullopt, which leaves
    // the key out.
    std::optional<std::string> summaryInstructions;
    // Provider and model are separate fields with no check that ties them together: setting one
    // sends that one alone. Set both when a choice changes both.
    std::optional<std::string> dictationLiveSTTProvider;
    std::optional<std::string> dictationLiveSTTModel;
    std::optional<std::string> recordingLiveSTTProvider;
    std::optional<std::string> recordingLiveSTTModel;
    std::optional<std::string> fileSTTProvider;
    std::optional<std::string> fileSTTModel;
    // Has three states: no value leaves the key out, while true and false are both sent. Test it
    // with has_value(), because a plain `if` on the optional is also true when it holds false.
    std::optional<bool> dictationPostFilterEnabled;
    std::optional<std::string> dictationCleanupLevel;
    std::optional<std::string> dictationPostFilterProvider;
    std::optional<std::string> dictationPostFilterModel;
    std::optional<std::string> region;

    // Listing a setting with json::required instead would break the partial update, since the key
    // could no longer be left out.
    static auto jsonFields()
    {
        using S = UpdateSettingsRequest;
        return json::FieldTable {
            json::optional("default_language", &S::defaultLanguage),
            json::optional("summary_language", &S::summaryLanguage),
            json::optional("summary_style", &S::summaryStyle),
            json::optional("summary_instructions", &S::summaryInstructions),
            json::optional("dictation_live_stt_provider", &S::dictationLiveSTTProvider),
            json::optional("dictation_live_stt_model", &S::dictationLiveSTTModel),
            json::optional("recording_live_stt_provider", &S::recordingLiveSTTProvider),
            json::optional("recording_live_stt_model", &S::recordingLiveSTTModel),
            json::optional("file_stt_provider", &S::fileSTTProvider),
            json::optional("file_stt_model", &S::fileSTTModel),
            json::optional("dictation_post_filter_enabled", &S::dictationPostFilterEnabled),
            json::optional("dictation_cleanup_level", &S::dictationCleanupLevel),
            json::optional("dictation_post_filter_provider", &S::dictationPostFilterProvider),
            json::optional("dictation_post_filter_model", &S::dictationPostFilterModel),
            json::optional("region", &S::region),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAccount.cpp.
extern template struct vell::json::Codec<vell::UpdateSettingsRequest>;
