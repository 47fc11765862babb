#pragma once

#include "Brain/BrainSpaceActions.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Models/BrainContextResponse.h"
#include "Models/BrainGraph.h"
#include "Models/BrainReviewPack.h"
#include "Models/BrainSpace.h"
#include "Models/EntityPage.h"
#include "Models/MemoryProposal.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vell {

class APIClient;

// The tabs of the Brain screen, in this order.
enum class BrainTab { overview, index, wiki, graph };
QString rawValue(BrainTab tab);
std::optional<BrainTab> brainTabFromRawValue(const QString& raw);

// The Brain screen's state and every service request it sends. Main thread
// only; every change of a field emits `changed`. No operation fails to its
// caller: failures end in `errorMessage`, `spaceError`, `pageError` or
// `reviewError`. What is done with the selected space (the assistant's
// context, sharing, export) is its part `spaceActions()`.
//
// Replies are kept only for what they were asked for: a space's home and
// review packs only while that space is still selected (and only the newest
// load of them), an entity page only while that entity is still the one
// opened last. A review-pack decision names the space whose list showed it.
class BrainViewModel final : public QObject {
    Q_OBJECT

public:
    struct SelectedEntity {
        QString id;
        QString name;
        bool operator==(const SelectedEntity&) const = default;
    };
    enum class ReviewError { load, action };
    struct EntityGroup {
        std::string kind;
        std::vector<BrainGraphNode> nodes;
    };

    static constexpr int kGraphLimit = 200;
    static constexpr int kProposalLimit = 50;

    explicit BrainViewModel(APIClient* client, QObject* parent = nullptr);
    ~BrainViewModel() override;

    const std::optional<BrainGraph>& graph() const { return m_graph; }
    // Grows each time a graph is stored.
    quint64 graphRevision() const { return m_graphRevision; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    BrainTab tab() const { return m_tab; }
    void setTab(BrainTab tab);
    const std::optional<SelectedEntity>& selectedEntity() const { return m_selectedEntity; }
    const std::optional<EntityPage>& entityPage() const { return m_entityPage; }
    bool pageLoading() const { return m_pageLoading; }
    const std::optional<QString>& pageError() const { return m_pageError; }
    const std::vector<MemoryProposal>& proposals() const { return m_proposals; }
    std::int64_t pendingReviewCount() const { return m_pendingReviewCount; }
    const std::set<std::string>& actingProposalIds() const { return m_actingProposalIds; }
    const std::optional<ReviewError>& reviewError() const { return m_reviewError; }
    const std::vector<BrainSpace>& spaces() const { return m_spaces; }
    const QString& selectedSpaceId() const { return m_selectedSpaceId; }
    // The picker's choice; emits selectedSpaceIdChanged when it changes.
    void setSelectedSpaceId(const QString& id);
    const std::optional<BrainSpaceHome>& spaceHome() const { return m_spaceHome; }
    const std::vector<BrainReviewPack>& spaceReviewPacks() const { return m_spaceReviewPacks; }
    const std::optional<QString>& spaceError() const { return m_spaceError; }
    const std::set<std::string>& actingSpaceReviewPackIds() const { return m_actingSpaceReviewPackIds; }
    // The assistant's context, sharing and export of the selected space;
    // their failures are the space error, their changes this model's.
    BrainSpaceActions& spaceActions() { return m_spaceActions; }
    const BrainSpaceActions& spaceActions() const { return m_spaceActions; }

    // The whole screen: graph, spaces, the selected space, pending proposals.
    QCoro::Task<void> load();
    QCoro::Task<void> loadSpaces();
    // The selected space's home and pending review packs, requested together.
    QCoro::Task<void> loadSelectedSpace();
    QCoro::Task<void> loadEntityPage(QString id);
    // Selects the entity, clears its page, shows the wiki tab and loads it.
    void openEntity(const QString& id, const QString& name);
    // A graph node opens a page only for a person, topic or project.
    void openGraphEntity(const BrainGraphNode& node);

    QCoro::Task<void> acceptReviewPack(QString id);
    QCoro::Task<void> rejectReviewPack(QString id);
    QCoro::Task<void> acceptProposal(QString id);
    QCoro::Task<void> rejectProposal(QString id);

    // People, topics and projects of the graph, each by degree.
    std::vector<EntityGroup> entityGroups() const;
    // The name of the selected space, "Personal" when none is listed.
    QString selectedSpaceName() const;
    // The space home's, else the overview's, else the graph stats' source count.
    std::int64_t sourceCount() const;
    // The larger of the pending count and the loaded proposals, plus the packs.
    std::int64_t suggestionsTotal() const;

    // The sum of a space home's claim counts; 0 without one.
    static std::int64_t approvedClaimTotal(const std::optional<BrainSpaceHome>& home);

Q_SIGNALS:
    void changed();
    void selectedSpaceIdChanged();

private:
    enum class Decision { accept, reject };
    QCoro::Task<void> decideReviewPack(QString id, Decision decision);
    QCoro::Task<void> decideProposal(QString id, Decision decision);
    void selectSpace(const QString& id);

    APIClient* m_client;

    std::optional<BrainGraph> m_graph;
    quint64 m_graphRevision = 0;
    bool m_loading = true;
    std::optional<QString> m_errorMessage;
    BrainTab m_tab = BrainTab::overview;
    std::optional<SelectedEntity> m_selectedEntity;
    std::optional<EntityPage> m_entityPage;
    bool m_pageLoading = false;
    std::optional<QString> m_pageError;
    std::vector<MemoryProposal> m_proposals;
    std::int64_t m_pendingReviewCount = 0;
    std::set<std::string> m_actingProposalIds;
    std::optional<ReviewError> m_reviewError;
    std::vector<BrainSpace> m_spaces;
    QString m_selectedSpaceId;
    std::optional<BrainSpaceHome> m_spaceHome;
    std::vector<BrainReviewPack> m_spaceReviewPacks;
    std::optional<QString> m_spaceError;
    std::set<std::string> m_actingSpaceReviewPackIds;
    BrainSpaceActions m_spaceActions;

    // The space whose home and packs are stored, and the newest space load.
    QString m_storedSpaceId;
    // The space the newest finished space load answered for (failed or not).
    QString m_answeredSpaceId;
    quint64 m_spaceLoadGeneration = 0;
    quint64 m_pageLoadGeneration = 0;
    LifetimeGuard m_lifetime;
};

} // namespace vell
