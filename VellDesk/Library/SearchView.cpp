#include "Library/SearchView.h"

#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/Translations.h"
#include "Library/LibraryLoadingView.h"
#include "Library/LibraryText.h"
#include "Models/SpeakerLabelCopy.h"
#include "Shell/AppEvents.h"
#include "Shell/DesignSystem.h"
#include "Shell/Detached.h"
#include "UI/ContentUnavailableViewCompat.h"
#include "UI/LayoutClearing.h"
#include "UI/SymbolIcons.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace vell {

namespace {

QLabel* plainText(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QString orUntitled(const std::optional<std::string>& title)
{
    return title ? QString::fromStdString(*title) : libraryText(QT_TRANSLATE_NOOP("Library", "Untitled"));
}

// A whole-width flat button holding the texts of one hit.
QPushButton* hitRow(const QString& objectName, QWidget* parent)
{
    auto* row = new QPushButton(parent);
    row->setObjectName(objectName);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; }"));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(4);
    return row;
}

QLabel* snippetLabel(const QString& text, QWidget* parent)
{
    auto* label = plainText(text, design::bodyLarge(), parent);
    label->setWordWrap(true);
    // At most three lines.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 3 + 6);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, design::textSecondary(palette));
    label->setPalette(palette);
    return label;
}

std::string speakerLanguageCode()
{
    const auto language = LanguageManager::shared().current();
    if (language == SupportedLanguage::followSystem)
        return LanguageManager::shared().locale().name().toStdString();
    return language.isRussian() ? "ru" : "en";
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
    header->setMaximumWidth(880 + 32);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    headerLayout->setSpacing(12);

    auto* bar = new QFrame(header);
    bar->setObjectName(QStringLiteral("search-bar"));
    QColor fill = design::textPrimary(bar->palette());
    fill.setAlphaF(0.05F);
    bar->setStyleSheet(
        QStringLiteral("QFrame#search-bar { background: %1; border-radius: 8px; }").arg(fill.name(QColor::HexArgb)));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 12, 12, 12);
    barLayout->setSpacing(8);
    auto* icon = new QLabel(bar);
    symbols::setLabelSymbol(icon, QStringLiteral("magnifyingglass"), 16);
    barLayout->addWidget(icon);
    m_field = new QLineEdit(bar);
    m_field->setObjectName(QStringLiteral("search-field"));
    m_field->setFrame(false);
    m_field->setFont(design::headline());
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
    auto* group = new QButtonGroup(scope);
    for (QPushButton* option : { m_recordingsScope, m_everythingScope }) {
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
    m_noResults = new ContentUnavailableViewCompat(QString(), QStringLiteral("magnifyingglass"), QString(), m_content);
    m_noResults->setObjectName(QStringLiteral("search-no-results"));
    m_idle = new ContentUnavailableViewCompat(QString(), QStringLiteral("magnifyingglass"), QString(), m_content);
    m_idle->setObjectName(QStringLiteral("search-empty-state"));
    m_failure
        = new ContentUnavailableViewCompat(QString(), QStringLiteral("wifi.exclamationmark"), QString(), m_content);
    m_failure->setObjectName(QStringLiteral("search-error-state"));
    QPushButton* retry = m_failure->addAction(QString());
    retry->setObjectName(QStringLiteral("search-retry-button"));

    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_resultsPage = new QWidget(scroll);
    m_resultsPage->setObjectName(QStringLiteral("search-results"));
    m_rows = new QVBoxLayout(m_resultsPage);
    m_rows->setContentsMargins(0, 16, 0, 16);
    m_rows->setSpacing(8);
    scroll->setWidget(m_resultsPage);
    for (QWidget* page : std::initializer_list<QWidget*> { m_loading, m_noResults, m_idle, m_failure, scroll })
        m_content->addWidget(page);
    root->addWidget(m_content, 1);

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_viewModel.setQuery(text); });
    connect(m_field, &QLineEdit::returnPressed, this, &SearchView::submitSearch);
    connect(m_submitButton, &QPushButton::clicked, this, &SearchView::submitSearch);
    connect(m_clearButton, &QToolButton::clicked, this, &SearchView::clearSearch);
    connect(retry, &QPushButton::clicked, this, &SearchView::submitSearch);
    connect(m_recordingsScope, &QPushButton::clicked, this, [this] { m_viewModel.setScope(SearchScope::recordings); });
    connect(m_everythingScope, &QPushButton::clicked, this, [this] { m_viewModel.setScope(SearchScope::everything); });
    connect(&m_viewModel, &SearchViewModel::scopeChanged, this, [this] {
        if (m_viewModel.hasSearched())
            submitSearch();
    });
    connect(&m_viewModel, &SearchViewModel::stateChanged, this, &SearchView::render);
    retranslate();
}

void SearchView::submitSearch()
{
    if (m_viewModel.trimmedQuery().isEmpty())
        return;
    startDetached(m_viewModel.search(m_client));
}

void SearchView::clearSearch()
{
    m_viewModel.setQuery(QString());
    m_viewModel.clearResults();
}

QString SearchView::countText(qint64 total)
{
    // English has a singular of its own; Russian says "found: n" for every count.
    const char* source
        = total == 1 ? QT_TRANSLATE_N_NOOP("SearchView", "%n result") : QT_TRANSLATE_N_NOOP("SearchView", "%n results");
    return Translations::translate(
        "SearchView", source, nullptr, static_cast<int>(std::min<qint64>(total, std::numeric_limits<int>::max())));
}

QString SearchView::noResultsDescription(const QString& query)
{
    return Translations::translate("SearchView", "Nothing matches \"%1\".").arg(query);
}

void SearchView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        retranslate();
    QWidget::changeEvent(event);
}

