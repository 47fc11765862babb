#pragma once

#include "Foundation/Async/LifetimeGuard.h"
#include "Models/MemoryProposal.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vell {

class APIClient;

// The memory review queue: the pending proposals, with accept and reject.
// Main thread only; every change emits `changed`. A second request for a
// proposal whose request is in flight is dropped.
class ReviewViewModel final : public QObject {
    Q_OBJECT
public:
    enum class ReviewError { load, action };
    static constexpr int kLimit = 50;

    explicit ReviewViewModel(APIClient* client, QObject* parent = nullptr);

    const std::vector<MemoryProposal>& proposals() const { return m_proposals; }
    std::int64_t pendingCount() const { return m_pendingCount; }
    bool loading() const { return m_loading; }
    const std::set<std::string>& actingIds() const { return m_actingIds; }
    const std::optional<ReviewError>& error() const { return m_error; }

    QCoro::Task<void> load();
    QCoro::Task<void> accept(QString id);
    QCoro::Task<void> reject(QString id);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> decide(QString id, bool accept);

    APIClient* m_client;
    std::vector<MemoryProposal> m_proposals;
    std::int64_t m_pendingCount = 0;
    bool m_loading = true;
    std::set<std::string> m_actingIds;
    std::optional<ReviewError> m_error;
    LifetimeGuard m_lifetime;
};

} // namespace vell
