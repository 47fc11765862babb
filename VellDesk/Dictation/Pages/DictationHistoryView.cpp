/*
 * Builds the history page and keeps it in step with the store, the search text and the interface
 * language. Each of these leads to rebuild(), which filters the entries, groups them by local day,
 * flattens the groups into header and dictation rows and hands them to the model. Row commands
 * travel the other way: the list emits a row number, which is turned into an entry and then an id
 * before the clipboard, model or store is used. Deleting does not touch the rows directly; they
 * follow when the store reports its change.
 */
#include "Dictation/Pages/DictationHistoryView.h"

#include "Core/ClipboardWriter.h"
#include "Core/Detached.h"
#include "Design/DesignSystem.h"
#include "Dictation/Pages/DictationHistoryList.h"
#include "Dictation/Pages/DictationHistoryPresenter.h"
#include "Dictation/Pages/DictationHistoryRowsModel.h"
#include "Dictation/Pages/DictationPageStyle.h"
#include "Dictation/Pages/DictationTr.h"
#include "Dictation/Stores/DictationHistoryStore.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Text/LanguageManager.h"
#include "UI/LayoutClearing.h"
#include "UI/StyleRole.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace vell {

using dictationui::divider;
using dictationui::plainLabel;

namespace {

QDateTime localTime(Timestamp time)
{
    return dictationfiles::toDateTime(time).toLocalTime();
}

} // namespace

// The services are held by reference and must outlive the page. An empty `now` falls back to the
// system's clock; passing one fixes which day counts as today.
DictationHistoryView::DictationHistoryView(DictationHistoryStore& store, LanguageManager& language,
    ClipboardWriter& clipboard, DictationHistoryPresenter& presenter, Clock& clock, WallClock now, QWidget* parent)
    : DictationListPage(QStringLiteral("history"), parent)
    , m_store(store)
    , m_language(language)
    , m_clipboard(clipboard)
    , m_presenter(presenter)
    , m_clock(clock)
    , m_now(now ? std::move(now) : WallClock(&QDateTime::currentDateTime))
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(design::space::xl, design::space::xl, design::space::xl, design::space::xl);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(design::space::xs);
    m_title = plainLabel({}, header, QStringLiteral("history-title"));
    design::setTextStyle(m_title, design::TextStyle::title2);
    m_count = plainLabel({}, header, QStringLiteral("history-count"));
    design::setTextStyle(m_count, design::TextStyle::callout);
    // The title wraps before the figures beside it leave the page (its
    // policy's height-for-width gives it the lines it wraps onto).
    m_title->setWordWrap(true);
    QSizePolicy wrapping(QSizePolicy::Preferred, QSizePolicy::Preferred);
    wrapping.setHeightForWidth(true);
    m_title->setSizePolicy(wrapping);
    titles->addWidget(m_title);
    titles->addWidget(m_count);
    // At the top by a stretch below them: an aligned layout would be given
    // one line's height whatever its title wraps onto.
    titles->addStretch(1);
    headerLayout->addLayout(titles, 1);
    auto* stats = new QHBoxLayout;
    stats->setSpacing(design::space::xl);
    // The order sets the indexes used elsewhere: 0 is the total of words, 1 words per minute and 2
    // the day streak. retranslate() and rebuild() write to the labels by these numbers.
    const char* statNames[3] = { "history-stat-total-words", "history-stat-wpm", "history-stat-day-streak" };
    for (int i = 0; i < 3; ++i) {
        auto* stat = new QVBoxLayout;
        stat->setSpacing(design::space::xxs);
        m_statValues[i] = plainLabel({}, header, QString::fromLatin1(statNames[i]));
        design::setTextStyle(m_statValues[i], design::TextStyle::title3);
        m_statValues[i]->setAlignment(Qt::AlignHCenter);
        m_statLabels[i] = plainLabel({}, header);
        design::setTextStyle(m_statLabels[i], design::TextStyle::caption);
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

    // Added from top to bottom: the search row, the views for the page's other states, then the
    // rows.
    addSearchRow(page, this);
    addStateViews(page, this);
    m_model = new DictationHistoryRowsModel(m_language, this);
    m_rowsList = new DictationHistoryList(*m_model, this);
    addRows(page, m_rowsList);

    connect(m_rowsList, &DictationHistoryList::copyRequested, this, &DictationHistoryView::copyRow);
    connect(m_rowsList, &DictationHistoryList::deleteRequested, this, &DictationHistoryView::deleteRow);
    connect(m_clearAll, &QPushButton::clicked, this, &DictationHistoryView::clearAll);
    connect(searchField(), &QLineEdit::textChanged, this, &DictationHistoryView::rebuild);
    connect(&m_store, &DictationHistoryStore::entriesChanged, this, &DictationHistoryView::rebuild);
    // Comes last, as it fills in the labels, the search field and the list, and through rebuild()
    // the model, all of which must exist by then.
    retranslate();
}

