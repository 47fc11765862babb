#pragma once

#include "Dictation/Stores/DictationFiles.h"
#include "Foundation/Json/JsonCodec.h"
#include "Foundation/Json/WireTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

namespace vell {

// One finished dictation: the raw transcript, the processed text when there
// was one, how long it lasted and how many words it made. Its id is the
// service record's client id. Stored in "dictation_history.json".
struct DictationHistoryEntry {
    Uuid id;
    Timestamp timestamp {};
    std::string rawText;
    std::optional<std::string> cleanedText;
    double durationSeconds = 0.0;
    std::int64_t wordCount = 0;

    // The text shown, copied and searched: the cleaned text when there is one.
    const std::string& displayText() const { return cleanedText ? *cleanedText : rawText; }

    static auto jsonFields()
    {
        return std::tuple {
            json::required("id", &DictationHistoryEntry::id),
            json::required("timestamp", &DictationHistoryEntry::timestamp).with<dictationfiles::ReferenceDateCodec>(),
            json::required("rawText", &DictationHistoryEntry::rawText),
            json::optional("cleanedText", &DictationHistoryEntry::cleanedText),
            json::required("durationSeconds", &DictationHistoryEntry::durationSeconds),
            json::required("wordCount", &DictationHistoryEntry::wordCount),
        };
    }
};

} // namespace vell
