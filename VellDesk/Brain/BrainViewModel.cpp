/*
 * Runs the Brain screen's service requests as coroutines and stores their replies in the model's
 * fields, telling listeners through `changed`. A full load goes step by step: graph, space list,
 * selected space, pending proposals; only a failed graph stops it early. Space and page loads take
 * a number from a counter and drop their reply if a newer load or another selection has overtaken
 * them. Decisions mark an id as acting while their request runs, so a repeated call for that id
 * does nothing. The read-only methods at the end derive groups, names and totals from the stored
 * replies.
 */
#include "Brain/BrainViewModel.h"

#include "Brain/BrainGraphModel.h"
#include "Brain/BrainText.h"
#include "Brain/BrainTr.h"
#include "Client/BrainClient.h"
#include "Core/Detached.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"

#include <algorithm>
#include <limits>

namespace vell {

namespace {
QString describe(const std::exception_ptr& error)
{
    return UserFacingErrorFormatter::message(error, UserFacingErrorContext::generic);
}

// Adds without wrapping. Two numbers can only overflow when they have the same sign, so the sign
// of b tells which limit was passed: the maximum plus 1 stays the maximum.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// Removes each entry with this id and keeps the order of the rest; an id that is not in the list
// changes nothing.
template <class T> void eraseById(std::vector<T>& list, const std::string& id)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&id](const T& entry) { return entry.id == id; }), list.end());
}
} // namespace

QString rawValue(BrainTab tab)
{
    switch (tab) {
    case BrainTab::overview:
        return QStringLiteral("overview");
    case BrainTab::index:
        return QStringLiteral("index");
    case BrainTab::wiki:
        return QStringLiteral("wiki");
    case BrainTab::graph:
        return QStringLiteral("graph");
    }
    // Reached only for a value outside the enum, which gives a null string.
    return {};
}

