#pragma once

#include <QString>
#include <cstdint>

namespace vell {

// Marks intervals of work (a request, the first token of a dictation) for a
// profiler. The default does nothing; tests hand in a recording fake.
class Signposter {
public:
    using IntervalId = std::uint64_t;

    virtual ~Signposter() = default;

    virtual IntervalId beginInterval(const QString& name) = 0;
    virtual void endInterval(IntervalId id, const QString& name) = 0;

    // The process's default: records nothing.
    static Signposter& disabled();
};

// Begins an interval on construction and ends it on destruction (or at end()).
class SignpostInterval final {
public:
    SignpostInterval(Signposter& signposter, QString name);
    ~SignpostInterval();
    SignpostInterval(const SignpostInterval&) = delete;
    SignpostInterval& operator=(const SignpostInterval&) = delete;

    void end();

private:
    Signposter& m_signposter;
    QString m_name;
    Signposter::IntervalId m_id;
    bool m_ended = false;
};

} // namespace vell
