#pragma once

#include "Library/SearchViewModel.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace vell {

class APIClient;
class AppEvents;
class EmptyStateView;
class LibraryLoadingView;
class SearchHitsList;
class SearchHitsModel;

// The search page: a search bar with a scope switch and, below it, the
// loading state, an empty state, a failed search's sentence with a retry, or
// the hits of the last search. A recording hit asks the host to open it; any
// other hit posts navigateTo("content").
class SearchView final : public QWidget {
    Q_OBJECT

public:
    SearchView(APIClient* client, AppEvents* events, QWidget* parent = nullptr);

    SearchViewModel& viewModel() { return m_viewModel; }
    SearchHitsList* hitsList() const { return m_hitsList; }
    SearchHitsModel* hitsModel() const { return m_hits; }

    // Return in the field, the search button and a scope change after a search.
    void submitSearch();
    void clearSearch();

    // "1 result", "57 results"; in Russian "found: 57" for every count.
    static QString countText(qint64 total);
    static QString noResultsDescription(const QString& query);

Q_SIGNALS:
    void openRecordingRequested(const QString& recordingId);

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();
    void rebuildRows();
    void openHit(int row);
    void retranslate();

    APIClient* m_client;
    AppEvents* m_events;
    SearchViewModel m_viewModel;
    QLineEdit* m_field = nullptr;
    QToolButton* m_clearButton = nullptr;
    QPushButton* m_submitButton = nullptr;
    QPushButton* m_recordingsScope = nullptr;
    QPushButton* m_everythingScope = nullptr;
    QStackedWidget* m_content = nullptr;
    LibraryLoadingView* m_loading = nullptr;
    EmptyStateView* m_noResults = nullptr;
    EmptyStateView* m_idle = nullptr;
    EmptyStateView* m_failure = nullptr;
    QWidget* m_resultsPage = nullptr;
    QLabel* m_count = nullptr;
    SearchHitsModel* m_hits = nullptr;
    SearchHitsList* m_hitsList = nullptr;
    std::optional<std::pair<quint64, SearchScope>> m_shownRows;
};

} // namespace vell
