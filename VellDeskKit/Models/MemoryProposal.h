/*
 * Models proposed memory changes, the listing that carries them and the body for rejecting one.
 * Each record pairs its members with JSON keys in a field table, and the listing's table reaches
 * the proposals through its vector. A proposal's state stays in plain text members, which the two
 * small predicates compare with fixed words.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// A change the service proposes to the assistant's memory. Told apart by id
// only; timestamps are the service's text, unparsed.
struct MemoryProposal {
    std::string id;
    // This and the other descriptive members, such as risk, operation and status, are strings and
    // not enums, so a value this code has no name for can still be held.
    std::string kind;
    std::string risk;
    std::string blockLabel;
    std::string operation;
    std::string content;
    std::optional<std::string> targetLine;
    std::string summary;
    double confidence = 0.0;
    std::string authority;
    // Elements are open JSON of any shape. No value and an empty list are different states here.
    std::optional<std::vector<JSONValue>> evidence;
    std::string status;
    std::optional<std::string> decisionReason;
    std::optional<std::string> createdAt;
    std::optional<std::string> decidedAt;

    // Exact, case-sensitive text tests.
    bool isPending() const { return status == "pending"; }
    // Any other text, such as "High" or a level added later, gives false.
    bool isHighRisk() const { return risk == "high"; }

    static auto jsonFields()
    {
        using R = MemoryProposal;
        // The std::optional members use json::optional, the others json::required; a new field
        // needs an entry here to take part in the JSON form.
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("kind", &R::kind),
            json::required("risk", &R::risk),
            json::required("block_label", &R::blockLabel),
            json::required("operation", &R::operation),
            json::required("content", &R::content),
            json::optional("target_line", &R::targetLine),
            json::required("summary", &R::summary),
            json::required("confidence", &R::confidence),
            json::required("authority", &R::authority),
            json::optional("evidence", &R::evidence),
            json::required("status", &R::status),
            json::optional("decision_reason", &R::decisionReason),
            json::optional("created_at", &R::createdAt),
            json::optional("decided_at", &R::decidedAt),
        };
    }
};

// A listing of proposals; pendingCount is the service's count, never derived
// from the (limited) list.
struct MemoryProposalList {
    std::vector<MemoryProposal> proposals;
    // Can differ from both proposals.size() and the number of entries whose isPending() is true,
    // so don't use it as a bound when walking the list.
    std::int64_t pendingCount = 0;

    static auto jsonFields()
    {
        using R = MemoryProposalList;
        return json::FieldTable {
            json::required("proposals", &R::proposals),
            json::required("pending_count", &R::pendingCount),
        };
    }
};

// Body for turning down a proposal. Its only field is optional, so a rejection can be built
// without giving a reason.
struct RejectProposalRequest {
    std::optional<std::string> reason;

    static auto jsonFields()
    {
        using R = RejectProposalRequest;
        return json::FieldTable { json::optional("reason", &R::reason) };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsBrain.cpp.
extern template struct vell::json::Codec<vell::MemoryProposal>;
extern template struct vell::json::Codec<vell::MemoryProposalList>;
extern template struct vell::json::Codec<vell::RejectProposalRequest>;
