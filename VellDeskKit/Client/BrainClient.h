#pragma once

#include "Client/ClientFamily.h"
#include "Models/BrainContextResponse.h"
#include "Models/BrainGraph.h"
#include "Models/BrainPage.h"
#include "Models/BrainProjection.h"
#include "Models/BrainReviewPack.h"
#include "Models/BrainSpace.h"
#include "Models/Entity.h"
#include "Models/EntityPage.h"
#include "Models/MemoryProposal.h"

#include <QString>
#include <optional>
#include <vector>

namespace vell {

// The Brain: its overview, graph and pages, spaces and review packs, memory
// proposals and entities.
// Reached through APIClient::brain(); every call goes through the client's
// one send step.
class BrainClient final : public ClientFamily {
public:
    using ClientFamily::ClientFamily;

    // The Brain: overview, graph and entity pages.
    QCoro::Task<BrainProjection> getBrain();
    // An empty focus is left out like an absent one.
    QCoro::Task<BrainGraph> getBrainGraph(std::optional<QString> focus, bool includeSources, int limit);
    QCoro::Task<EntityPage> getEntityPage(QString entityId);

    // Brain spaces and review packs.
    QCoro::Task<BrainSpacesResponse> listBrainSpaces();
    QCoro::Task<BrainSpace> createBrainSpace(BrainSpaceCreateRequest space);
    QCoro::Task<BrainSpaceMember> addBrainSpaceMember(QString spaceId, QString email, QString role);
    QCoro::Task<BrainSpaceHome> getBrainSpaceHome(QString spaceId);
    QCoro::Task<BrainPagesResponse> listBrainSpacePages(QString spaceId);
    QCoro::Task<BrainPage> createBrainSpacePage(QString spaceId, BrainSpacePageCreateRequest page);
    QCoro::Task<BrainReviewPacksResponse> listBrainReviewPacks(QString spaceId, std::optional<QString> status);
    QCoro::Task<BrainReviewPack> acceptBrainReviewPack(QString spaceId, QString packId);
    // Without a reason the body is {"reason": null}.
    QCoro::Task<BrainReviewPack> rejectBrainReviewPack(QString spaceId, QString packId, std::optional<QString> reason);
    QCoro::Task<BrainReviewPack> matchBrainSpace(QString spaceId, BrainSpaceMatchRequest match);
    QCoro::Task<BrainContextResponse> getBrainSpaceContext(QString spaceId, BrainSpaceContextRequest context);
    QCoro::Task<BrainExportResponse> exportBrainSpace(QString spaceId, QString profile);

    // Memory proposals.
    QCoro::Task<MemoryProposalList> listMemoryProposals(std::optional<QString> status, int limit);
    QCoro::Task<MemoryProposal> acceptMemoryProposal(QString proposalId);
    QCoro::Task<MemoryProposal> rejectMemoryProposal(QString proposalId, std::optional<QString> reason);

    // Entities.
    QCoro::Task<std::vector<Entity>> listEntities(std::optional<EntityType> type);
    QCoro::Task<EntityDetail> getEntity(QString entityId);
};

} // namespace vell
