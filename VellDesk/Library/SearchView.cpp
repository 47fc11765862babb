/*
 * Builds the search page and keeps it in step with its view model. User input goes to the view
 * model or starts a search; stateChanged then brings control back to render(), which sets the
 * controls and picks one page of the stack. Hits pass from the view model through rebuildRows()
 * into the list's model, and an opened hit leaves the page as a signal. The constructor creates
 * most widgets without words, and retranslate() fills them in, both at the start and on each
 * language change.
 */
#include "Library/SearchView.h"

#include "Core/AppEvents.h"
#include "Core/Detached.h"
#include "Design/DesignSystem.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "Library/LibraryLoadingView.h"
#include "Library/LibraryText.h"
#include "Library/LibraryTr.h"
#include "Library/SearchHitsList.h"
#include "Library/SearchHitsModel.h"
#include "UI/EmptyStateView.h"
#include "UI/LayoutClearing.h"
#include "UI/StyleRole.h"
#include "UI/SymbolIcons.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace vell {

namespace {

// Supplies a tr() whose context is "SearchView", the same one the QT_TRANSLATE_N_NOOP marks use.
// The widget's own tr() would look under "vell::SearchView" and miss those entries.
struct SearchViewTr {
    Q_DECLARE_TR_FUNCTIONS(SearchView)
};

} // namespace

