#pragma once

#include <QtGlobal>

namespace vell {

// Counts refusals of one kind (calls from another user) so that a flood of
// them writes a few log lines, not one each: the first is said, then the
// count at each tenfold (10, 100, 1000, ...).
class RefusalTally final {
public:
    // `one` and `many` name what is refused: "a bus call", "bus calls".
    RefusalTally(const char* one, const char* many)
        : m_one(one)
        , m_many(many)
    {
    }
    // Counts one refusal of a caller of another user, and logs it when due.
    void refused();
    qint64 total() const { return m_total; }

private:
    const char* m_one;
    const char* m_many;
    qint64 m_total = 0;
    qint64 m_nextLogged = 1;
};

} // namespace vell
