#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/SummaryAudioState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vell {

// The service's error for an item (also carried by item list entries).
struct ItemErrorReport {
    std::string code;
    std::string message;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("code", &ItemErrorReport::code),
            json::required("message", &ItemErrorReport::message),
        };
    }
};

// One notable moment of an item's material; `timestamp` is shown unchanged.
struct KeyMoment {
    std::optional<std::string> timestamp;
    std::string moment;
    std::string whyItMatters;
    std::optional<std::string> quote;
    std::string importance;
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::optional("timestamp", &KeyMoment::timestamp),
            json::required("moment", &KeyMoment::moment),
            json::required("why_it_matters", &KeyMoment::whyItMatters),
            json::optional("quote", &KeyMoment::quote),
            json::required("importance", &KeyMoment::importance),
            json::optional("start_ms", &KeyMoment::startMs),
            json::optional("end_ms", &KeyMoment::endMs),
        };
    }

    // Identity within its list: the timestamp (empty when absent), "-", then
    // the moment. Equal timestamp and moment share an id.
    std::string id() const { return timestamp.value_or(std::string()) + "-" + moment; }
};

// The service's summary of an item. An absent list is no value, not empty.
struct ItemSummary {
    std::optional<std::string> summary;
    std::optional<std::vector<std::string>> keyPoints;
    std::optional<std::vector<std::string>> topics;
    std::optional<std::vector<KeyMoment>> keyMoments;
    std::optional<std::string> sentiment;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::optional("summary", &ItemSummary::summary),
            json::optional("key_points", &ItemSummary::keyPoints),
            json::optional("topics", &ItemSummary::topics),
            json::optional("key_moments", &ItemSummary::keyMoments),
            json::optional("sentiment", &ItemSummary::sentiment),
        };
    }
};

// A piece of material beside the recordings: a link, a pasted text or an
// uploaded file. Identified by `id`. `source`, `kind`, `state` and `status`
// are the service's open vocabularies; the two timestamps stay text.
struct Item {
    std::string id;
    std::string source;
    std::optional<std::string> sourceRef;
    std::optional<std::string> url;
    std::string kind;
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::optional<std::string> occurredAt;
    std::string state;
    std::string status;
    std::optional<ItemErrorReport> error;
    std::optional<std::string> folderId;
    std::string createdAt;
    std::optional<ItemSummary> summary;
    std::optional<SummaryAudioState> summaryAudio;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("id", &Item::id),
            json::required("source", &Item::source),
            json::optional("source_ref", &Item::sourceRef),
            json::optional("url", &Item::url),
            json::required("kind", &Item::kind),
            json::optional("title", &Item::title),
            json::optional("body", &Item::body),
            json::optional("occurred_at", &Item::occurredAt),
            json::required("state", &Item::state),
            json::required("status", &Item::status),
            json::optional("error", &Item::error),
            json::optional("folder_id", &Item::folderId),
            json::required("created_at", &Item::createdAt),
            json::optional("summary", &Item::summary),
            json::optional("summary_audio", &Item::summaryAudio),
        };
    }

    // A copy with `summaryAudio` replaced; no value clears it.
    Item withSummaryAudio(std::optional<SummaryAudioState> audioState) const
    {
        Item copy = *this;
        copy.summaryAudio = std::move(audioState);
        return copy;
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::ItemErrorReport>;
extern template struct vell::json::Codec<vell::KeyMoment>;
extern template struct vell::json::Codec<vell::ItemSummary>;
extern template struct vell::json::Codec<vell::Item>;