namespace {

// The text is shown literally, so markup in it is not interpreted, and mouse events pass through
// to the widget below.
QLabel* plainText(const QString& text, design::TextStyle style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    design::setTextStyle(label, style);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

SearchView::SearchView(APIClient* client, AppEvents* events, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_events(events)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QWidget(this);
    // The header is at most 880 + 32 = 912 wide, with the margins of its layout counted within
    // that.
    header->setMaximumWidth(880 + 32);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(design::space::l, design::space::l, design::space::l, design::space::l);
    headerLayout->setSpacing(design::space::m);

    auto* bar = new QFrame(header);
    bar->setObjectName(QStringLiteral("search-bar"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(design::space::m, design::space::m, design::space::m, design::space::m);
    barLayout->setSpacing(design::space::s);
    auto* icon = new QLabel(bar);
    symbols::setLabelSymbol(icon, QStringLiteral("magnifyingglass"), 16);
    barLayout->addWidget(icon);
    m_field = new QLineEdit(bar);
    m_field->setObjectName(QStringLiteral("search-field"));
    m_field->setFrame(false);
    design::setTextStyle(m_field, design::TextStyle::headline);
    barLayout->addWidget(m_field, 1);
    m_clearButton = new QToolButton(bar);
    m_clearButton->setObjectName(QStringLiteral("search-clear-button"));
    m_clearButton->setAutoRaise(true);
    m_clearButton->setIcon(symbols::icon(QStringLiteral("xmark.circle.fill")));
    barLayout->addWidget(m_clearButton);
    m_submitButton = new QPushButton(bar);
    m_submitButton->setObjectName(QStringLiteral("search-submit-button"));
    m_submitButton->setIcon(symbols::icon(QStringLiteral("magnifyingglass")));
    m_submitButton->setDefault(true);
    barLayout->addWidget(m_submitButton);
    headerLayout->addWidget(bar);

    auto* scope = new QWidget(header);
    scope->setObjectName(QStringLiteral("search-scope"));
    auto* scopeLayout = new QHBoxLayout(scope);
    scopeLayout->setContentsMargins(0, 0, 0, 0);
    scopeLayout->setSpacing(0);
    m_recordingsScope = new QPushButton(scope);
    m_recordingsScope->setObjectName(QStringLiteral("search-scope-recordings"));
    m_everythingScope = new QPushButton(scope);
    m_everythingScope->setObjectName(QStringLiteral("search-scope-everything"));
    // A button group is exclusive by default, so checking one scope unchecks the other.
    auto* group = new QButtonGroup(scope);
    for (QPushButton* option : { m_recordingsScope, m_everythingScope }) {
        ui::setStyleRole(option, QStringLiteral("segment"));
        option->setCheckable(true);
        group->addButton(option);
        scopeLayout->addWidget(option);
    }
    m_recordingsScope->setChecked(true);
    scopeLayout->addStretch(1);
    headerLayout->addWidget(scope);
    root->addWidget(header, 0, Qt::AlignLeft | Qt::AlignTop);

    m_content = new QStackedWidget(this);
    m_loading = new LibraryLoadingView(QStringLiteral("search-loading"), m_content);
    m_noResults = new EmptyStateView(QString(), QStringLiteral("magnifyingglass"), QString(), m_content);
    m_noResults->setObjectName(QStringLiteral("search-no-results"));
    m_idle = new EmptyStateView(QString(), QStringLiteral("magnifyingglass"), QString(), m_content);
    m_idle->setObjectName(QStringLiteral("search-empty-state"));
    m_failure = new EmptyStateView(QString(), QStringLiteral("wifi.exclamationmark"), QString(), m_content);
    m_failure->setObjectName(QStringLiteral("search-error-state"));
    // The button starts without a text; retranslate() finds it again by the object name given
    // here.
    QPushButton* retry = m_failure->addAction(QString());
    retry->setObjectName(QStringLiteral("search-retry-button"));

    m_resultsPage = new QWidget(m_content);
    m_resultsPage->setObjectName(QStringLiteral("search-results"));
    auto* results = new QVBoxLayout(m_resultsPage);
    results->setContentsMargins(0, design::space::l, 0, 0);
    results->setSpacing(design::space::s);
    m_count = plainText(QString(), design::TextStyle::captionStrong, m_resultsPage);
    m_count->setObjectName(QStringLiteral("search-results-count"));
    m_count->setContentsMargins(design::space::l, 0, design::space::l, 0);
    results->addWidget(m_count);
    // The model belongs to the view and not to the list, which only keeps a reference to it and so
    // must not outlive it.
    m_hits = new SearchHitsModel(this);
    m_hitsList = new SearchHitsList(*m_hits, m_resultsPage);
    results->addWidget(m_hitsList, 1);
    connect(m_hitsList, &SearchHitsList::hitOpened, this, &SearchView::openHit);
    for (QWidget* page : std::initializer_list<QWidget*> { m_loading, m_noResults, m_idle, m_failure, m_resultsPage })
        m_content->addWidget(page);
    root->addWidget(m_content, 1);

    // textEdited fires only for the user's typing. With textChanged, the setText in render() would
    // send the query back to the view model it came from.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_viewModel.setQuery(text); });
    connect(m_field, &QLineEdit::returnPressed, this, &SearchView::submitSearch);
    connect(m_submitButton, &QPushButton::clicked, this, &SearchView::submitSearch);
    connect(m_clearButton, &QToolButton::clicked, this, &SearchView::clearSearch);
    connect(retry, &QPushButton::clicked, this, &SearchView::submitSearch);
    // clicked is not emitted by setChecked, so render() can set the checked scope without causing
    // another scope change.
    connect(m_recordingsScope, &QPushButton::clicked, this, [this] { m_viewModel.setScope(SearchScope::recordings); });
    connect(m_everythingScope, &QPushButton::clicked, this, [this] { m_viewModel.setScope(SearchScope::everything); });
    // Results belong to one scope, so a switch repeats the search, but only once the user has
    // searched; before that it changes nothing but the page's look.
    connect(&m_viewModel, &SearchViewModel::scopeChanged, this, [this] {
        if (m_viewModel.hasSearched())
            submitSearch();
    });
    connect(&m_viewModel, &SearchViewModel::stateChanged, this, &SearchView::render);
    // This also calls render(), so it has to come after all widgets and connections exist.
    retranslate();
}

// Return in the field arrives here even while the submit button is disabled, so an empty or blank
// query has to be turned away here too.
void SearchView::submitSearch()
{
    if (m_viewModel.trimmedQuery().isEmpty())
        return;
    // Nothing waits for the search: its progress, results and errors come back through the view
    // model's signals.
    startDetached(m_viewModel.search(m_client));
}

// The field itself is not touched here; render() copies the emptied query into it.
void SearchView::clearSearch()
{
    m_viewModel.setQuery(QString());
    m_viewModel.clearResults();
}

// The number replaces %n: 1 gives "1 result" and 5 gives "5 results". tr() takes an int, so a
// larger total is capped and 3000000000 would read 2147483647.
QString SearchView::countText(qint64 total)
{
    // English has a singular of its own; Russian says "found: n" for every count.
    const char* source
        = total == 1 ? QT_TRANSLATE_N_NOOP("SearchView", "%n result") : QT_TRANSLATE_N_NOOP("SearchView", "%n results");
    return SearchViewTr::tr(
        source, nullptr, static_cast<int>(std::min<qint64>(total, std::numeric_limits<int>::max())));
}

QString SearchView::noResultsDescription(const QString& query)
{
    return SearchViewTr::tr("Nothing matches \"%1\".").arg(query);
}

void SearchView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        retranslate();
    QWidget::changeEvent(event);
}

void SearchView::retranslate()
{
    m_field->setPlaceholderText(LibraryTr::tr("Search recordings..."));
    // The whole placeholder shows: the field never gets narrower than it.
    m_field->setMinimumWidth(m_field->fontMetrics().horizontalAdvance(m_field->placeholderText()) + 16);
    m_clearButton->setToolTip(LibraryTr::tr("Clear search"));
    //: Search page: button that runs the search (a verb)
    m_submitButton->setText(LibraryTr::tr("Search"));
    //: Search page: scope that searches the recordings only
    m_recordingsScope->setText(LibraryTr::tr("Recordings"));
    //: Search page: scope that searches recordings and everything added
    m_everythingScope->setText(LibraryTr::tr("Everything"));
    //: Search page: shown while the search runs
    m_loading->setText(LibraryTr::tr("Searching..."));
    m_noResults->setTitle(LibraryTr::tr("No Results"));
    m_failure->setTitle(LibraryTr::tr("Search Failed"));
    // The lookup result is used without a check, so the name must stay equal to the one set in the
    // constructor.
    m_failure->findChild<QPushButton*>(QStringLiteral("search-retry-button"))->setText(LibraryTr::tr("Try Again"));
    // The rows contain translated words such as "Untitled" and the kinds, yet a language change
    // does not alter the results' revision. Forgetting what was shown, before render() runs, makes
    // rebuildRows() fill the list again.
    m_shownRows.reset();
    m_hits->touchAll();
    render();
}

// Brings every control in line with the view model's current state. It runs on each stateChanged,
// so it must be cheap to repeat and must not change the view model.
void SearchView::render()
{
    const auto& model = m_viewModel;
    // QLineEdit::setText moves the cursor to the end and drops the undo history, so it is called
    // only when the texts differ, never while the user's own typing is echoed back.
    if (m_field->text() != model.query())
        m_field->setText(model.query());
    m_clearButton->setVisible(!model.query().isEmpty());
    m_submitButton->setEnabled(!model.trimmedQuery().isEmpty() && !model.isLoading());
    m_recordingsScope->setChecked(model.scope() == SearchScope::recordings);
    m_everythingScope->setChecked(model.scope() == SearchScope::everything);

    const bool everything = model.scope() == SearchScope::everything;
    // Only the list of the chosen scope counts; results held for the other one do not keep the
    // results page up.
    const bool listEmpty = everything ? model.unifiedResults().empty() : model.results().empty();
    // The order of the branches decides the page. Loading hides even results already there. An
    // error takes the page only when the list is empty, so results that are present stay visible
    // in spite of it. "No results" needs both a query and a search that has run; a query typed but
    // never sent still shows the idle page.
    if (model.isLoading()) {
        m_content->setCurrentWidget(m_loading);
    } else if (model.error() && listEmpty) {
        // A failed search says so and offers the same search again.
        m_failure->setDescription(*model.error());
        m_content->setCurrentWidget(m_failure);
    } else if (listEmpty && !model.query().isEmpty() && model.hasSearched()) {
        m_noResults->setDescription(noResultsDescription(model.query()));
        m_content->setCurrentWidget(m_noResults);
    } else if (!listEmpty) {
        // The rows are replaced before the page is switched, so the list never appears with those
        // of an earlier search.
        rebuildRows();
        m_content->setCurrentWidget(m_resultsPage);
    } else {
        m_idle->setTitle(everything ? LibraryTr::tr("Search Everything") : LibraryTr::tr("Search Your Recordings"));
        m_idle->setDescription(everything ? LibraryTr::tr("Search across recordings and everything you've added.")
                                          : LibraryTr::tr("Search across all your recording transcripts."));
        m_content->setCurrentWidget(m_idle);
    }
}

// Refills the list only when the results or the scope changed. render() also runs on each
// keystroke that changes the state, and refilling every time would be wasted work.
void SearchView::rebuildRows()
{
    const bool everything = m_viewModel.scope() == SearchScope::everything;
    // The revision tells one set of results from the next, and the scope tells which of the two
    // lists was shown. After a reset m_shownRows is empty and equals no pair, so the rows are
    // built again.
    const std::pair<quint64, SearchScope> shown { m_viewModel.resultsRevision(), m_viewModel.scope() };
    // The count is set before the early return, so it is up to date even when the rows stay.
    m_count->setText(countText(m_viewModel.totalResults()));
    if (m_shownRows == shown)
        return;
    m_shownRows = shown;
    std::vector<SearchHitRow> rows;
    if (everything) {
        rows.reserve(m_viewModel.unifiedResults().size());
        for (const UnifiedHit& hit : m_viewModel.unifiedResults())
            rows.emplace_back(hit);
    } else {
        rows.reserve(m_viewModel.results().size());
        for (const SearchResult& result : m_viewModel.results())
            rows.emplace_back(result);
    }
    m_hits->replaceRows(std::move(rows));
}

// Takes the row from the model and not from the view model's lists, so what opens is the hit that
// is on screen. A row number the model does not have opens nothing.
void SearchView::openHit(int row)
{
    const SearchHitRow* shown = m_hits->rowAt(row);
    if (!shown)
        return;
    if (const auto* result = std::get_if<SearchResult>(&shown->hit)) {
        Q_EMIT openRecordingRequested(QString::fromStdString(result->recordingId));
        return;
    }
    // A unified hit from a recording names that recording in parentId. A hit from another source
    // leads to the "content" page as a whole, since the event carries no id of the hit; without
    // m_events such a hit does nothing.
    const auto& hit = std::get<UnifiedHit>(shown->hit);
    if (hit.sourceKind == "recording")
        Q_EMIT openRecordingRequested(QString::fromStdString(hit.parentId));
    else if (m_events)
        Q_EMIT m_events->navigateTo(QStringLiteral("content"));
}

} // namespace vell

#include "moc_SearchView.cpp"
