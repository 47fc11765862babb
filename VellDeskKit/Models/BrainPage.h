/*
 * Models the pages of a space and the claims on them, in two forms. BrainPage with its BrainClaim
 * list is the form the service returns; BrainSpacePageCreateRequest with BrainClaimInput is what a
 * client proposes, without the ids, status and version of the first. Parts with no fixed shape
 * stay JSONValue, so their content passes through without a type of its own.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/JSONValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// One claim of knowledge kept for a page. Evidence and source references
// have no inner structure here.
struct BrainClaim {
    std::string id;
    std::string spaceId;
    // May be empty although spaceId is required, so a claim can belong to a space without naming a
    // page.
    std::optional<std::string> pageId;
    std::string kind;
    std::string status;
    std::string text;
    // Has no empty state: 0.0 is the value before decoding and also a possible confidence. The
    // optional salience can tell the two apart.
    double confidence = 0.0;
    std::string authority;
    std::optional<double> salience;
    std::vector<JSONValue> evidence;
    std::vector<JSONValue> sourceRefs;
    // An absent object and an empty one are different states and compare unequal.
    std::optional<std::map<std::string, JSONValue>> metadata;

    // Doubles are compared exactly: a confidence of 0.3 and one computed as 0.1 + 0.2 make two
    // claims unequal, and a NaN makes a claim unequal to itself.
    bool operator==(const BrainClaim&) const = default;

    static auto jsonFields()
    {
        using R = BrainClaim;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("space_id", &R::spaceId),
            json::optional("page_id", &R::pageId),
            json::required("kind", &R::kind),
            json::required("status", &R::status),
            json::required("text", &R::text),
            json::required("confidence", &R::confidence),
            json::required("authority", &R::authority),
            json::optional("salience", &R::salience),
            json::required("evidence", &R::evidence),
            json::required("source_refs", &R::sourceRefs),
            json::optional("metadata", &R::metadata),
        };
    }
};

// One Markdown page of a space with its claims. Timestamps are the service's
// text, written back unchanged.
struct BrainPage {
    std::string id;
    std::string spaceId;
    std::string title;
    std::string slug;
    std::string kind;
    std::string status;
    std::string markdown;
    // Required, unlike the optional metadata of a claim, so a page without frontmatter holds an
    // empty map.
    std::map<std::string, JSONValue> frontmatter;
    // A plain number that nothing here raises when other members change.
    std::int64_t version = 0;
    // Each claim carries its own spaceId and optional pageId; nothing here checks that they match
    // this page.
    std::vector<BrainClaim> claims;
    std::optional<std::string> createdAt;
    std::optional<std::string> updatedAt;

    // Covers version, timestamps and the claims in order, so a page with the same text but a newer
    // updatedAt compares unequal. Compare the markdown members to ask about the text alone.
    bool operator==(const BrainPage&) const = default;

    static auto jsonFields()
    {
        using R = BrainPage;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("space_id", &R::spaceId),
            json::required("title", &R::title),
            json::required("slug", &R::slug),
            json::required("kind", &R::kind),
            json::required("status", &R::status),
            json::required("markdown", &R::markdown),
            json::required("frontmatter", &R::frontmatter),
            json::required("version", &R::version),
            json::required("claims", &R::claims),
            json::optional("created_at", &R::createdAt),
            json::optional("updated_at", &R::updatedAt),
        };
    }
};

// Wraps the list in an object under one key; no pages means an empty vector.
struct BrainPagesResponse {
    std::vector<BrainPage> pages;

    bool operator==(const BrainPagesResponse&) const = default;

    static auto jsonFields()
    {
        using R = BrainPagesResponse;
        return json::FieldTable { json::required("pages", &R::pages) };
    }
};

// A claim as the client proposes it with a new page; beyond kind and text
// everything is optional.
struct BrainClaimInput {
    std::string kind;
    std::string text;
    // Optional here but required in BrainClaim, so a client can leave the confidence open instead
    // of proposing 0.0.
    std::optional<double> confidence;
    std::optional<std::string> authority;
    std::optional<std::vector<JSONValue>> evidence;
    std::optional<double> salience;
    std::optional<std::vector<JSONValue>> sourceRefs;
    std::optional<std::map<std::string, JSONValue>> metadata;

    bool operator==(const BrainClaimInput&) const = default;

    static auto jsonFields()
    {
        using R = BrainClaimInput;
        return json::FieldTable {
            json::required("kind", &R::kind),
            json::required("text", &R::text),
            json::optional("confidence", &R::confidence),
            json::optional("authority", &R::authority),
            json::optional("evidence", &R::evidence),
            json::optional("salience", &R::salience),
            json::optional("source_refs", &R::sourceRefs),
            json::optional("metadata", &R::metadata),
        };
    }
};

// The client's request for a new page. Title and claims are required, while kind and markdown may
// stay unset.
struct BrainSpacePageCreateRequest {
    std::string title;
    std::optional<std::string> kind;
    std::optional<std::string> markdown;
    // Not optional, so a page proposed without claims still has a list, an empty one.
    std::vector<BrainClaimInput> claims;

    bool operator==(const BrainSpacePageCreateRequest&) const = default;

    static auto jsonFields()
    {
        using R = BrainSpacePageCreateRequest;
        return json::FieldTable {
            json::required("title", &R::title),
            json::optional("kind", &R::kind),
            json::optional("markdown", &R::markdown),
            json::required("claims", &R::claims),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsBrain.cpp.
extern template struct vell::json::Codec<vell::BrainClaim>;
extern template struct vell::json::Codec<vell::BrainPage>;
extern template struct vell::json::Codec<vell::BrainPagesResponse>;
extern template struct vell::json::Codec<vell::BrainClaimInput>;
extern template struct vell::json::Codec<vell::BrainSpacePageCreateRequest>;
