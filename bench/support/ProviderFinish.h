#pragma once

// The provider's finish of one dictation, as the release-to-text benchmarks
// read it at the tests' fake provider: from the Finalize the engine sends
// after the release to the CloseStream that ends the connection.

#include "support/FakeRealtimeProvider.h"
#include "support/RealTimeWait.h"

#include <QByteArray>
#include <chrono>
#include <optional>
#include <vector>

namespace vell::bench {

class ProviderFinish {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Made just before the release. The dictation's connection is the one
    // that gets a Finalize it did not have then: the engine may open the
    // next session's connection before this one finishes, so the newest is
    // not it.
    explicit ProviderFinish(const test::FakeRealtimeProvider& provider)
        : m_provider(provider)
    {
        for (const auto& connection : provider.connections())
            m_finalizesBefore.push_back(finalizeCount(connection));
    }

    // When that Finalize came; none within the time.
    std::optional<TimePoint> waitForFinalize(int timeoutMs = 10000)
    {
        return test::spinUntilTrue(
            [&] {
                for (std::size_t i = 0; i < m_provider.connections().size(); ++i) {
                    const int had = i < m_finalizesBefore.size() ? m_finalizesBefore[i] : 0;
                    if (finalizeCount(m_provider.connection(int(i))) > had) {
                        m_index = int(i);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }

    // When the finalized connection was sent its CloseStream; none within the time.
    std::optional<TimePoint> waitForClose(int timeoutMs = 10000)
    {
        if (m_index < 0)
            return std::nullopt;
        return test::spinUntilTrue(
            [&] {
                return m_provider.connection(m_index).textFrames().contains(
                    QByteArrayLiteral(R"({"type":"CloseStream"})"));
            },
            timeoutMs);
    }

private:
    static int finalizeCount(const test::FakeRealtimeProvider::Connection& connection)
    {
        return int(connection.textFrames().count(QByteArrayLiteral(R"({"type":"Finalize"})")));
    }

    const test::FakeRealtimeProvider& m_provider;
    std::vector<int> m_finalizesBefore;
    int m_index = -1;
};

} // namespace vell::bench