void SearchView::retranslate()
{
    m_field->setPlaceholderText(libraryText(QT_TRANSLATE_NOOP("Library", "Search recordings...")));
    // The whole placeholder shows: the field never gets narrower than it.
    m_field->setMinimumWidth(m_field->fontMetrics().horizontalAdvance(m_field->placeholderText()) + 16);
    m_clearButton->setToolTip(libraryText(QT_TRANSLATE_NOOP("Library", "Clear search")));
    m_submitButton->setText(libraryText(QT_TRANSLATE_NOOP("Library", "Search")));
    m_recordingsScope->setText(libraryText(QT_TRANSLATE_NOOP("Library", "Recordings")));
    m_everythingScope->setText(libraryText(QT_TRANSLATE_NOOP("Library", "Everything")));
    m_loading->setText(libraryText(QT_TRANSLATE_NOOP("Library", "Searching...")));
    m_noResults->setTitle(libraryText(QT_TRANSLATE_NOOP("Library", "No Results")));
    m_failure->setTitle(libraryText(QT_TRANSLATE_NOOP("Library", "Search Failed")));
    m_failure->findChild<QPushButton*>(QStringLiteral("search-retry-button"))
        ->setText(libraryText(QT_TRANSLATE_NOOP("Library", "Try Again")));
    m_shownRows.reset();
    render();
}

void SearchView::render()
{
    const auto& model = m_viewModel;
    if (m_field->text() != model.query())
        m_field->setText(model.query());
    m_clearButton->setVisible(!model.query().isEmpty());
    m_submitButton->setEnabled(!model.trimmedQuery().isEmpty() && !model.isLoading());
    m_recordingsScope->setChecked(model.scope() == SearchScope::recordings);
    m_everythingScope->setChecked(model.scope() == SearchScope::everything);

    const bool everything = model.scope() == SearchScope::everything;
    const bool listEmpty = everything ? model.unifiedResults().empty() : model.results().empty();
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
        rebuildRows();
        m_content->setCurrentWidget(m_content->widget(4));
    } else {
        m_idle->setTitle(libraryText(everything ? QT_TRANSLATE_NOOP("Library", "Search Everything")
                                                : QT_TRANSLATE_NOOP("Library", "Search Your Recordings")));
        m_idle->setDescription(libraryText(everything
                ? QT_TRANSLATE_NOOP("Library", "Search across recordings and everything you've added.")
                : QT_TRANSLATE_NOOP("Library", "Search across all your recording transcripts.")));
        m_content->setCurrentWidget(m_idle);
    }
}

void SearchView::rebuildRows()
{
    const bool everything = m_viewModel.scope() == SearchScope::everything;
    const std::pair<quint64, SearchScope> shown { m_viewModel.resultsRevision(), m_viewModel.scope() };
    if (m_shownRows == shown)
        return;
    m_shownRows = shown;
    ui::clearLayout(m_rows);
    m_count = plainText(countText(m_viewModel.totalResults()), design::captionStrong(), m_resultsPage);
    m_count->setContentsMargins(16, 0, 16, 0);
    m_rows->addWidget(m_count);
    const QColor accent = design::accent(palette());
    if (everything) {
        for (const UnifiedHit& hit : m_viewModel.unifiedResults()) {
            QPushButton* row
                = hitRow(QStringLiteral("unified-result-") + QString::fromStdString(hit.chunkId), m_resultsPage);
            auto* top = new QHBoxLayout;
            top->setSpacing(4);
            auto* kindIcon = new QLabel(row);
            symbols::setLabelSymbol(
                kindIcon, hit.sourceKind == "recording" ? QStringLiteral("waveform") : QStringLiteral("doc.text"), 12);
            top->addWidget(kindIcon);
            auto* title = plainText(orUntitled(hit.title), design::headline(), row);
            title->setObjectName(QStringLiteral("search-hit-title"));
            top->addWidget(title);
            top->addStretch(1);
            top->addWidget(plainText(QString::fromStdString(hit.kind).toUpper(), design::caption(), row));
            static_cast<QVBoxLayout*>(row->layout())->addLayout(top);
            row->layout()->addWidget(snippetLabel(QString::fromStdString(hit.snippet), row));
            const std::string source = hit.sourceKind;
            const QString parent = QString::fromStdString(hit.parentId);
            connect(row, &QPushButton::clicked, this, [this, source, parent] {
                if (source == "recording")
                    Q_EMIT openRecordingRequested(parent);
                else if (m_events)
                    Q_EMIT m_events->navigateTo(QStringLiteral("content"));
            });
            m_rows->addWidget(row);
        }
    } else {
        const std::string code = speakerLanguageCode();
        for (const SearchResult& result : m_viewModel.results()) {
            const QString id = QString::fromStdString(result.recordingId);
            QPushButton* row = hitRow(QStringLiteral("search-result-row-") + id, m_resultsPage);
            auto* title = plainText(orUntitled(result.recordingTitle), design::headline(), row);
            title->setObjectName(QStringLiteral("search-hit-title"));
            row->layout()->addWidget(title);
            if (auto speaker = SpeakerLabelCopy::displayLabel(result.speaker, code)) {
                auto* label = plainText(QString::fromStdString(*speaker), design::label(), row);
                label->setObjectName(QStringLiteral("search-hit-speaker"));
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, accent);
                label->setPalette(palette);
                row->layout()->addWidget(label);
            }
            row->layout()->addWidget(snippetLabel(QString::fromStdString(result.content), row));
            connect(row, &QPushButton::clicked, this, [this, id] { Q_EMIT openRecordingRequested(id); });
            m_rows->addWidget(row);
        }
    }
    m_rows->addStretch(1);
}

} // namespace vell
