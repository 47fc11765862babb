// Memory proposals awaiting the user's approval.
#include "Client/APIClientCalls.h"
#include "Client/BrainClient.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/PathSegment.h"

namespace vell {

// Lists memory proposals and settles one by accepting or rejecting it. The listing carries a limit
// each time and a status only if one is given. Both decisions POST to the proposal's own path with
// the action as the last segment, and return the proposal from the reply.
QCoro::Task<MemoryProposalList> BrainClient::listMemoryProposals(std::optional<QString> status, int limit)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/memory/proposals"));
    spec.query(QueryList().addNumber("limit", limit).addIf("status", status).items());
    co_return co_await request<MemoryProposalList>(std::move(spec));
}

QCoro::Task<MemoryProposal> BrainClient::acceptMemoryProposal(QString proposalId)
{
    APIRequest spec(HTTPMethod::POST,
        QStringLiteral("/api/memory/proposals/") + pathSegment(proposalId) + QStringLiteral("/accept"));
    co_return co_await request<MemoryProposal>(std::move(spec));
}

QCoro::Task<MemoryProposal> BrainClient::rejectMemoryProposal(QString proposalId, std::optional<QString> reason)
{
    APIRequest spec(HTTPMethod::POST,
        QStringLiteral("/api/memory/proposals/") + pathSegment(proposalId) + QStringLiteral("/reject"));
    // A body is set even without a reason, which is then nullopt; accepting sets no body at all.
    spec.body(RejectProposalRequest { stdText(reason) });
    co_return co_await request<MemoryProposal>(std::move(spec));
}

} // namespace vell