QString DictationHistoryView::text(const char* source) const
{
    return DictationTr::tr(source);
}

// Matches the search anywhere in the displayed text, whatever the case. The entries are copies in
// the store's order, so groups() may sort and move them without changing the store.
std::vector<DictationHistoryEntry> DictationHistoryView::filteredEntries() const
{
    const QString search = searchField()->text();
    if (search.isEmpty())
        return m_store.entries();
    std::vector<DictationHistoryEntry> shown;
    for (const DictationHistoryEntry& entry : m_store.entries()) {
        if (QString::fromStdString(entry.displayText()).contains(search, Qt::CaseInsensitive))
            shown.push_back(entry);
    }
    return shown;
}

// Returns the days newest first, each with its dictations newest first. A day without a match has
// no group.
std::vector<DictationHistoryView::DayGroup> DictationHistoryView::groups() const
{
    std::vector<DictationHistoryEntry> entries = filteredEntries();
    // Sorting has to come first, since an entry is compared with the last group alone; unsorted
    // entries could open the same day twice. Being stable, it leaves entries with equal times in
    // the store's order.
    std::stable_sort(entries.begin(), entries.end(),
        [](const DictationHistoryEntry& a, const DictationHistoryEntry& b) { return a.timestamp > b.timestamp; });
    // Read once, so that every label of this pass is judged against the same day even if midnight
    // falls in between.
    const QDate today = m_now().toLocalTime().date();
    std::vector<DayGroup> out;
    for (DictationHistoryEntry& entry : entries) {
        // The day is the local one: dictations at 23:50 and 00:10 stand under two headers though
        // they are twenty minutes apart.
        const QDate day = localTime(entry.timestamp).date();
        if (out.empty() || out.back().date != day) {
            QString label;
            if (day == today)
                //: Dictation history: heading of the dictations made today
                label = DictationTr::tr("Today");
            else if (day == today.addDays(-1))
                //: Dictation history: heading of the dictations made yesterday
                label = DictationTr::tr("Yesterday");
            else
                label = design::formatDate(QDateTime(day, QTime(0, 0)), design::DateStyle::longStyle,
                    design::DateStyle::none, m_language.current());
            out.push_back(DayGroup { day, label, {} });
        }
        // The group now owns the entry, so its timestamp had to be read above.
        out.back().entries.push_back(std::move(entry));
    }
    return out;
}

// One decimal from 1000 on: 1000 gives "1.0K" and 1250000 gives "1250.0K", as there is no larger
// unit. The buffer has room for the largest 64-bit count, which comes to 16 digits before the
// point.
QString DictationHistoryView::formatTotalWords(std::int64_t words)
{
    if (words <= 999)
        return QString::number(words);
    char textBuffer[48];
    std::snprintf(textBuffer, sizeof textBuffer, "%.1fK", static_cast<double>(words) / 1000.0);
    return QString::fromLatin1(textBuffer);
}

// Counts the whole store, so the line does not change while the user searches.
QString DictationHistoryView::countLine() const
{
    const std::size_t count = m_store.entries().size();
    // English has a singular of its own.
    const char* source = count == 1 ? QT_TRANSLATE_N_NOOP("Dictation", "%n dictation")
                                    : QT_TRANSLATE_N_NOOP("Dictation", "%n dictations");
    // The translation takes an int, so a larger count is held at the greatest int instead of
    // wrapping round.
    const int n = static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
    return DictationTr::tr(source, nullptr, n);
}

// Ends with rebuild() because the count, the day labels and the messages for an empty list are
// translated there, not here.
void DictationHistoryView::retranslate()
{
    m_title->setText(DictationTr::tr("Dictation History"));
    m_statLabels[0]->setText(DictationTr::tr("total words"));
    //: Dictation history: caption of a figure, words per minute (abbreviation)
    m_statLabels[1]->setText(DictationTr::tr("wpm"));
    m_statLabels[2]->setText(DictationTr::tr("day streak"));
    m_clearAll->setText(DictationTr::tr("Clear All"));
    searchField()->setPlaceholderText(DictationTr::tr("Search dictations..."));
    m_rowsList->setButtonHelp(DictationTr::tr("Copy to clipboard"),
        /*: Dictation history: help of the button that deletes one dictation */ DictationTr::tr("Delete"));
    rebuild();
}

