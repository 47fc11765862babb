#pragma once

#include "Models/RecordingCommonFields.h"

#include <optional>
#include <string>
#include <string_view>

namespace vell {

// One recording as lists and single-recording replies describe it, without
// transcript or summary. Identified by `id`; no equality.
struct Recording : RecordingCommonFields {
    static auto jsonFields() { return commonJsonFields(); }

    // The short text a recording row shows about where the recording stands,
    // in Russian when `languageCode` prefers it, else in English. No value for
    // a ready recording without a local backup.
    std::optional<std::string> statusLabel(
        bool hasLocalRecoveryBackup, bool hasPermanentLocalFailure, std::optional<std::string_view> languageCode) const;

    // The status alone, always in English.
    std::optional<std::string> englishStatusLabel() const;

    bool isFailed() const { return status == RecordingStatus::failed; }

    // The service's failure message in a form fit to show: trimmed, technical
    // texts replaced, one line, at most 90 characters.
    std::optional<std::string> userFacingFailureMessage() const;
    // Whether there is one, without making it: any message with more than
    // white space in it shows (a technical one as the general sentence).
    bool hasUserFacingFailureMessage() const;
};

} // namespace vell

// Compiled once, in Models/Recording.cpp.
extern template struct vell::json::Codec<vell::Recording>;
