// The development service's Brain: a small knowledge graph, one space with
// its home, review packs, context and export, entity pages and memory
// proposals, all in memory and shared by every account.
#include "Models/BrainContextResponse.h"
#include "Models/BrainGraph.h"
#include "Models/BrainPage.h"
#include "Models/BrainProjection.h"
#include "Models/BrainReviewPack.h"
#include "Models/Entity.h"
#include "Models/EntityPage.h"
#include "Models/MemoryProposal.h"
#include "support/DevServiceShared.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace vell::test {

using namespace devservice;

// Seeds an in-memory store and registers the HTTP handlers that read and change it.
// installBrainRoutes builds one state object from the seed functions, then hands the same object
// by reference to the handlers, so a change made through one route shows in the next answer from
// another. Each handler checks the bearer account first and finds its space, pack, entity or
// proposal by id. Packs and proposals leave their lists once decided, while created spaces and
// pages are appended. The graph is only read after seeding, and the helpers turn its nodes and
// edges into the shapes the routes return.
struct DevService::BrainState {
    BrainGraph graph;
    std::vector<BrainSpace> spaces;
    // Keyed by space id. A list holds only packs still waiting for a decision, because accepting
    // or rejecting erases the pack; its size is therefore the pending count.
    std::map<std::string, std::vector<BrainReviewPack>> packs;
    // Undecided proposals only, in one list that isn't divided by space.
    std::vector<MemoryProposal> proposals;
    // One flat list across spaces; each member carries the id of the space it was invited to.
    std::vector<BrainSpaceMember> members;
    std::map<std::string, std::vector<BrainPage>> pages; // by space id
};

