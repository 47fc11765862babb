#pragma once

#include "Foundation/Async/LifetimeGuard.h"
#include "Models/SearchResponse.h"
#include "Models/UnifiedSearchResponse.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace vell {

class APIClient;

// Search the transcripts of recordings, or everything the user has added.
enum class SearchScope { recordings, everything };

// The search screen's state: the query as typed, the scope, the hits of the
// last applied search, the service's total, and the loading and error marks.
// Only the newest search applies its reply: an older reply that arrives later
// changes nothing. Main thread only; every change emits `stateChanged`.
class SearchViewModel final : public QObject {
    Q_OBJECT

public:
    static constexpr int kLimit = 20;

    explicit SearchViewModel(QObject* parent = nullptr);

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const std::vector<SearchResult>& results() const { return m_results; }
    void clearResults();
    const std::vector<UnifiedHit>& unifiedResults() const { return m_unifiedResults; }
    qint64 totalResults() const { return m_totalResults; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& error() const { return m_error; }
    bool hasSearched() const { return m_hasSearched; }
    // Grows each time either list is replaced.
    quint64 resultsRevision() const { return m_resultsRevision; }
    SearchScope scope() const { return m_scope; }
    void setScope(SearchScope scope);

    // The query without white space and line breaks at either end.
    QString trimmedQuery() const { return m_query.trimmed(); }

    // Searches the trimmed query in the current scope; never throws.
    QCoro::Task<void> search(APIClient* client);

Q_SIGNALS:
    void stateChanged();
    // The user (or the screen) switched the scope.
    void scopeChanged(vell::SearchScope scope);

private:
    QString m_query;
    std::vector<SearchResult> m_results;
    std::vector<UnifiedHit> m_unifiedResults;
    qint64 m_totalResults = 0;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    bool m_hasSearched = false;
    SearchScope m_scope = SearchScope::recordings;
    quint64 m_searchGeneration = 0;
    quint64 m_resultsRevision = 0;
    LifetimeGuard m_lifetime;
};

} // namespace vell