// Compares against rawValue(), so the spellings live in one place. The match is case-sensitive,
// and a new tab must also join the list below or its text gives nullopt.
std::optional<BrainTab> brainTabFromRawValue(const QString& raw)
{
    for (const auto tab : { BrainTab::overview, BrainTab::index, BrainTab::wiki, BrainTab::graph }) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

// The space actions get callbacks instead of copies: the selected id is read at the moment they
// ask for it, and an empty error clears the shared space error.
BrainViewModel::BrainViewModel(APIClient* client, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_spaceActions(
          client, [this] { return m_selectedSpaceId; },
          [this](std::optional<QString> error) { m_spaceError = std::move(error); })
{
    connect(&m_spaceActions, &BrainSpaceActions::changed, this, &BrainViewModel::changed);
}

BrainViewModel::~BrainViewModel() = default;

void BrainViewModel::setTab(BrainTab tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    Q_EMIT changed();
}

void BrainViewModel::setSelectedSpaceId(const QString& id)
{
    selectSpace(id);
}

// The new id is stored before either signal goes out, so a slot that reads the model sees the new
// selection. Choosing the current space again emits nothing, which keeps selectedSpaceIdChanged
// from starting needless work.
void BrainViewModel::selectSpace(const QString& id)
{
    if (m_selectedSpaceId == id)
        return;
    m_selectedSpaceId = id;
    Q_EMIT changed();
    Q_EMIT selectedSpaceIdChanged();
}

QCoro::Task<void> BrainViewModel::load()
{
    // The model may be destroyed while a request is pending. The token lives in the coroutine's
    // frame, so it can be tested after each co_await before a member is touched.
    auto alive = m_lifetime.alive();
    m_loading = true;
    m_errorMessage.reset();
    Q_EMIT changed();

    auto graph = co_await captured(m_client->brain().getBrainGraph(std::nullopt, true, kGraphLimit));
    if (!alive)
        co_return;
    // Without a graph the load ends here: spaces and proposals are not requested, and a graph
    // stored earlier stays in place.
    if (graph.failed()) {
        m_errorMessage = describe(graph.error());
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    m_graph = std::move(graph).value();
    ++m_graphRevision;
    Q_EMIT changed();

    co_await loadSpaces();
    if (!alive)
        co_return;
    // Runs even when the space list failed, with whatever selection is there at that point.
    co_await loadSelectedSpace();
    if (!alive)
        co_return;

    auto proposals
        = co_await captured(m_client->brain().listMemoryProposals(QStringLiteral("pending"), kProposalLimit));
    if (!alive)
        co_return;
    // A failure keeps the earlier proposals and their count, and only the review error tells of
    // it.
    if (proposals.failed()) {
        m_reviewError = ReviewError::load;
    } else {
        auto list = std::move(proposals).value();
        m_proposals = std::move(list.proposals);
        m_pendingReviewCount = list.pendingCount;
        m_reviewError.reset();
    }
    m_loading = false;
    Q_EMIT changed();

    // The selection watcher rests while the screen loads: a space chosen after
    // the space load above began is fetched now, once.
    if (m_selectedSpaceId != m_answeredSpaceId)
        co_await loadSelectedSpace();
}

QCoro::Task<void> BrainViewModel::loadSpaces()
{
    auto alive = m_lifetime.alive();
    auto reply = co_await captured(m_client->brain().listBrainSpaces());
    if (!alive)
        co_return;
    if (reply.failed()) {
        m_spaceError = describe(reply.error());
        Q_EMIT changed();
        co_return;
    }
    m_spaces = std::move(reply).value().spaces;
    const bool listed = std::any_of(m_spaces.begin(), m_spaces.end(),
        [this](const BrainSpace& space) { return QString::fromStdString(space.id) == m_selectedSpaceId; });
    m_spaceError.reset();
    // A selection that is no longer listed falls back to the first space. With an empty list it
    // becomes the empty id, which makes loadSelectedSpace() clear the stored space.
    if (m_selectedSpaceId.isEmpty() || !listed)
        selectSpace(m_spaces.empty() ? QString() : QString::fromStdString(m_spaces.front().id));
    Q_EMIT changed();
}

QCoro::Task<void> BrainViewModel::loadSelectedSpace()
{
    auto alive = m_lifetime.alive();
    // Taken before the empty check, so clearing the selection also outdates loads in flight. If
    // load 1 for space A is pending when load 2 for space B starts, A's reply finds 1 != 2 and is
    // dropped.
    const quint64 generation = ++m_spaceLoadGeneration;
    const QString spaceId = m_selectedSpaceId;
    if (spaceId.isEmpty()) {
        m_spaceHome.reset();
        m_spaceReviewPacks.clear();
        m_storedSpaceId.clear();
        m_answeredSpaceId.clear();
        Q_EMIT changed();
        co_return;
    }
    // Both requests are on their way before either is awaited.
    auto homeTask = m_client->brain().getBrainSpaceHome(spaceId);
    auto packsTask = m_client->brain().listBrainReviewPacks(spaceId, QStringLiteral("pending"));
    auto home = co_await captured(std::move(homeTask));
    auto packs = co_await captured(std::move(packsTask));
    if (!alive)
        co_return;
    // Another space was chosen meanwhile, or a newer load owns the space.
    if (generation != m_spaceLoadGeneration || spaceId != m_selectedSpaceId)
        co_return;
    // Set on failure too; otherwise load() would see a mismatch at its end and ask for the same
    // failed space again.
    m_answeredSpaceId = spaceId;
    // Home and packs are stored together or not at all, so both always belong to m_storedSpaceId.
    // If either fails, the earlier pair stays; if both fail, the home's error is the one shown.
    if (home.failed()) {
        m_spaceError = describe(home.error());
    } else if (packs.failed()) {
        m_spaceError = describe(packs.error());
    } else {
        m_spaceHome = std::move(home).value();
        m_spaceReviewPacks = std::move(packs).value().reviewPacks;
        m_storedSpaceId = spaceId;
        m_spaceError.reset();
    }
    Q_EMIT changed();
}

// The id is taken by value because the coroutine still needs it after suspending, when a caller's
// string may be gone.
QCoro::Task<void> BrainViewModel::loadEntityPage(QString id)
{
    auto alive = m_lifetime.alive();
    // The id alone can't tell two loads of the same entity apart; the number lets only the newer
    // one store its page and end the spinner.
    const quint64 generation = ++m_pageLoadGeneration;
    m_pageLoading = true;
    m_pageError.reset();
    Q_EMIT changed();
    auto page = co_await captured(m_client->brain().getEntityPage(id));
    if (!alive)
        co_return;
    // An entity opened since then owns the page and its spinner.
    if (generation != m_pageLoadGeneration || !m_selectedEntity || m_selectedEntity->id != id)
        co_return;
    if (page.failed())
        m_pageError = describe(page.error());
    else
        m_entityPage = std::move(page).value();
    m_pageLoading = false;
    Q_EMIT changed();
}

void BrainViewModel::openEntity(const QString& id, const QString& name)
{
    // The selection must be set before the load starts, since the load compares its id with it
    // when the reply arrives. The old page is dropped here so that it can't appear under the new
    // name.
    m_selectedEntity = SelectedEntity { id, name };
    m_entityPage.reset();
    m_tab = BrainTab::wiki;
    Q_EMIT changed();
    startDetached(loadEntityPage(id));
}

void BrainViewModel::openGraphEntity(const BrainGraphNode& node)
{
    if (node.kind == "person" || node.kind == "topic" || node.kind == "project")
        openEntity(QString::fromStdString(node.id), QString::fromStdString(node.label));
}

QCoro::Task<void> BrainViewModel::acceptReviewPack(QString id)
{
    return decideReviewPack(std::move(id), Decision::accept);
}

QCoro::Task<void> BrainViewModel::rejectReviewPack(QString id)
{
    return decideReviewPack(std::move(id), Decision::reject);
}

QCoro::Task<void> BrainViewModel::decideReviewPack(QString id, Decision decision)
{
    auto alive = m_lifetime.alive();
    // The pack belongs to the space whose list showed it.
    const QString spaceId = m_storedSpaceId;
    const std::string key = id.toStdString();
    if (m_selectedSpaceId.isEmpty() || spaceId.isEmpty() || m_actingSpaceReviewPackIds.count(key) != 0)
        co_return;
    m_actingSpaceReviewPackIds.insert(key);
    Q_EMIT changed();
    auto request = decision == Decision::accept ? m_client->brain().acceptBrainReviewPack(spaceId, id)
                                                : m_client->brain().rejectBrainReviewPack(spaceId, id, std::nullopt);
    auto outcome = co_await captured(std::move(request));
    if (!alive)
        co_return;
    // The pack stays in the list and its id is released, so the decision can be tried again.
    if (outcome.failed()) {
        m_spaceError = describe(outcome.error());
        m_actingSpaceReviewPackIds.erase(key);
        Q_EMIT changed();
        co_return;
    }
    // If another space's packs were stored while the request ran, the list is no longer the one
    // this pack came from and is left alone.
    if (m_storedSpaceId == spaceId)
        eraseById(m_spaceReviewPacks, key);
    Q_EMIT changed();
    // Fetches the home and packs again after the decision. The id stays marked until this ends, so
    // the pack can't be decided twice if the reload still lists it.
    co_await loadSelectedSpace();
    if (!alive)
        co_return;
    m_actingSpaceReviewPackIds.erase(key);
    Q_EMIT changed();
}

QCoro::Task<void> BrainViewModel::acceptProposal(QString id)
{
    return decideProposal(std::move(id), Decision::accept);
}

QCoro::Task<void> BrainViewModel::rejectProposal(QString id)
{
    return decideProposal(std::move(id), Decision::reject);
}

// Unlike a pack decision, this reloads nothing: on success the list and the count are adjusted
// here, and on failure both stay as they were.
QCoro::Task<void> BrainViewModel::decideProposal(QString id, Decision decision)
{
    auto alive = m_lifetime.alive();
    const std::string key = id.toStdString();
    if (m_actingProposalIds.count(key) != 0)
        co_return;
    m_actingProposalIds.insert(key);
    Q_EMIT changed();
    auto request = decision == Decision::accept ? m_client->brain().acceptMemoryProposal(id)
                                                : m_client->brain().rejectMemoryProposal(id, std::nullopt);
    auto outcome = co_await captured(std::move(request));
    if (!alive)
        co_return;
    if (outcome.failed()) {
        m_reviewError = ReviewError::action;
    } else {
        eraseById(m_proposals, key);
        // The count is lowered by one instead of being taken from the list, which is loaded with a
        // limit and may be shorter. It stops at 0.
        m_pendingReviewCount = std::max<std::int64_t>(0, m_pendingReviewCount - 1);
        m_reviewError.reset();
    }
    m_actingProposalIds.erase(key);
    Q_EMIT changed();
}

// Returns copies of the nodes and leaves out kinds that have none. The order of the groups is
// fixed by the list of kinds below.
std::vector<BrainViewModel::EntityGroup> BrainViewModel::entityGroups() const
{
    std::vector<EntityGroup> groups;
    if (!m_graph)
        return groups;
    for (const char* kind : { "person", "topic", "project" }) {
        EntityGroup group { kind, {} };
        for (const auto& node : m_graph->nodes) {
            if (node.kind == kind)
                group.nodes.push_back(node);
        }
        if (group.nodes.empty())
            continue;
        // Stable, so nodes of equal degree keep the graph's order: degrees 3, 5, 3 become 5, then
        // the first 3, then the second.
        std::stable_sort(group.nodes.begin(), group.nodes.end(),
            [](const BrainGraphNode& a, const BrainGraphNode& b) { return a.degree > b.degree; });
        groups.push_back(std::move(group));
    }
    return groups;
}

QString BrainViewModel::selectedSpaceName() const
{
    for (const auto& space : m_spaces) {
        if (QString::fromStdString(space.id) == m_selectedSpaceId)
            return QString::fromStdString(space.name);
    }
    //: Brain page: name of the user's own brain when the service gives none
    return BrainTr::tr("Personal");
}

std::int64_t BrainViewModel::sourceCount() const
{
    // A stored home wins even when its count is 0; the graph is consulted only when there is no
    // home.
    if (m_spaceHome)
        return m_spaceHome->sourceCount;
    if (!m_graph)
        return 0;
    if (m_graph->overview)
        return saturatingAdd(m_graph->overview->recordings.total, m_graph->overview->materials.total);
    const auto stat = [this](const char* key) {
        // A missing key counts as 0, so stats with 12 recordings and no "items" entry give 12.
        const auto found = m_graph->stats.find(key);
        return found == m_graph->stats.end() ? std::int64_t { 0 } : found->second;
    };
    return saturatingAdd(stat("recordings"), stat("items"));
}

std::int64_t BrainViewModel::suggestionsTotal() const
{
    const auto loaded = static_cast<std::int64_t>(m_proposals.size());
    // With 7 pending, 5 loaded and 2 packs this gives 9; the loaded proposals are part of the
    // pending ones and are not added to them.
    return saturatingAdd(std::max(m_pendingReviewCount, loaded), static_cast<std::int64_t>(m_spaceReviewPacks.size()));
}

std::int64_t BrainViewModel::approvedClaimTotal(const std::optional<BrainSpaceHome>& home)
{
    std::int64_t total = 0;
    if (home) {
        // The kinds are not told apart: counts of 3 and 4 give 7, whatever their keys.
        for (const auto& [kind, count] : home->claimCounts)
            total = saturatingAdd(total, count);
    }
    return total;
}

} // namespace vell

#include "moc_BrainViewModel.cpp"
