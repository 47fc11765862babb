// The development service's Brain: a small knowledge graph, one space with
// its home, review packs, context and export, entity pages and memory
// proposals, all in memory and shared by every account.
#include "Models/BrainContextResponse.h"
#include "Models/BrainGraph.h"
#include "Models/BrainReviewPack.h"
#include "Models/EntityPage.h"
#include "Models/MemoryProposal.h"
#include "support/DevServiceShared.h"

#include <QUrl>
#include <algorithm>

namespace vell::test {

using namespace devservice;

struct DevService::BrainState {
    BrainGraph graph;
    std::vector<BrainSpace> spaces;
    std::map<std::string, std::vector<BrainReviewPack>> packs;
    std::vector<MemoryProposal> proposals;
    std::vector<BrainSpaceMember> members;
};

namespace {

BrainSpace seededSpace()
{
    BrainSpace space;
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

// The path's parts after `prefix`, each decoded; empty when it does not start so.
QStringList partsAfter(const RecordedRequest& request, const QString& prefix)
{
    const QString path = QString::fromUtf8(request.path);
    if (!path.startsWith(prefix))
        return {};
    QStringList parts = path.mid(prefix.size()).split(u'/');
    for (QString& part : parts)
        part = QUrl::fromPercentEncoding(part.toUtf8());
    return parts;
}

} // namespace

void DevService::installBrainRoutes()
{
    m_brain = std::make_shared<BrainState>();
    m_brain->graph = seededGraph();
    m_brain->spaces = { seededSpace() };
    m_brain->packs["personal"]
        = { seededPack("pack-1", "Ann leads the Atlas budget", "Two claims from the weekly sync."),
              seededPack("pack-2", "Hiring is paused", "One claim from Boris.") };
    m_brain->proposals = { seededProposal("mem-1", "low", "human", "Prefers meetings before noon.", 0.82),
        seededProposal("mem-2", "high", "preferences", "Writes notes in Russian.", 0.64),
        seededProposal("mem-3", "low", "topics", "Follows the Atlas budget.", 0.9) };
    BrainState& state = *m_brain;

    const auto authorised = [this](const RecordedRequest& request) { return bearerAccount(request) != nullptr; };

    m_http.on("GET", QStringLiteral("/api/brain/graph")).handle([&state, authorised](const RecordedRequest& request) {
        if (!authorised(request))
            return detail(401, "Not authenticated");
        return reply(200, state.graph);
    });
    m_http.on("GET", QStringLiteral("/api/brain/spaces")).handle([&state, authorised](const RecordedRequest& request) {
        if (!authorised(request))
            return detail(401, "Not authenticated");
        return reply(200, BrainSpacesResponse { state.spaces });
    });

    const auto spaceRoute = [&state, authorised](const RecordedRequest& request) {
        if (!authorised(request))
            return detail(401, "Not authenticated");
        const QStringList parts = partsAfter(request, QStringLiteral("/api/brain/spaces/"));
        const auto space = std::find_if(state.spaces.begin(), state.spaces.end(),
            [&](const BrainSpace& s) { return !parts.isEmpty() && QString::fromStdString(s.id) == parts[0]; });
        if (space == state.spaces.end())
            return detail(404, "Space not found");
        auto& packs = state.packs[space->id];
        const QString what = parts.value(1);
        if (request.method == "GET" && what == QLatin1String("home") && parts.size() == 2) {
            BrainSpaceHome home;
            home.space = *space;
            home.pageCount = 2;
            home.sourceCount = 2;
            home.claimCounts = { { "fact", 3 }, { "decision", 1 } };
            home.pendingReviewCount = static_cast<std::int64_t>(packs.size());
            home.engineProfiles = { "obsidian", "gbrain" };
            return reply(200, home);
        }
        if (request.method == "GET" && what == QLatin1String("review-packs") && parts.size() == 2)
            return reply(200, BrainReviewPacksResponse { packs, static_cast<std::int64_t>(packs.size()) });
        if (request.method == "POST" && what == QLatin1String("review-packs") && parts.size() == 4) {
            const auto pack = std::find_if(packs.begin(), packs.end(),
                [&](const BrainReviewPack& p) { return QString::fromStdString(p.id) == parts[2]; });
            if (pack == packs.end() || (parts[3] != QLatin1String("accept") && parts[3] != QLatin1String("reject")))
                return detail(404, "Review pack not found");
            BrainReviewPack decided = *pack;
            decided.status = parts[3] == QLatin1String("accept") ? "accepted" : "rejected";
            packs.erase(pack);
            return reply(200, decided);
        }
        if (request.method == "POST" && what == QLatin1String("context") && parts.size() == 2) {
            BrainContextResponse context { *space,
                "# Personal\n\n- Ann Lee leads the Atlas project.\n- The budget is reviewed weekly.\n", 2 };
            return reply(200, context);
        }
        if (request.method == "POST" && what == QLatin1String("members") && parts.size() == 2) {
            const auto form = body<BrainSpaceMemberAddRequest>(request);
            if (!form || form->email.find('@') == std::string::npos)
                return detail(422, "Malformed request");
            BrainSpaceMember member { randomHex(8).toStdString(), space->id, form->email, form->role, "invited", {},
                {} };
            state.members.push_back(member);
            return reply(200, member);
        }
        if (request.method == "GET" && what == QLatin1String("export") && parts.size() == 2) {
            BrainExportResponse exported { *space, "obsidian", {} };
            for (const auto& node : state.graph.nodes) {
                if (node.kind == "person" || node.kind == "topic" || node.kind == "project")
                    exported.files.push_back({ "Brain/" + node.label + ".md", "# " + node.label + "\n" });
            }
            return reply(200, exported);
        }
        return detail(404, "Not Found");
    };
    m_http.on("GET", QStringLiteral("/api/brain/spaces/*")).handle(spaceRoute);
    m_http.on("POST", QStringLiteral("/api/brain/spaces/*")).handle(spaceRoute);

    m_http.on("GET", QStringLiteral("/api/entities/*")).handle([&state, authorised](const RecordedRequest& request) {
        if (!authorised(request))
            return detail(401, "Not authenticated");
        const QStringList parts = partsAfter(request, QStringLiteral("/api/entities/"));
        const auto node = std::find_if(state.graph.nodes.begin(), state.graph.nodes.end(),
            [&](const BrainGraphNode& n) { return !parts.isEmpty() && QString::fromStdString(n.id) == parts[0]; });
        if (parts.size() != 2 || parts[1] != QLatin1String("page") || node == state.graph.nodes.end())
            return detail(404, "Entity not found");
        EntityPage page;
        page.id = node->id;
        page.name = node->label;
        page.type = node->kind;
        page.mentionCount = node->degree;
        page.overview = node->label + " comes up in the weekly sync and the budget notes.";
        page.citations = { { "c1", "recording", "1", "Weekly sync", std::string("…we agreed on the plan…"), {} },
            { "c2", "item", "1", "Budget notes", std::nullopt, {} } };
        page.facts = { { "f1", node->label + " was discussed on Monday.", { "c1", "c2" } } };
        page.timeline = { { "e1", "First mentioned", std::nullopt, std::nullopt, { "c1" } } };
        page.questions = { { "q1", "What is the next step?", {} } };
        page.actions
            = { { "a1", "Send the summary", std::string("Ann"), std::nullopt, std::string("open"), { "c1" } } };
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
            const QStringList parts = partsAfter(request, QStringLiteral("/api/memory/proposals/"));
            const auto proposal = std::find_if(state.proposals.begin(), state.proposals.end(),
                [&](const MemoryProposal& p) { return !parts.isEmpty() && QString::fromStdString(p.id) == parts[0]; });
            if (parts.size() != 2 || proposal == state.proposals.end()
                || (parts[1] != QLatin1String("accept") && parts[1] != QLatin1String("reject")))
                return detail(404, "Proposal not found");
            MemoryProposal decided = *proposal;
            decided.status = parts[1] == QLatin1String("accept") ? "accepted" : "rejected";
            state.proposals.erase(proposal);
            return reply(200, decided);
        });
}

} // namespace vell::test
