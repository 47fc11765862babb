/*
 * Describes a page about one entity as plain records, each with a table that ties its JSON keys to
 * its members for the codec. EntityPage is the root and holds the other records in lists. Facts,
 * timeline events, related explanations, questions and actions name their evidence by id in
 * citationIds, and those ids refer to entries of the page's citations list. No lookup is done
 * here, so a reader has to match the ids itself. The extern template declarations at the end keep
 * including files from instantiating the codecs, so a new record needs a matching explicit
 * instantiation as well.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// One source of an entity page. Times are the service's text, unparsed.
struct EntityPageSource {
    std::string sourceKind;
    std::string sourceId;
    std::string title;
    std::optional<std::string> context;
    // Optional and unparsed: code that sorts or formats by it has to handle both absence and text
    // that is not a date.
    std::optional<std::string> occurredAt;

    // The identity lists use: kind and identifier joined by a colon
    // ("item:7"); title, context and time play no part.
    std::string id() const { return sourceKind + ':' + sourceId; }

    static auto jsonFields()
    {
        using R = EntityPageSource;
        // The derived id() has no entry here, so it is neither read nor written; only its two
        // parts travel.
        return json::FieldTable {
            json::required("source_kind", &R::sourceKind),
            json::required("source_id", &R::sourceId),
            json::required("title", &R::title),
            json::optional("context", &R::context),
            json::optional("occurred_at", &R::occurredAt),
        };
    }
};

// Another entity related to this one; shared is the service's count.
struct EntityPageRelated {
    std::string id;
    std::string name;
    // Plain text rather than the closed EntityType, so a kind outside that enumeration still fits.
    std::string type;
    std::int64_t shared = 0;

    static auto jsonFields()
    {
        using R = EntityPageRelated;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("name", &R::name),
            json::required("type", &R::type),
            json::required("shared", &R::shared),
        };
    }
};

// One statement about the entity with the ids of the citations behind it.
struct EntityPageFact {
    std::string id;
    std::string text;
    std::vector<std::string> citationIds;

    static auto jsonFields()
    {
        using R = EntityPageFact;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("text", &R::text),
            json::required("citation_ids", &R::citationIds),
        };
    }
};

// A citation the page's citationIds lists point to.
struct EntityPageCitation {
    // The citation's own key, the value that citationIds entries hold. It is separate from
    // sourceId, so two citations may point to the same source and still be told apart.
    std::string id;
    std::string sourceKind;
    std::string sourceId;
    std::string title;
    std::optional<std::string> context;
    std::optional<std::string> occurredAt;

    static auto jsonFields()
    {
        using R = EntityPageCitation;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("source_kind", &R::sourceKind),
            json::required("source_id", &R::sourceId),
            json::required("title", &R::title),
            json::optional("context", &R::context),
            json::optional("occurred_at", &R::occurredAt),
        };
    }
};

// One dated or undated event. The vector in EntityPage keeps the events in the order they arrive;
// nothing here sorts them by occurredAt.
struct EntityPageTimelineEvent {
    std::string id;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> occurredAt;
    std::vector<std::string> citationIds;

    static auto jsonFields()
    {
        using R = EntityPageTimelineEvent;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("title", &R::title),
            json::optional("description", &R::description),
            json::optional("occurred_at", &R::occurredAt),
            json::required("citation_ids", &R::citationIds),
        };
    }
};

// Carries the same four leading fields as EntityPageRelated and adds the reason for the relation
// with its citations. The page holds both kinds in separate lists, and nothing here checks that an
// id in one also occurs in the other.
struct EntityPageRelatedExplanation {
    std::string id;
    std::string name;
    std::string type;
    std::int64_t shared = 0;
    std::string explanation;
    std::vector<std::string> citationIds;

    static auto jsonFields()
    {
        using R = EntityPageRelatedExplanation;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("name", &R::name),
            json::required("type", &R::type),
            json::required("shared", &R::shared),
            json::required("explanation", &R::explanation),
            json::required("citation_ids", &R::citationIds),
        };
    }
};

// Has the same shape as EntityPageFact but is its own type, so facts and questions cannot be mixed
// up and either can gain fields alone.
struct EntityPageQuestion {
    std::string id;
    std::string text;
    std::vector<std::string> citationIds;

    static auto jsonFields()
    {
        using R = EntityPageQuestion;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("text", &R::text),
            json::required("citation_ids", &R::citationIds),
        };
    }
};

// An action item about the entity; dueDate is the service's text.
struct EntityPageAction {
    std::string id;
    std::string text;
    std::optional<std::string> owner;
    std::optional<std::string> dueDate;
    // Free text, not an enumeration, so code that branches on it needs a path for values it does
    // not know.
    std::optional<std::string> status;
    std::vector<std::string> citationIds;

    static auto jsonFields()
    {
        using R = EntityPageAction;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("text", &R::text),
            json::optional("owner", &R::owner),
            json::optional("due_date", &R::dueDate),
            json::optional("status", &R::status),
            json::required("citation_ids", &R::citationIds),
        };
    }
};

// The service's generated page about one entity. Every list is required; an
// empty one comes as an empty array.
struct EntityPage {
    std::string id;
    std::string name;
    std::string type;
    // The initialiser only gives a page built in code a defined value; in JSON the count is a
    // required key.
    std::int64_t mentionCount = 0;
    // Sources are identified by kind and source id together, whereas the entries of citations
    // below have an id of their own.
    std::vector<EntityPageSource> sources;
    std::vector<EntityPageRelated> related;
    std::string overview;
    std::vector<EntityPageFact> facts;
    // The target of the citationIds in the five lists that cite: facts, timeline,
    // relatedExplanations, questions and actions.
    std::vector<EntityPageCitation> citations;
    std::vector<EntityPageTimelineEvent> timeline;
    std::vector<EntityPageRelatedExplanation> relatedExplanations;
    std::vector<EntityPageQuestion> questions;
    std::vector<EntityPageAction> actions;
    std::string cacheStatus;

    // The wire order differs from the field order: questions and actions
    // come before related_explanations.
    static auto jsonFields()
    {
        using R = EntityPage;
        // The keys are literals, so renaming a member leaves the JSON unchanged, while editing a
        // key changes what the service has to send.
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("name", &R::name),
            json::required("type", &R::type),
            json::required("mention_count", &R::mentionCount),
            json::required("sources", &R::sources),
            json::required("related", &R::related),
            json::required("overview", &R::overview),
            json::required("facts", &R::facts),
            json::required("citations", &R::citations),
            json::required("timeline", &R::timeline),
            json::required("questions", &R::questions),
            json::required("actions", &R::actions),
            json::required("related_explanations", &R::relatedExplanations),
            json::required("cache_status", &R::cacheStatus),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsBrain.cpp.
extern template struct vell::json::Codec<vell::EntityPageSource>;
extern template struct vell::json::Codec<vell::EntityPageRelated>;
extern template struct vell::json::Codec<vell::EntityPageFact>;
extern template struct vell::json::Codec<vell::EntityPageCitation>;
extern template struct vell::json::Codec<vell::EntityPageTimelineEvent>;
extern template struct vell::json::Codec<vell::EntityPageRelatedExplanation>;
extern template struct vell::json::Codec<vell::EntityPageQuestion>;
extern template struct vell::json::Codec<vell::EntityPageAction>;
extern template struct vell::json::Codec<vell::EntityPage>;
