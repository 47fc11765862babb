#pragma once

#include <QString>
#include <cstdint>

namespace vell {

// Marks intervals of work (a request, the first token of a dictation) for a
// profiler. The default does nothing; tests hand in a recording fake.
class IntervalTracer {
public:
    using IntervalId = std::uint64_t;

    virtual ~IntervalTracer() = default;

    virtual IntervalId beginInterval(const QString& name) = 0;
    virtual void endInterval(IntervalId id, const QString& name) = 0;

    // The process's default: records nothing.
    static IntervalTracer& disabled();
};

// Begins an interval on construction and ends it on destruction (or at end()).
class TracedInterval final {
public:
    TracedInterval(IntervalTracer& signposter, QString name);
    ~TracedInterval();
    TracedInterval(const TracedInterval&) = delete;
    TracedInterval& operator=(const TracedInterval&) = delete;

    void end();

private:
    IntervalTracer& m_signposter;
    QString m_name;
    IntervalTracer::IntervalId m_id;
    bool m_ended = false;
};

} // namespace vell
