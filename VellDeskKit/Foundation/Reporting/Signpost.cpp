/*
 * Ties an interval's end to a scope: the object keeps its signposter by reference, so the
 * signposter must outlive it.
 */
#include "Foundation/Reporting/Signpost.h"

#include <utility>

namespace vell {

namespace {

class DisabledSignposter final : public Signposter {
public:
    IntervalId beginInterval(const QString&) override { return 0; }
    void endInterval(IntervalId, const QString&) override { }
};

} // namespace

Signposter& Signposter::disabled()
{
    static DisabledSignposter instance;
    return instance;
}

SignpostInterval::SignpostInterval(Signposter& signposter, QString name)
    : m_signposter(signposter)
    , m_name(std::move(name))
    , m_id(signposter.beginInterval(m_name))
{
}

SignpostInterval::~SignpostInterval()
{
    end();
}

void SignpostInterval::end()
{
    if (m_ended)
        return;
    // Set before the call, so the destructor's end() does nothing after an explicit one.
    m_ended = true;
    m_signposter.endInterval(m_id, m_name);
}

} // namespace vell
