/*
 * Counts reserved bytes in one atomic total without allocating anything: a Share adds only its
 * growth and subtracts its whole holding on release.
 */
#include "Client/ReplyBudget.h"

#include <utility>

namespace vell {

ReplyBudget::ReplyBudget(qsizetype bytes)
    : m_capacity(bytes)
{
}

ReplyBudget& ReplyBudget::shared()
{
    static ReplyBudget budget;
    return budget;
}

ReplyBudget::Share::Share(ReplyBudget& budget)
    : m_budget(&budget)
{
}

ReplyBudget::Share::Share(Share&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr))
    , m_held(std::exchange(other.m_held, 0))
{
}

ReplyBudget::Share& ReplyBudget::Share::operator=(Share&& other) noexcept
{
    if (this != &other) {
        // Our own room goes back first; overwriting m_held would leave it counted for good.
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_held = std::exchange(other.m_held, 0);
    }
    return *this;
}

bool ReplyBudget::Share::growTo(qsizetype bytes)
{
    // A default or moved-from Share has no budget, so its growth succeeds uncounted.
    if (!m_budget || bytes <= m_held)
        return true;
    const qsizetype growth = bytes - m_held;
    std::atomic<qsizetype>& inUse = m_budget->m_inUse;
    qsizetype now = inUse.load(std::memory_order_relaxed);
    do {
        // With 100 of 128 in use, growth of 28 fits and 29 fails. A failed exchange reloads now,
        // so the check repeats against the fresh total.
        if (growth > m_budget->m_capacity - now)
            return false;
    } while (!inUse.compare_exchange_weak(now, now + growth, std::memory_order_relaxed));
    m_held = bytes;
    return true;
}

void ReplyBudget::Share::release()
{
    if (m_budget && m_held > 0)
        m_budget->m_inUse.fetch_sub(m_held, std::memory_order_relaxed);
    m_held = 0;
}

} // namespace vell
