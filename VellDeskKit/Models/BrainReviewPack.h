/*
 * Holds the records for reviewing proposed changes and for a space's home data. A pack keeps its
 * proposals and the decision on them in one struct, with the decision's details optional so that
 * an undecided pack can leave them empty. BrainSpaceHome embeds a BrainSpace and whole BrainPage
 * records with their claims, so the field tables in those headers shape its JSON too.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/BrainPage.h"
#include "Models/BrainSpace.h"
#include "Models/JSONValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// A bundle of proposed changes to a space waiting for a decision.
// Timestamps are the service's text, written back unchanged.
struct BrainReviewPack {
    std::string id;
    std::string spaceId;
    std::string kind;
    std::string risk;
    // Free text, not tied here to the decision members below: a status can change without
    // decidedAt being set.
    std::string status;
    std::string title;
    std::string summary;
    // Required, so no proposals means an empty vector; evidence below can also be absent as a
    // whole.
    std::vector<JSONValue> proposals;
    std::optional<std::vector<JSONValue>> evidence;
    std::optional<std::string> createdByUserId;
    // This and the two other decision members, decisionReason and decidedAt, are separate
    // optionals. Test each on its own, since one may be set while another is empty.
    std::optional<std::string> decidedByUserId;
    std::optional<std::string> decisionReason;
    std::optional<std::string> createdAt;
    std::optional<std::string> decidedAt;

    bool operator==(const BrainReviewPack&) const = default;

    static auto jsonFields()
    {
        using R = BrainReviewPack;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("space_id", &R::spaceId),
            json::required("kind", &R::kind),
            json::required("risk", &R::risk),
            json::required("status", &R::status),
            json::required("title", &R::title),
            json::required("summary", &R::summary),
            json::required("proposals", &R::proposals),
            json::optional("evidence", &R::evidence),
            json::optional("created_by_user_id", &R::createdByUserId),
            json::optional("decided_by_user_id", &R::decidedByUserId),
            json::optional("decision_reason", &R::decisionReason),
            json::optional("created_at", &R::createdAt),
            json::optional("decided_at", &R::decidedAt),
        };
    }
};

// The packs of a space with the service's own count of pending ones.
struct BrainReviewPacksResponse {
    std::vector<BrainReviewPack> reviewPacks;
    // Not a substitute for reviewPacks.size(): three packs may come with a count of 1.
    std::int64_t pendingCount = 0;

    bool operator==(const BrainReviewPacksResponse&) const = default;

    static auto jsonFields()
    {
        using R = BrainReviewPacksResponse;
        return json::FieldTable {
            json::required("review_packs", &R::reviewPacks),
            json::required("pending_count", &R::pendingCount),
        };
    }
};

// A space's home data; every field required, counts taken as sent.
struct BrainSpaceHome {
    BrainSpace space;
    // Independent of recentPages: a count of 40 can stand beside a list of five.
    std::int64_t pageCount = 0;
    std::int64_t sourceCount = 0;
    std::map<std::string, std::int64_t> claimCounts;
    // Easily mixed up with sourceCount above, as the wire keys also differ by one letter. This one
    // is a map of counts, and nothing here checks that they add up to the single number.
    std::map<std::string, std::int64_t> sourceCounts;
    std::int64_t pendingReviewCount = 0;
    std::vector<BrainPage> recentPages;
    std::vector<std::string> engineProfiles;

    // Walks the recent pages with their Markdown and claims until it meets a difference, so
    // comparing two equal homes costs a full pass over the data.
    bool operator==(const BrainSpaceHome&) const = default;

    static auto jsonFields()
    {
        using R = BrainSpaceHome;
        return json::FieldTable {
            json::required("space", &R::space),
            json::required("page_count", &R::pageCount),
            json::required("source_count", &R::sourceCount),
            json::required("claim_counts", &R::claimCounts),
            json::required("source_counts", &R::sourceCounts),
            json::required("pending_review_count", &R::pendingReviewCount),
            json::required("recent_pages", &R::recentPages),
            json::required("engine_profiles", &R::engineProfiles),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsBrain.cpp.
extern template struct vell::json::Codec<vell::BrainReviewPack>;
extern template struct vell::json::Codec<vell::BrainReviewPacksResponse>;
extern template struct vell::json::Codec<vell::BrainSpaceHome>;
