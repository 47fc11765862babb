#pragma once

#include "Dictation/DictationHistoryEntry.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vell {

class ClipboardWriter;
class Clock;
class ContentUnavailableViewCompat;
class DictationHistoryPresenter;
class DictationHistoryStore;
class LanguageManager;

// The dictation history page: every dictation grouped by day, newest first,
// the three figures of the whole history, a search, copy and delete on each
// row and "Clear All" in the header. Rows are built in batches as the list
// scrolls. Widgets are named for tests ("history-...").
class DictationHistoryView final : public QWidget {
    Q_OBJECT
public:
    using WallClock = std::function<QDateTime()>;
    static constexpr int kRowBatch = 100;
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

private:
    void retranslate();
    void rebuild();
    void appendRows();
    QWidget* makeRow(const DictationHistoryEntry& entry);
    void copy(QPushButton* button, const QString& text);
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
    QLineEdit* m_searchField = nullptr;
    ContentUnavailableViewCompat* m_emptyState = nullptr;
    QLabel* m_unreadableNotice = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    // The groups of the last rebuild and how many of their rows exist.
    std::vector<DayGroup> m_groups;
    std::size_t m_groupIndex = 0;
    std::size_t m_entryIndex = 0;
    bool m_clearing = false;
};

} // namespace vell