namespace {

BrainSpace seededSpace()
{
    BrainSpace space;
    // The seeded packs use this id as a literal, both in their spaceId and as their map key.
    // Changing it here alone would leave them under a space that no longer exists.
    space.id = "personal";
    space.ownerUserId = "dev";
    space.name = "Personal";
    space.slug = "personal";
    space.kind = "personal";
    space.engineProfile = "obsidian";
    space.visibility = "private";
    return space;
}

BrainGraph seededGraph()
{
    BrainGraph graph;
    // The last value of a node is its degree, written by hand and not counted from the edges
    // below. It is what entityOf and the entity page report as the number of mentions.
    graph.nodes = {
        { "person:ann", "Ann Lee", "person", 4 },
        { "person:boris", "Boris", "person", 2 },
        { "topic:budget", "Budget", "topic", 5 },
        { "topic:hiring", "Hiring", "topic", 3 },
        { "project:atlas", "Atlas", "project", 4 },
        { "organization:acme", "Acme", "organization", 1 },
        { "recording:1", "Weekly sync", "recording", 4 },
        { "item:1", "Budget notes", "item", 2 },
    };
    // Both ends must match a node id exactly: the lookups skip an edge whose far end isn't in the
    // node list, so a mistyped id makes a link vanish without an error.
    graph.edges = {
        { "person:ann", "topic:budget", "cooccurrence", 3 },
        { "person:ann", "project:atlas", "cooccurrence", 2 },
        { "person:boris", "topic:hiring", "cooccurrence", 1 },
        { "topic:budget", "project:atlas", "cooccurrence", 2 },
        { "organization:acme", "project:atlas", "related", 1 },
        { "person:ann", "recording:1", "mention", 1 },
        { "topic:budget", "recording:1", "mention", 1 },
        { "topic:budget", "item:1", "mention", 1 },
        { "person:boris", "recording:1", "mention", 1 },
        { "topic:hiring", "recording:1", "mention", 1 },
        { "project:atlas", "item:1", "mention", 1 },
    };
    // The stats and the overview are literals too. Adding a recording or an item to the nodes
    // changes neither, so they have to be edited together.
    graph.stats = { { "recordings", 1 }, { "items", 1 } };
    BrainOverview overview;
    overview.recordings = { 1, 1, 1, 0 };
    overview.materials = { 1, 1, 0, 1 };
    overview.topEntities
        = { { "person:ann", "Ann Lee", "person", 2, 1, 1 }, { "project:atlas", "Atlas", "project", 2, 1, 1 } };
    overview.recentSources = { { "s1", "recording", "1", "Weekly sync", 4, std::nullopt },
        { "s2", "item", "1", "Budget notes", 2, std::nullopt } };
    graph.overview = overview;
    return graph;
}

// Packs start as "pending" and belong to the seeded space, so the caller must store them under
// that space's key for the review routes to find them.
BrainReviewPack seededPack(const char* id, const char* title, const char* summary)
{
    BrainReviewPack pack;
    pack.id = id;
    pack.spaceId = "personal";
    pack.kind = "claims";
    pack.risk = "low";
    pack.status = "pending";
    pack.title = title;
    pack.summary = summary;
    return pack;
}

// The content doubles as the summary. Risk, block and confidence vary by caller; the remaining
// fields are the same for each seeded proposal.
MemoryProposal seededProposal(
    const char* id, const char* risk, const char* block, const char* content, double confidence)
{
    MemoryProposal proposal;
    proposal.id = id;
    proposal.kind = "fact";
    proposal.risk = risk;
    proposal.blockLabel = block;
    proposal.operation = "append";
    proposal.content = content;
    proposal.summary = content;
    proposal.confidence = confidence;
    proposal.authority = "assistant";
    proposal.status = "pending";
    return proposal;
}

// The graph's people, topics, projects and organisations (the recordings and
// items it links are not entities).
bool isEntity(const BrainGraphNode& node)
{
    return node.kind == "person" || node.kind == "topic" || node.kind == "project" || node.kind == "organization";
}

// The nodes an entity is linked to, with the edge that links them.
template <class Visit> void neighboursOf(const BrainGraph& graph, const BrainGraphNode& node, Visit visit)
{
    for (const auto& edge : graph.edges) {
        // Points at the far end's id, or is null when the edge doesn't touch the node.
        const std::string* other = edge.source == node.id ? &edge.target
            : edge.target == node.id                      ? &edge.source
                                                          : nullptr;
        if (!other)
            continue;
        const auto far = std::find_if(
            graph.nodes.begin(), graph.nodes.end(), [&](const BrainGraphNode& n) { return n.id == *other; });
        if (far != graph.nodes.end())
            visit(*far, edge);
    }
}

Entity entityOf(const BrainGraphNode& node)
{
    Entity entity;
    entity.id = node.id;
    // A kind that the enum doesn't know becomes a topic instead of failing. Callers filter with
    // isEntity first, which keeps recordings and items from being turned into topics this way.
    entity.type = json::enumFromString<EntityType>(node.kind).value_or(EntityType::topic);
    entity.name = node.label;
    entity.metadata = std::map<std::string, std::string> { { "mentions", std::to_string(node.degree) } };
    return entity;
}

// Lower-cases the title, turns each run of characters other than letters and digits into one
// hyphen, then trims hyphens at the ends. "Q3: Budget!" becomes "q3-budget-" and then "q3-budget".
// Letters of any script are kept. A title made only of punctuation gives an empty slug.
std::string slugOf(const std::string& title)
{
    QString slug = QString::fromStdString(title).toLower();
    slug.replace(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}]+")), QStringLiteral("-"));
    return slug.remove(QRegularExpression(QStringLiteral("^-+|-+$"))).toStdString();
}

// Builds a page at version 1 with its claims, but doesn't store it. The caller supplies the number
// and must keep it unique across spaces, since the page id is made from that number alone and the
// claim ids from the page id.
BrainPage pageOf(const BrainSpace& space, const BrainSpacePageCreateRequest& form, std::int64_t number)
{
    BrainPage page;
    page.id = "page-" + std::to_string(number);
    page.spaceId = space.id;
    page.title = form.title;
    page.slug = slugOf(form.title);
    page.kind = form.kind.value_or("note");
    page.status = "active";
    // Without markdown, the page body is just the title as a heading.
    page.markdown = form.markdown.value_or("# " + form.title + "\n");
    page.version = 1;
    page.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    page.updatedAt = page.createdAt;
    std::int64_t claim = 1;
    for (const BrainClaimInput& input : form.claims) {
        BrainClaim c;
        // Claims are numbered from 1 within their page, so the first claim of page 1 is
        // "page-1-claim-1".
        c.id = page.id + "-claim-" + std::to_string(claim++);
        c.spaceId = space.id;
        c.pageId = page.id;
        c.kind = input.kind;
        c.status = "active";
        c.text = input.text;
        // Missing confidence, authority, evidence and source references get defaults here, while
        // salience and metadata are passed on as they came.
        c.confidence = input.confidence.value_or(0.8);
        c.authority = input.authority.value_or("user");
        c.salience = input.salience;
        c.evidence = input.evidence.value_or(std::vector<JSONValue> {});
        c.sourceRefs = input.sourceRefs.value_or(std::vector<JSONValue> {});
        c.metadata = input.metadata;
        page.claims.push_back(std::move(c));
    }
    return page;
}

} // namespace

