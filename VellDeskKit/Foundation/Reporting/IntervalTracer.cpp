/*
 * Provides the tracer that records nothing and the scope object that pairs each begin with one
 * end.
 */
#include "Foundation/Reporting/IntervalTracer.h"

#include <utility>

namespace vell {

namespace {

class DisabledSignposter final : public IntervalTracer {
public:
    IntervalId beginInterval(const QString&) override { return 0; }
    void endInterval(IntervalId, const QString&) override { }
};

} // namespace

IntervalTracer& IntervalTracer::disabled()
{
    static DisabledSignposter instance;
    return instance;
}

// The name member is declared before the id, so it is already filled when beginInterval reads it.
TracedInterval::TracedInterval(IntervalTracer& signposter, QString name)
    : m_signposter(signposter)
    , m_name(std::move(name))
    , m_id(signposter.beginInterval(m_name))
{
}

TracedInterval::~TracedInterval()
{
    end();
}

void TracedInterval::end()
{
    // Keeps the destructor from ending the interval again after an explicit end().
    if (m_ended)
        return;
    m_ended = true;
    m_signposter.endInterval(m_id, m_name);
}

} // namespace vell