void DictationHistoryView::rebuild()
{
    // The count, the figures and "Clear All" describe the whole history; the search narrows the
    // rows alone.
    m_count->setText(countLine());
    m_statValues[0]->setText(formatTotalWords(m_store.totalWords()));
    m_statValues[1]->setText(QString::number(m_store.wordsPerMinute()));
    m_statValues[2]->setText(QString::number(m_store.dayStreak()));
    m_clearAll->setVisible(!m_store.entries().empty());
    showUnreadable(
        m_store.unreadableFile(), DictationTr::tr("The dictation history file could not be read. It was kept as %1."));

    std::vector<DictationHistoryRow> rows;
    // The 8 is room for day headers and not a limit; with more days the vector grows.
    rows.reserve(m_store.entries().size() + 8);
    // The groups are a temporary that lives until the loop ends, so their labels and entries can
    // be moved out.
    for (DayGroup& group : groups()) {
        rows.push_back(DictationHistoryRow::header(group.date, std::move(group.label)));
        for (DictationHistoryEntry& entry : group.entries)
            rows.push_back(DictationHistoryRow::of(std::move(entry)));
    }
    // Asked before the rows are moved into the model, after which the vector tells nothing.
    const bool empty = rows.empty();
    m_model->replaceRows(std::move(rows));
    showRows(!empty);
    // An empty list has two meanings: with no search text there are no dictations yet, otherwise
    // none of them matches.
    if (searchField()->text().isEmpty())
        setEmptyState(DictationTr::tr("No Dictations Yet"), QStringLiteral("mic"),
            DictationTr::tr("Press your dictation hotkey to start. Your transcriptions will appear here."));
    else
        setNoResults(DictationTr::tr("No dictations match your search."));
}

// Copies the displayed text, the same one the row shows and the search looks through.
void DictationHistoryView::copyRow(int row)
{
    const DictationHistoryEntry* entry = m_model->entryAt(row);
    if (!entry)
        return;
    m_clipboard.setText(QString::fromStdString(entry->displayText()));
    // The callback below runs after this method has returned, when the entry's row may be gone, so
    // it gets its own copy of the id.
    const Uuid id = entry->id;
    m_model->setCopied(id, true);
    // Each press puts the mark away 1.5 s later.
    QPointer<DictationHistoryRowsModel> guard(m_model);
    // The page and its model can be destroyed before the time is up; the guard is null then and
    // the callback does nothing.
    m_clock.scheduleAfter(kCopiedMarkDuration, [guard, id] {
        if (guard)
            guard->setCopied(id, false);
    });
}

void DictationHistoryView::deleteRow(int row)
{
    const DictationHistoryEntry* entry = m_model->entryAt(row);
    if (!entry)
        return;
    // The store's change takes the row away.
    const Uuid id = entry->id;
    // Passed as a copy, since the store's change can lead to rebuild() during this call, and that
    // replaces the rows `entry` points into.
    m_store.deleteEntry(id);
}

// Asks first and clears on a yes. The flag stops a second press from asking again while the
// question is open, and an empty history asks nothing.
void DictationHistoryView::clearAll()
{
    if (m_clearing || m_store.entries().empty())
        return;
    m_clearing = true;
    // Captures nothing on purpose: parameters are copied into the coroutine's frame, while
    // captures would stay in the lambda object, which is gone once clearAll() returns and the
    // coroutine may still be waiting.
    auto askThenClear = [](DictationHistoryView* view, int count) -> QCoro::Task<void> {
        QPointer<DictationHistoryView> self(view);
        const bool confirmed = co_await view->m_presenter.confirmClearHistory(count);
        // The page may have been closed while the question was open. `view` would then dangle, so
        // nothing may be read through it before this check.
        if (!self)
            co_return;
        // Reset on either answer, so that after a no the button can ask again.
        view->m_clearing = false;
        if (confirmed)
            co_await view->m_store.clearAll();
    };
    // The count is that of the whole store at the time of the press, not of the rows a search
    // leaves, as clearing takes all of them.
    startDetached(askThenClear(this, static_cast<int>(m_store.entries().size())));
}

// Replacing the rows is not enough after a change of language: showsSame() compares timestamps and
// texts, which stay equal although the time is now written differently. The check is for a call
// that comes before the constructor has made the model.
void DictationHistoryView::retranslateRows()
{
    // The rows' days and times are written in the interface language.
    if (m_model)
        m_model->touchAll();
}

} // namespace vell

#include "moc_DictationHistoryView.cpp"
