#pragma once

#include "Dictation/Stores/DictationFiles.h"
#include "Foundation/Json/JsonCodec.h"
#include "Foundation/Json/WireTypes.h"

#include <optional>
#include <string>
#include <tuple>

namespace vell {

// One personal dictionary entry: a word or phrase that biases recognition,
// optionally with the text that replaces it in finished transcripts. Its id
// is the service record's client id. Stored in "dictation_dictionary.json".
struct DictionaryWord {
    Uuid id;
    std::string word;
    std::optional<std::string> replacement;
    Timestamp createdAt {};

    // A replacement rule: a replacement that differs from the word exactly.
    bool isReplacementRule() const { return replacement && *replacement != word; }

    friend bool operator==(const DictionaryWord&, const DictionaryWord&) = default;

    static auto jsonFields()
    {
        return std::tuple {
            json::required("id", &DictionaryWord::id),
            json::required("word", &DictionaryWord::word),
            json::optional("replacement", &DictionaryWord::replacement),
            json::required("createdAt", &DictionaryWord::createdAt).with<dictationfiles::ReferenceDateCodec>(),
        };
    }
};

} // namespace vell
