#pragma once

#include "Dictation/Pages/DictationListPage.h"
#include "Dictation/Stores/DictationHistoryEntry.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace vell {

class ClipboardWriter;
class Clock;
class DictationHistoryList;
class DictationHistoryPresenter;
class DictationHistoryRowsModel;
class DictationHistoryStore;
class LanguageManager;

// The dictation history page: every dictation grouped by day, newest first,
// the three figures of the whole history, a search, copy and delete on each
// row and "Clear All" in the header. The list takes each change row by row
// and lays its rows out a batch at a time. Widgets are named for tests
// ("history-...").
class DictationHistoryView final : public DictationListPage {
    Q_OBJECT
public:
    using WallClock = std::function<QDateTime()>;
    static constexpr auto kCopiedMarkDuration = std::chrono::milliseconds(1500);

    // One calendar day of the list.
    struct DayGroup {
        QDate date;
        QString label;
        std::vector<DictationHistoryEntry> entries;
    };

    DictationHistoryView(DictationHistoryStore& store, LanguageManager& language, ClipboardWriter& clipboard,
        DictationHistoryPresenter& presenter, Clock& clock, WallClock now = {}, QWidget* parent = nullptr);

    std::vector<DictationHistoryEntry> filteredEntries() const;
    std::vector<DayGroup> groups() const;
    // 999, then "1.0K" from 1000 on.
    static QString formatTotalWords(std::int64_t words);
    QString countLine() const;
    DictationHistoryList* list() const { return m_rowsList; }
    DictationHistoryRowsModel* rowsModel() const { return m_model; }

private:
    void retranslate() override;
    void retranslateRows() override;
    void rebuild();
    void copyRow(int row);
    void deleteRow(int row);
    void clearAll();
    QString text(const char* source) const;

    DictationHistoryStore& m_store;
    LanguageManager& m_language;
    ClipboardWriter& m_clipboard;
    DictationHistoryPresenter& m_presenter;
    Clock& m_clock;
    WallClock m_now;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_statValues[3] = {};
    QLabel* m_statLabels[3] = {};
    QPushButton* m_clearAll = nullptr;
    DictationHistoryRowsModel* m_model = nullptr;
    DictationHistoryList* m_rowsList = nullptr;
    bool m_clearing = false;
};

} // namespace vell
