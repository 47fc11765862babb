/*
 * Shows the dictation history page: a header with the count and three figures, a search field, and
 * rows grouped by local day. Changes of the store, the search text or the language all end in
 * rebuild, which discards the rows, groups the matching entries anew and builds a first batch.
 * Further batches follow as the user scrolls near the end. The day groups and the two indexes into
 * them form one cursor, which rebuild resets and appendRows moves on. Row buttons call the store
 * or the clipboard and leave the list itself to rebuild.
 */
#include "Dictation/DictationHistoryView.h"

#include "Dictation/DictationHistoryPresenter.h"
#include "Dictation/DictationHistoryStore.h"
#include "Dictation/DictationPageStyle.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/Translations.h"
#include "Shell/ClipboardWriter.h"
#include "Shell/DesignSystem.h"
#include "Shell/Detached.h"
#include "UI/ContentUnavailableViewCompat.h"
#include "UI/LayoutClearing.h"
#include "UI/SymbolIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace vell {

using dictationui::divider;
using dictationui::plainLabel;
using dictationui::sized;

namespace {

// Both the day grouping and the time in a row go through here, so a row's time agrees with the day
// it stands under.
QDateTime localTime(Timestamp time)
{
    return dictationfiles::toDateTime(time).toLocalTime();
}

// Sets property, icon and colour together, so the three cannot disagree. The empty style sheet
// takes the green away again.
void setCopied(QPushButton* button, bool copied)
{
    button->setProperty("copied", copied);
    button->setIcon(symbols::icon(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc")));
    button->setStyleSheet(copied ? QStringLiteral("QPushButton { color: #34c759; }") : QString());
}

} // namespace

// Builds the widgets once, without texts; retranslate fills them in at the end. The store,
// language, clipboard, presenter and clock are held by reference and must outlive the page. An
// empty now falls back to the system time.
DictationHistoryView::DictationHistoryView(DictationHistoryStore& store, LanguageManager& language,
    ClipboardWriter& clipboard, DictationHistoryPresenter& presenter, Clock& clock, WallClock now, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_language(language)
    , m_clipboard(clipboard)
    , m_presenter(presenter)
    , m_clock(clock)
    , m_now(now ? std::move(now) : WallClock(&QDateTime::currentDateTime))
{
    setObjectName(QStringLiteral("history-page"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(24, 24, 24, 24);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = plainLabel({}, header, QStringLiteral("history-title"));
    m_title->setFont(dictationui::titleFont());
    m_count = plainLabel({}, header, QStringLiteral("history-count"));
    m_count->setFont(sized(13));
    titles->addWidget(m_title);
    titles->addWidget(m_count);
    headerLayout->addLayout(titles);
    headerLayout->setAlignment(titles, Qt::AlignTop);
    headerLayout->addStretch();
    auto* stats = new QHBoxLayout;
    stats->setSpacing(24);
    // The order fixes the meaning of the indexes: retranslate and rebuild write words to 0, words
    // per minute to 1 and the day streak to 2.
    const char* statNames[3] = { "history-stat-total-words", "history-stat-wpm", "history-stat-day-streak" };
    for (int i = 0; i < 3; ++i) {
        auto* stat = new QVBoxLayout;
        stat->setSpacing(2);
        m_statValues[i] = plainLabel({}, header, QString::fromLatin1(statNames[i]));
        m_statValues[i]->setFont(sized(18, QFont::DemiBold));
        m_statValues[i]->setAlignment(Qt::AlignHCenter);
        m_statLabels[i] = plainLabel({}, header);
        m_statLabels[i]->setFont(sized(11));
        m_statLabels[i]->setAlignment(Qt::AlignHCenter);
        stat->addWidget(m_statValues[i]);
        stat->addWidget(m_statLabels[i]);
        stats->addLayout(stat);
    }
    headerLayout->addLayout(stats);
    // A Linux window has no toolbar placement: the command stands in the header.
    m_clearAll = new QPushButton(header);
    m_clearAll->setObjectName(QStringLiteral("history-clear-all"));
    m_clearAll->setFlat(true);
    design::setTextTone(m_clearAll, design::TextTone::destructive);
    headerLayout->addSpacing(24);
    headerLayout->addWidget(m_clearAll, 0, Qt::AlignTop);
    page->addWidget(header);
    page->addWidget(divider(this));

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(24, 12, 24, 12);
    auto* magnifier = new QLabel(this);
    symbols::setLabelSymbol(magnifier, QStringLiteral("magnifyingglass"), 14);
    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("history-search-field"));
    m_searchField->setFrame(false);
    m_searchField->setFont(sized(14));
    searchRow->addWidget(magnifier);
    searchRow->addWidget(m_searchField, 1);
    page->addLayout(searchRow);
    page->addWidget(divider(this));
    m_unreadableNotice = dictationui::unreadableFileNotice(QStringLiteral("history-unreadable-notice"), this);
    page->addWidget(m_unreadableNotice);

    // The empty state and the scroll area take the same stretch in the page; rebuild shows one and
    // hides the other.
    m_emptyState = new ContentUnavailableViewCompat(QString(), QString(), std::nullopt, this);
    m_emptyState->setObjectName(QStringLiteral("history-empty-state"));
    page->addWidget(m_emptyState, 1);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("history-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(m_scroll);
    m_list->setObjectName(QStringLiteral("history-list"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // This stretch must stay the last item: it pushes a short list to the top, and appendRows
    // inserts in front of it.
    m_listLayout->addStretch();
    m_scroll->setWidget(m_list);
    page->addWidget(m_scroll, 1);

    // Loads more one viewport before the end. With a maximum of 3000 and a viewport 600 high, that
    // starts at 2400.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= m_scroll->verticalScrollBar()->maximum() - m_scroll->viewport()->height())
            appendRows();
    });
    connect(m_clearAll, &QPushButton::clicked, this, &DictationHistoryView::clearAll);
    connect(m_searchField, &QLineEdit::textChanged, this, &DictationHistoryView::rebuild);
    connect(&m_store, &DictationHistoryStore::entriesChanged, this, &DictationHistoryView::rebuild);
    connect(&m_language, &LanguageManager::currentChanged, this, &DictationHistoryView::retranslate);
    // Must come after the widgets exist, since it writes to nearly all of them and then runs the
    // first rebuild.
    retranslate();
}

// The context must match the "Dictation" given in the QT_TRANSLATE_NOOP marks, or the lookup finds
// no translation and gives the source text.
QString DictationHistoryView::text(const char* source) const
{
    return Translations::in(m_language.current()).translate("Dictation", source);
}

// Returns copies, which groups may reorder and move from without touching the store. The search is
// not trimmed: a single space counts as a search.
std::vector<DictationHistoryEntry> DictationHistoryView::filteredEntries() const
{
    const QString search = m_searchField->text();
    if (search.isEmpty())
        return m_store.entries();
    std::vector<DictationHistoryEntry> shown;
    for (const DictationHistoryEntry& entry : m_store.entries()) {
        // Searches the same text the row shows, so a hit is on what the user can read or copy.
        if (QString::fromStdString(entry.displayText()).contains(search, Qt::CaseInsensitive))
            shown.push_back(entry);
    }
    return shown;
}

std::vector<DictationHistoryView::DayGroup> DictationHistoryView::groups() const
{
    std::vector<DictationHistoryEntry> entries = filteredEntries();
    // Grouping compares a day with the last group alone, so entries out of order would open the
    // same day twice. The stable sort keeps the store's order for equal times.
    std::stable_sort(entries.begin(), entries.end(),
        [](const DictationHistoryEntry& a, const DictationHistoryEntry& b) { return a.timestamp > b.timestamp; });
    // Read once per call, so "Today" and "Yesterday" refer to the same day even if midnight passes
    // during the loop.
    const QDate today = m_now().toLocalTime().date();
    std::vector<DayGroup> out;
    for (DictationHistoryEntry& entry : entries) {
        const QDate day = localTime(entry.timestamp).date();
        // Entries from today 09:00, yesterday 23:50 and yesterday 08:00 give two groups, with one
        // and two entries. A group gets its first entry in the same pass, so none stays empty, and
        // appendRows relies on that.
        if (out.empty() || out.back().date != day) {
            QString label;
            if (day == today)
                label = text(QT_TRANSLATE_NOOP("Dictation", "Today"));
            else if (day == today.addDays(-1))
                label = text(QT_TRANSLATE_NOOP("Dictation", "Yesterday"));
            else
                label = design::formatDate(QDateTime(day, QTime(0, 0)), design::DateStyle::longStyle,
                    design::DateStyle::none, m_language.current());
            out.push_back(DayGroup { day, label, {} });
        }
        // The entry is a local copy and its timestamp has been used by now, so it can be moved.
        out.back().entries.push_back(std::move(entry));
    }
    return out;
}

QString DictationHistoryView::formatTotalWords(std::int64_t words)
{
    // 999 stays "999", 1000 becomes "1.0K" and 12345 becomes "12.3K". There is no larger unit: a
    // million reads "1000.0K".
    if (words <= 999)
        return QString::number(words);
    char textBuffer[48];
    std::snprintf(textBuffer, sizeof textBuffer, "%.1fK", static_cast<double>(words) / 1000.0);
    return QString::fromLatin1(textBuffer);
}

QString DictationHistoryView::countLine() const
{
    // Counts the whole history, not the search results.
    const std::size_t count = m_store.entries().size();
    // English has a singular of its own.
    const char* source = count == 1 ? QT_TRANSLATE_N_NOOP("Dictation", "%n dictation")
                                    : QT_TRANSLATE_N_NOOP("Dictation", "%n dictations");
    // The translation call takes an int for %n, so a larger count is capped instead of wrapping.
    const int n = static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
    return Translations::in(m_language.current()).translate("Dictation", source, nullptr, n);
}

// Sets the fixed texts, then rebuilds, because the count line, day labels, row times and tooltips
// depend on the language too.
void DictationHistoryView::retranslate()
{
    m_title->setText(text(QT_TRANSLATE_NOOP("Dictation", "Dictation History")));
    m_statLabels[0]->setText(text(QT_TRANSLATE_NOOP("Dictation", "total words")));
    m_statLabels[1]->setText(text(QT_TRANSLATE_NOOP("Dictation", "wpm")));
    m_statLabels[2]->setText(text(QT_TRANSLATE_NOOP("Dictation", "day streak")));
    m_clearAll->setText(text(QT_TRANSLATE_NOOP("Dictation", "Clear All")));
    m_searchField->setPlaceholderText(text(QT_TRANSLATE_NOOP("Dictation", "Search dictations...")));
    rebuild();
}

void DictationHistoryView::rebuild()
{
    m_count->setText(countLine());
    // The figures come from the store as a whole, so typing in the search field changes the list
    // but not these.
    m_statValues[0]->setText(formatTotalWords(m_store.totalWords()));
    m_statValues[1]->setText(QString::number(m_store.wordsPerMinute()));
    m_statValues[2]->setText(QString::number(m_store.dayStreak()));
    m_clearAll->setVisible(!m_store.entries().empty());
    // A history that could not be read is not an empty one: say where it is.
    if (const auto& kept = m_store.unreadableFile())
        m_unreadableNotice->setText(
            text(QT_TRANSLATE_NOOP("Dictation", "The dictation history file could not be read. It was kept as %1."))
                .arg(*kept));
    m_unreadableNotice->setVisible(m_store.unreadableFile().has_value());

    // Old rows go before the cursor is reset, while the trailing stretch has to remain for
    // appendRows.
    ui::clearLayout(m_listLayout, 1);
    // The groups are kept as a snapshot, so batches built later by scrolling continue the same
    // list. Both indexes must return to zero with it, or they would point into the previous
    // groups.
    m_groups = groups();
    m_groupIndex = 0;
    m_entryIndex = 0;
    const bool empty = m_groups.empty();
    m_emptyState->setVisible(empty);
    m_scroll->setVisible(!empty);
    // No groups can mean no history or no match; the search text decides which message is
    // prepared. The texts are set even while the list is showing.
    if (m_searchField->text().isEmpty()) {
        m_emptyState->setTitle(text(QT_TRANSLATE_NOOP("Dictation", "No Dictations Yet")));
        m_emptyState->setIconName(QStringLiteral("mic"));
        m_emptyState->setDescription(text(QT_TRANSLATE_NOOP(
            "Dictation", "Press your dictation hotkey to start. Your transcriptions will appear here.")));
    } else {
        m_emptyState->setTitle(text(QT_TRANSLATE_NOOP("Dictation", "No Results")));
        m_emptyState->setIconName(QStringLiteral("magnifyingglass"));
        m_emptyState->setDescription(text(QT_TRANSLATE_NOOP("Dictation", "No dictations match your search.")));
    }
    appendRows();
}

// Continues where the last call stopped and does nothing once the groups are used up. Building in
// batches keeps a long history from creating all its widgets at once.
void DictationHistoryView::appendRows()
{
    // Counts rows alone; day headings do not use up the batch.
    int built = 0;
    while (built < kRowBatch && m_groupIndex < m_groups.size()) {
        const DayGroup& group = m_groups[m_groupIndex];
        // The index of the trailing stretch, so the new widget lands just before it: with three
        // items in the layout this is 2.
        const int at = m_listLayout->count() - 1;
        // A heading belongs to the first entry of a day. If a batch ends after the third of five
        // entries, the index stands at 3 and the next call goes on without a second heading.
        if (m_entryIndex == 0) {
            QLabel* header = plainLabel({}, m_list, QStringLiteral("history-section-header"));
            header->setText(group.label);
            header->setFont(sized(12, QFont::Medium));
            header->setContentsMargins(24, 16, 24, 4);
            m_listLayout->insertWidget(at, header);
        }
        // The count is read again because a heading inserted above has moved the stretch by one.
        m_listLayout->insertWidget(m_listLayout->count() - 1, makeRow(group.entries[m_entryIndex]));
        ++built;
        // Steps to the next day as soon as this one is used up, so the index is valid for its
        // group whenever the loop starts again.
        if (++m_entryIndex == group.entries.size()) {
            ++m_groupIndex;
            m_entryIndex = 0;
        }
    }
}

// Builds one row and wires its buttons. The handlers hold copies of the text and id, because the
// entry lives in m_groups, which the next rebuild replaces.
QWidget* DictationHistoryView::makeRow(const DictationHistoryEntry& entry)
{
    auto* row = new QWidget(m_list);
    row->setObjectName(QStringLiteral("history-row"));
    row->setProperty("entryId", QString::fromStdString(entry.id.toString()));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(24, 12, 24, 12);
    layout->setSpacing(12);
    QLabel* time = plainLabel({}, row, QStringLiteral("history-row-time"));
    time->setText(design::formatDate(
        localTime(entry.timestamp), design::DateStyle::none, design::DateStyle::shortStyle, m_language.current()));
    QFont mono = design::mono();
    mono.setPointSize(13);
    time->setFont(mono);
    // One column for every row, as wide as the longest time the format makes.
    const QFontMetrics timeMetrics(mono);
    // The sample time sets a common minimum, so the texts line up from row to row; a longer
    // localized time widens its own row rather than being cut.
    time->setFixedWidth(
        std::max(timeMetrics.horizontalAdvance(QStringLiteral("00:00 PM")), timeMetrics.horizontalAdvance(time->text()))
        + 2);
    layout->addWidget(time, 0, Qt::AlignTop);
    QLabel* body = plainLabel({}, row, QStringLiteral("history-row-text"));
    // The label cuts off what exceeds its maximum height, but the copy button gets this whole
    // string.
    const QString shown = QString::fromStdString(entry.displayText());
    body->setText(shown);
    body->setWordWrap(true);
    body->setFont(sized(14));
    // At most four lines.
    body->setMaximumHeight(QFontMetrics(body->font()).lineSpacing() * 4);
    layout->addWidget(body, 1, Qt::AlignTop);
    auto* copyButton = new QPushButton(row);
    copyButton->setObjectName(QStringLiteral("history-row-copy"));
    copyButton->setFlat(true);
    copyButton->setToolTip(text(QT_TRANSLATE_NOOP("Dictation", "Copy to clipboard")));
    setCopied(copyButton, false);
    auto* deleteButton = new QPushButton(row);
    deleteButton->setObjectName(QStringLiteral("history-row-delete"));
    deleteButton->setFlat(true);
    deleteButton->setIcon(symbols::icon(QStringLiteral("trash")));
    deleteButton->setToolTip(text(QT_TRANSLATE_NOOP("Dictation", "Delete")));
    layout->addWidget(copyButton, 0, Qt::AlignTop);
    layout->addWidget(deleteButton, 0, Qt::AlignTop);
    connect(copyButton, &QPushButton::clicked, this, [this, copyButton, shown] { copy(copyButton, shown); });
    const Uuid id = entry.id;
    connect(deleteButton, &QPushButton::clicked, this, [this, id] { m_store.deleteEntry(id); });
    return row;
}

// Puts the text on the clipboard and marks the button for kCopiedMarkDuration.
void DictationHistoryView::copy(QPushButton* button, const QString& shown)
{
    m_clipboard.setText(shown);
    setCopied(button, true);
    // A rebuild may delete the row before the delay is over; the guard is then null and the
    // callback does nothing.
    QPointer<QPushButton> guard(button);
    m_clock.scheduleAfter(kCopiedMarkDuration, [guard] {
        if (guard)
            setCopied(guard, false);
    });
}

// Asks for confirmation and then has the store delete everything, including entries the current
// search hides.
void DictationHistoryView::clearAll()
{
    // The flag stays set while the question is open, so another click cannot ask a second time.
    if (m_clearing || m_store.entries().empty())
        return;
    m_clearing = true;
    // View and count are parameters, not captures: a coroutine copies its parameters into its own
    // frame, while captures would die with this lambda when clearAll returns, before the answer
    // arrives.
    auto askThenClear = [](DictationHistoryView* view, int count) -> QCoro::Task<void> {
        QPointer<DictationHistoryView> self(view);
        const bool confirmed = co_await view->m_presenter.confirmClearHistory(count);
        // The page may be destroyed while the question is open, so no member is touched until this
        // check has passed.
        if (!self)
            co_return;
        // Reset for either answer, so that declining leaves the button usable.
        view->m_clearing = false;
        // Nothing uses the view after this wait, so it needs no second check.
        if (confirmed)
            co_await view->m_store.clearAll();
    };
    startDetached(askThenClear(this, static_cast<int>(m_store.entries().size())));
}

} // namespace vell
