#pragma once

#include <QtGlobal>
#include <atomic>

namespace vell {

// The memory that the bodies of the replies in flight may hold between them,
// one budget for every transfer of the process: each reply has a limit of its
// own, but a service that answers many requests at once, each with a body
// just under that limit, must not make the process hold them all.
//
// A reply takes room as its body grows and gives all of it back when it
// ends, fails or is refused. Only the growth that would take the total past
// the budget is refused, so ordinary small replies go on while a large one
// is in flight, as long as there is room for them. Thread-safe.
class ReplyBudget final {
public:
    // A budget as large as one reply's limit: a reply within its limit
    // always fits when it is the only one in flight.
    static constexpr qsizetype kDefaultBytes = 128 * 1024 * 1024;

    explicit ReplyBudget(qsizetype bytes = kDefaultBytes);
    ReplyBudget(const ReplyBudget&) = delete;
    ReplyBudget& operator=(const ReplyBudget&) = delete;

    // The budget of every transfer that is not given one of its own.
    static ReplyBudget& shared();

    qsizetype capacity() const { return m_capacity; }
    // The room the replies in flight hold now.
    qsizetype inUse() const { return m_inUse.load(std::memory_order_relaxed); }

    // The room one reply holds; given back when it goes.
    class Share final {
    public:
        Share() = default;
        explicit Share(ReplyBudget& budget);
        Share(Share&& other) noexcept;
        Share& operator=(Share&& other) noexcept;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        ~Share() { release(); }

        // Holds `bytes` from now on: true when that fits the budget (or is no
        // more than is held already); false, holding what it held, when the
        // growth would take the total past the budget.
        bool growTo(qsizetype bytes);
        qsizetype held() const { return m_held; }
        // Gives everything back.
        void release();

    private:
        ReplyBudget* m_budget = nullptr;
        qsizetype m_held = 0;
    };

    Share share() { return Share(*this); }

private:
    const qsizetype m_capacity;
    std::atomic<qsizetype> m_inUse { 0 };
};

} // namespace vell
