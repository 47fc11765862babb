/*
 * Holds the queue's state and runs loading and decisions as coroutines that mark the work as
 * begun, emit changed, await the client, store the outcome and emit changed again. Each takes a
 * lifetime token before it suspends and leaves without touching a member if the model is gone on
 * resuming.
 */
#include "Brain/ReviewViewModel.h"

#include "Client/BrainClient.h"
#include "Foundation/Async/Captured.h"

#include <algorithm>

namespace vell {

ReviewViewModel::ReviewViewModel(APIClient* client, QObject* parent)
    : QObject(parent)
    , m_client(client)
{
}

QCoro::Task<void> ReviewViewModel::load()
{
    auto alive = m_lifetime.alive();
    m_loading = true;
    Q_EMIT changed();
    auto reply = co_await captured(m_client->brain().listMemoryProposals(QStringLiteral("pending"), kLimit));
    if (!alive)
        co_return;
    if (reply.failed()) {
        // The earlier proposals and count stay as they were.
        m_error = ReviewError::load;
    } else {
        auto list = std::move(reply).value();
        m_proposals = std::move(list.proposals);
        m_pendingCount = list.pendingCount;
        m_error.reset();
    }
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> ReviewViewModel::accept(QString id)
{
    return decide(std::move(id), true);
}

QCoro::Task<void> ReviewViewModel::reject(QString id)
{
    return decide(std::move(id), false);
}

QCoro::Task<void> ReviewViewModel::decide(QString id, bool accept)
{
    auto alive = m_lifetime.alive();
    const std::string key = id.toStdString();
    if (m_actingIds.count(key) != 0)
        co_return;
    // Nothing suspends between the check and this insert, so two quick clicks cannot both send a
    // request.
    m_actingIds.insert(key);
    Q_EMIT changed();
    auto request = accept ? m_client->brain().acceptMemoryProposal(id)
                          : m_client->brain().rejectMemoryProposal(id, std::nullopt);
    auto outcome = co_await captured(std::move(request));
    if (!alive)
        co_return;
    if (outcome.failed()) {
        m_error = ReviewError::action;
    } else {
        m_proposals.erase(std::remove_if(m_proposals.begin(), m_proposals.end(),
                              [&key](const MemoryProposal& proposal) { return proposal.id == key; }),
            m_proposals.end());
        // The count may exceed the list, which is requested with a limit of 50: from 120 pending,
        // one decision leaves 119.
        m_pendingCount = std::max<std::int64_t>(0, m_pendingCount - 1);
        m_error.reset();
    }
    m_actingIds.erase(key);
    Q_EMIT changed();
}

} // namespace vell

#include "moc_ReviewViewModel.cpp"
