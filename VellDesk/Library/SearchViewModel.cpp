/*
 * Holds a search screen's state and runs its searches as coroutines. Each started search takes a
 * new generation number, suspends on the request and writes its reply only if that number is still
 * current. Observers redraw on stateChanged and can tell replaced lists by the revision counter.
 */
#include "Library/SearchViewModel.h"

#include "Client/RecordingsClient.h"
#include "Foundation/Async/Captured.h"
#include "Library/LibraryFailure.h"

namespace vell {

SearchViewModel::SearchViewModel(QObject* parent)
    : QObject(parent)
{
}

void SearchViewModel::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    Q_EMIT stateChanged();
}

void SearchViewModel::clearResults()
{
    m_results.clear();
    ++m_resultsRevision;
    Q_EMIT stateChanged();
}

void SearchViewModel::setScope(SearchScope scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT stateChanged();
    // Emitted after the new scope is stored, so a listener that searches at once uses it.
    Q_EMIT scopeChanged(scope);
}

QCoro::Task<void> SearchViewModel::search(APIClient* client)
{
    const QString text = trimmedQuery();
    if (text.isEmpty())
        co_return;
    auto alive = m_lifetime.alive();
    const quint64 generation = ++m_searchGeneration;
    m_isLoading = true;
    m_error.reset();
    m_hasSearched = true;
    Q_EMIT stateChanged();

    if (m_scope == SearchScope::everything) {
        auto outcome = co_await captured(client->recordings().searchAll(text, kLimit));
        // The lifetime is tested first because a destroyed object has no generation to read. With
        // searches 1 and 2 started, reply 1 finds 2 and stops.
        if (!alive || generation != m_searchGeneration)
            co_return; // a newer search owns the screen
        if (outcome.failed()) {
            m_error = failureSentence(outcome.error(), UserFacingErrorContext::generic);
        } else {
            auto reply = std::move(outcome).value();
            m_unifiedResults = std::move(reply.results);
            m_results.clear();
            m_totalResults = reply.total;
            ++m_resultsRevision;
        }
    } else {
        auto outcome = co_await captured(client->recordings().search(text, kLimit, 0));
        if (!alive || generation != m_searchGeneration)
            co_return;
        if (outcome.failed()) {
            m_error = failureSentence(outcome.error(), UserFacingErrorContext::generic);
        } else {
            auto reply = std::move(outcome).value();
            m_results = std::move(reply.results);
            m_unifiedResults.clear();
            m_totalResults = reply.total;
            ++m_resultsRevision;
        }
    }
    // Only the newest search gets here, so an older reply cannot end its loading state.
    m_isLoading = false;
    Q_EMIT stateChanged();
}

} // namespace vell

#include "moc_SearchViewModel.cpp"