// Fills the state before registering any route, so the first request already sees the seed. The
// space has to be in place before the page is built, because the page takes its space id from the
// front of the list.
void DevService::installBrainRoutes()
{
    m_brain = std::make_shared<BrainState>();
    m_brain->graph = seededGraph();
    m_brain->spaces = { seededSpace() };
    {
        BrainSpacePageCreateRequest plan;
        plan.title = "Atlas plan";
        plan.markdown = "# Atlas plan\n\nAnn leads the project; the budget is reviewed every Monday.\n";
        BrainClaimInput lead;
        lead.kind = "fact";
        lead.text = "Ann Lee leads Atlas.";
        plan.claims = { lead };
        // Number 1 fits the count used when pages are created later: with this page stored, the
        // next one is number 2.
        m_brain->pages[m_brain->spaces.front().id] = { pageOf(m_brain->spaces.front(), plan, 1) };
    }
    m_brain->packs["personal"]
        = { seededPack("pack-1", "Ann leads the Atlas budget", "Two claims from the weekly sync."),
              seededPack("pack-2", "Hiring is paused", "One claim from Boris.") };
    m_brain->proposals = { seededProposal("mem-1", "low", "human", "Prefers meetings before noon.", 0.82),
        seededProposal("mem-2", "high", "preferences", "Writes notes in Russian.", 0.64),
        seededProposal("mem-3", "low", "topics", "Follows the Atlas budget.", 0.9) };
    // The handlers keep this reference, not the shared pointer, so the state must stay alive for
    // as long as the routes can be called.
    BrainState& state = *m_brain;

    const auto authorised = [this](const RecordedRequest& request) { return bearerAccount(request) != nullptr; };

    m_http.on("GET", QStringLiteral("/api/brain/graph")).handle([&state, authorised](const RecordedRequest& request) {
        if (!authorised(request))
            return detail(401, "Not authenticated");
        return reply(200, state.graph);
    });
    m_http.on("GET", QStringLiteral("/api/brain")).handle([&state, authorised](const RecordedRequest& request) {
        if (!authorised(request))
            return detail(401, "Not authenticated");
        BrainProjection projection;
        projection.memorySections = {
            { "About you", "Works on the Atlas project with Ann and Boris.", std::nullopt },
            { "Preferences", "Prefers meetings before noon; writes notes in English and Russian.", std::nullopt },
        };
        // Builds one page per entity; recordings and items are neither counted nor listed as
        // relations. The seed gives six entities from eight nodes, and Ann's page relates her to
        // Budget and Atlas but not to the weekly sync she is also linked to.
        for (const BrainGraphNode& node : state.graph.nodes) {
            if (!isEntity(node))
                continue;
            ++projection.entityCount;
            BrainEntityPage page { node.id, node.label, node.kind, {} };
            neighboursOf(state.graph, node, [&](const BrainGraphNode& far, const BrainGraphEdge& edge) {
                if (isEntity(far))
                    page.relations.push_back({ edge.type, far.label, far.kind, std::nullopt });
            });
            projection.entityPages.push_back(std::move(page));
        }
        return reply(200, projection);
    });
    m_http.on("GET", QStringLiteral("/api/entities")).handle([&state, authorised](const RecordedRequest& request) {
        if (!authorised(request))
            return detail(401, "Not authenticated");
        const std::string type = queryValue(request, "type").toStdString();
        std::vector<Entity> entities;
        for (const BrainGraphNode& node : state.graph.nodes) {
            // An empty type returns all entities; "topic" returns Budget and Hiring. Asking for
            // "recording" gives an empty list, not an error, because isEntity has already ruled
            // those nodes out.
            if (isEntity(node) && (type.empty() || node.kind == type))
                entities.push_back(entityOf(node));
        }
        return reply(200, entities);
    });
    // Needs the account itself, not just a yes or no, because the caller becomes the owner of the
    // new space.
    m_http.on("POST", QStringLiteral("/api/brain/spaces")).handle([this, &state](const RecordedRequest& request) {
        const Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const auto form = body<BrainSpaceCreateRequest>(request);
        // The name is trimmed only for this test. A name of spaces is refused, but " Team " is
        // stored with its spaces and gets the slug "team".
        if (!form || QString::fromStdString(form->name).trimmed().isEmpty())
            return detail(422, "A space needs a name");
        BrainSpace space;
        space.id = "space-" + randomHex(4).toStdString();
        space.ownerUserId = account->user.id;
        space.name = form->name;
        space.slug = slugOf(form->name);
        space.kind = form->kind.value_or("team");
        space.engineProfile = form->engineProfile.value_or("obsidian");
        space.visibility = form->visibility.value_or("private");
        space.description = form->description;
        space.role = "owner";
        space.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
        space.updatedAt = space.createdAt;
        state.spaces.push_back(space);
        return reply(200, space);
    });
    m_http.on("GET", QStringLiteral("/api/brain/spaces")).handle([&state, authorised](const RecordedRequest& request) {
        if (!authorised(request))
            return detail(401, "Not authenticated");
        return reply(200, BrainSpacesResponse { state.spaces });
    });

    // Serves the paths below a space by counting segments: "personal/review-packs/pack-1/accept"
    // gives four parts, with the space id at 0, the area at 1, the pack at 2 and the decision at
    // 3. Each branch checks the exact count, so longer or shorter paths fall through to the 404 at
    // the end.
    const auto spaceRoute = [&state, authorised](const RecordedRequest& request) {
        if (!authorised(request))
            return detail(401, "Not authenticated");
        const QStringList parts = segmentsAfter(request, QStringLiteral("/api/brain/spaces/"));
        const auto space = std::find_if(state.spaces.begin(), state.spaces.end(),
            [&](const BrainSpace& s) { return !parts.isEmpty() && QString::fromStdString(s.id) == parts[0]; });
        if (space == state.spaces.end())
            return detail(404, "Space not found");
        // Creates an empty list for a space that has none yet, so a new space answers with zero
        // packs. It comes after the space check, which keeps unknown ids out of the map.
        auto& packs = state.packs[space->id];
        // value() gives an empty string when there is no second segment, where indexing would be
        // out of range; a bare space path then matches no branch.
        const QString what = parts.value(1);
        if (request.method == "GET" && what == QLatin1String("home") && parts.size() == 2) {
            BrainSpaceHome home;
            home.space = *space;
            home.pageCount = 2;
            home.sourceCount = 2;
            home.claimCounts = { { "fact", 3 }, { "decision", 1 } };
            // This count follows the live list: 2 for the seeded space, 1 after a decision, and
            // one more after each match. The page, source and claim figures are fixed.
            home.pendingReviewCount = static_cast<std::int64_t>(packs.size());
            home.engineProfiles = { "obsidian", "gbrain" };
            return reply(200, home);
        }
        if (request.method == "GET" && what == QLatin1String("review-packs") && parts.size() == 2)
            return reply(200, BrainReviewPacksResponse { packs, static_cast<std::int64_t>(packs.size()) });
        if (request.method == "POST" && what == QLatin1String("review-packs") && parts.size() == 4) {
            const auto pack = std::find_if(packs.begin(), packs.end(),
                [&](const BrainReviewPack& p) { return QString::fromStdString(p.id) == parts[2]; });
            // An unknown decision word gets the same 404 as an unknown pack, and the pack stays in
            // the list.
            if (pack == packs.end() || (parts[3] != QLatin1String("accept") && parts[3] != QLatin1String("reject")))
                return detail(404, "Review pack not found");
            // Copied before the erase, which invalidates the iterator. Since the pack is then
            // gone, deciding it a second time returns 404.
            BrainReviewPack decided = *pack;
            decided.status = parts[3] == QLatin1String("accept") ? "accepted" : "rejected";
            packs.erase(pack);
            return reply(200, decided);
        }
        if (what == QLatin1String("pages") && parts.size() == 2) {
            auto& pages = state.pages[space->id];
            // The handler is registered for GET and POST only, so what passes this line is a
            // request to create a page.
            if (request.method == "GET")
                return reply(200, BrainPagesResponse { pages });
            const auto form = body<BrainSpacePageCreateRequest>(request);
            if (!form || QString::fromStdString(form->title).trimmed().isEmpty())
                return detail(422, "A page needs a title");
            // Counts pages over all spaces, not just this one, so ids don't repeat between spaces.
            // With only the seeded page present, the next is "page-2" whichever space it goes to.
            // This relies on pages never being removed: after a removal the count could give out a
            // number already in use.
            std::int64_t number = 1;
            for (const auto& [id, list] : state.pages)
                number += static_cast<std::int64_t>(list.size());
            pages.push_back(pageOf(*space, *form, number));
            return reply(200, pages.back());
        }
        if (request.method == "POST" && what == QLatin1String("match") && parts.size() == 2) {
            const auto form = body<BrainSpaceMatchRequest>(request);
            // An unreadable body is treated like an unknown space: both end at the 404, and the
            // form is read only when it exists.
            const auto other = form ? std::find_if(state.spaces.begin(), state.spaces.end(),
                                   [&](const BrainSpace& s) { return s.id == form->otherSpaceId; })
                                    : state.spaces.end();
            if (other == state.spaces.end())
                return detail(404, "The other space was not found");
            BrainReviewPack pack;
            pack.id = "pack-" + randomHex(4).toStdString();
            pack.spaceId = space->id;
            pack.kind = "match";
            pack.risk = "low";
            pack.status = "pending";
            pack.title = "Shared with " + other->name;
            pack.summary = "Claims about Atlas that both spaces hold.";
            pack.proposals = { JSONValue::object({ { "operation", JSONValue::string("link") },
                { "text", JSONValue::string("Ann Lee leads Atlas.") } }) };
            pack.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
            // The pack joins the list of the space in the path, not that of the other space, and
            // can then be listed, accepted or rejected like a seeded one.
            packs.push_back(pack);
            return reply(200, pack);
        }
        if (request.method == "POST" && what == QLatin1String("context") && parts.size() == 2) {
            BrainContextResponse context { *space,
                "# Personal\n\n- Ann Lee leads the Atlas project.\n- The budget is reviewed weekly.\n", 2 };
            return reply(200, context);
        }
        if (request.method == "POST" && what == QLatin1String("members") && parts.size() == 2) {
            const auto form = body<BrainSpaceMemberAddRequest>(request);
            // The only check on the address is that it contains an "@".
            if (!form || form->email.find('@') == std::string::npos)
                return detail(422, "Malformed request");
            BrainSpaceMember member { randomHex(8).toStdString(), space->id, form->email, form->role, "invited", {},
                {} };
            state.members.push_back(member);
            return reply(200, member);
        }
        if (request.method == "GET" && what == QLatin1String("export") && parts.size() == 2) {
            // Writes one small file per person, topic and project, such as "Brain/Ann Lee.md";
            // organisations are left out, so the seed gives five files. The graph isn't divided by
            // space, so the files are the same for any space and only the space field differs.
            BrainExportResponse exported { *space, "obsidian", {} };
            for (const auto& node : state.graph.nodes) {
                if (node.kind == "person" || node.kind == "topic" || node.kind == "project")
                    exported.files.push_back({ "Brain/" + node.label + ".md", "# " + node.label + "\n" });
            }
            return reply(200, exported);
        }
        return detail(404, "Not Found");
    };
    // One handler serves both methods and tells them apart itself, so a new branch in it must test
    // the method.
    m_http.on("GET", QStringLiteral("/api/brain/spaces/*")).handle(spaceRoute);
    m_http.on("POST", QStringLiteral("/api/brain/spaces/*")).handle(spaceRoute);

    m_http.on("GET", QStringLiteral("/api/entities/*")).handle([&state, authorised](const RecordedRequest& request) {
        if (!authorised(request))
            return detail(401, "Not authenticated");
        const QStringList parts = segmentsAfter(request, QStringLiteral("/api/entities/"));
        const auto node = std::find_if(state.graph.nodes.begin(), state.graph.nodes.end(),
            [&](const BrainGraphNode& n) { return !parts.isEmpty() && QString::fromStdString(n.id) == parts[0]; });
        // A recording or item id does exist in the graph but is answered as not found, as in the
        // entity list.
        if (node == state.graph.nodes.end() || !isEntity(*node))
            return detail(404, "Entity not found");
        if (parts.size() == 1) {
            const Entity entity = entityOf(*node);
            EntityDetail detailed;
            detailed.id = entity.id;
            detailed.type = entity.type;
            detailed.name = entity.name;
            detailed.metadata = entity.metadata;
            neighboursOf(state.graph, *node, [&](const BrainGraphNode& far, const BrainGraphEdge& edge) {
                if (!isEntity(far))
                    return;
                EntityRelation relation;
                // The id runs from the requested entity to its neighbour, whichever way the edge
                // is stored. The edge from person:ann to topic:budget becomes
                // "topic:budget->person:ann" when Budget is requested.
                relation.id = node->id + "->" + far.id;
                relation.targetId = far.id;
                relation.targetName = far.label;
                relation.targetType = entityOf(far).type;
                relation.relationType = edge.type;
                // The cast makes the weight print as a whole number: Ann and Budget, with weight
                // 3, give "Mentioned together 3 times".
                relation.context
                    = "Mentioned together " + std::to_string(static_cast<std::int64_t>(edge.weight)) + " times";
                detailed.relations.push_back(std::move(relation));
            });
            return reply(200, detailed);
        }
        if (parts.size() != 2 || parts[1] != QLatin1String("page"))
            return detail(404, "Entity not found");
        EntityPage page;
        page.id = node->id;
        page.name = node->label;
        page.type = node->kind;
        page.mentionCount = node->degree;
        page.overview = node->label + " comes up in the weekly sync and the budget notes.";
        // The ids c1 and c2 are what the facts, timeline and actions below refer to, so renaming
        // one here means renaming it there.
        page.citations = { { "c1", "recording", "1", "Weekly sync", std::string("…we agreed on the plan…"), {} },
            { "c2", "item", "1", "Budget notes", std::nullopt, {} } };
        page.facts = { { "f1", node->label + " was discussed on Monday.", { "c1", "c2" } } };
        page.timeline = { { "e1", "First mentioned", std::nullopt, std::nullopt, { "c1" } } };
        page.questions = { { "q1", "What is the next step?", {} } };
        page.actions
            = { { "a1", "Send the summary", std::string("Ann"), std::nullopt, std::string("open"), { "c1" } } };
        // Follows edges from either end as neighboursOf does, but leaves out items and recordings
        // by name instead of asking isEntity. A new node kind would therefore appear here while
        // staying out of the relations in the entity detail. For Ann the result is Budget with 3
        // and Atlas with 2.
        for (const auto& edge : state.graph.edges) {
            const std::string* other = edge.source == node->id ? &edge.target
                : edge.target == node->id                      ? &edge.source
                                                               : nullptr;
            if (!other)
                continue;
            const auto far = std::find_if(state.graph.nodes.begin(), state.graph.nodes.end(),
                [&](const BrainGraphNode& n) { return n.id == *other; });
            if (far != state.graph.nodes.end() && far->kind != "item" && far->kind != "recording")
                page.related.push_back({ far->id, far->label, far->kind, static_cast<std::int64_t>(edge.weight) });
        }
        page.cacheStatus = "fresh";
        return reply(200, page);
    });

    m_http.on("GET", QStringLiteral("/api/memory/proposals"))
        .handle([&state, authorised](const RecordedRequest& request) {
            if (!authorised(request))
                return detail(401, "Not authenticated");
            return reply(
                200, MemoryProposalList { state.proposals, static_cast<std::int64_t>(state.proposals.size()) });
        });
    m_http.on("POST", QStringLiteral("/api/memory/proposals/*"))
        .handle([&state, authorised](const RecordedRequest& request) {
            if (!authorised(request))
                return detail(401, "Not authenticated");
            const QStringList parts = segmentsAfter(request, QStringLiteral("/api/memory/proposals/"));
            const auto proposal = std::find_if(state.proposals.begin(), state.proposals.end(),
                [&](const MemoryProposal& p) { return !parts.isEmpty() && QString::fromStdString(p.id) == parts[0]; });
            // The size is tested first so that parts[1] is read only when it exists. A wrong path,
            // an unknown proposal and an unknown decision word share one answer, and none of them
            // changes the list.
            if (parts.size() != 2 || proposal == state.proposals.end()
                || (parts[1] != QLatin1String("accept") && parts[1] != QLatin1String("reject")))
                return detail(404, "Proposal not found");
            // Taken as a copy because the erase below invalidates the iterator. The reply carries
            // the new status, and later lists no longer include the proposal.
            MemoryProposal decided = *proposal;
            decided.status = parts[1] == QLatin1String("accept") ? "accepted" : "rejected";
            state.proposals.erase(proposal);
            return reply(200, decided);
        });
}

} // namespace vell::test
