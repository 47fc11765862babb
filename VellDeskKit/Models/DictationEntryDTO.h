#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/WireTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vell {

namespace detail {

// The tables of a returned record and its create request, which differ only
// in the type of occurredAt.
template <class R> auto dictationEntryFields()
{
    return json::FieldTable {
        json::required("client_entry_id", &R::clientEntryID),
        json::required("raw_text", &R::rawText),
        json::optional("cleaned_text", &R::cleanedText),
        json::required("duration_seconds", &R::durationSeconds),
        json::required("word_count", &R::wordCount),
        json::required("occurred_at", &R::occurredAt),
    };
}

template <class R> auto dictionaryWordFields()
{
    return json::FieldTable {
        json::required("client_word_id", &R::clientWordID),
        json::required("word", &R::word),
        json::optional("replacement", &R::replacement),
        json::required("occurred_at", &R::occurredAt),
    };
}

} // namespace detail

// One dictation history entry as the service holds it, matched to the local
// entry by its client id.
struct DictationEntryDTO {
    Uuid clientEntryID;
    std::string rawText;
    std::optional<std::string> cleanedText;
    double durationSeconds = 0.0;
    std::int64_t wordCount = 0;
    Timestamp occurredAt {};

    static auto jsonFields() { return detail::dictationEntryFields<DictationEntryDTO>(); }
};

// Uploads one local history entry. occurredAt is ready-made text (see
// internetDateTimeText) and is written unchanged.
struct CreateDictationEntryRequest {
    Uuid clientEntryID;
    std::string rawText;
    std::optional<std::string> cleanedText;
    double durationSeconds = 0.0;
    std::int64_t wordCount = 0;
    std::string occurredAt;

    static auto jsonFields() { return detail::dictationEntryFields<CreateDictationEntryRequest>(); }
};

// One personal dictionary word as the service holds it.
struct DictionaryWordDTO {
    Uuid clientWordID;
    std::string word;
    std::optional<std::string> replacement;
    Timestamp occurredAt {};

    static auto jsonFields() { return detail::dictionaryWordFields<DictionaryWordDTO>(); }
};

// Uploads one dictionary word; occurredAt is ready-made text.
struct CreateDictionaryWordRequest {
    Uuid clientWordID;
    std::string word;
    std::optional<std::string> replacement;
    std::string occurredAt;

    static auto jsonFields() { return detail::dictionaryWordFields<CreateDictionaryWordRequest>(); }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAgent.cpp.
extern template struct vell::json::Codec<vell::DictationEntryDTO>;
extern template struct vell::json::Codec<vell::CreateDictationEntryRequest>;
extern template struct vell::json::Codec<vell::DictionaryWordDTO>;
extern template struct vell::json::Codec<vell::CreateDictionaryWordRequest>;
