#pragma once

#include "Design/DesignSystem.h"
#include "Dictation/Stores/DictationLanguageCatalog.h"
#include "Foundation/Text/SupportedLanguage.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <set>

class QLabel;
class QPushButton;

namespace vell {

class AppSettings;
class DictationLanguageStore;
class LanguageManager;

// The dictation-language picker of the settings window and the onboarding:
// one row for automatic detection, one per catalog language (the first
// `maxVisibleLanguages`, all when none), and a line that sums up the choice.
// A click changes the shared store at once and then emits selectionChanged; the
// view redraws whenever the store or the interface language changes.
// Rows are named "language-picker-auto" and "language-picker-row-<code>";
// each carries the Boolean property "selected".
class LanguagePickerView final : public QWidget {
    Q_OBJECT
public:
    LanguagePickerView(LanguageManager& language, DictationLanguageStore& store, AppSettings& appSettings,
        std::optional<int> maxVisibleLanguages = std::nullopt, QWidget* parent = nullptr);

    // The row title: the Russian name for an explicitly Russian interface
    // (the native name for a code without one), else the English name.
    static QString primaryName(const DictationLanguageCatalog::Entry& entry, SupportedLanguage language);
    // The native name, or nothing when it reads the same as the title.
    static std::optional<QString> secondaryName(
        const DictationLanguageCatalog::Entry& entry, SupportedLanguage language);
    // The summary line for a selection.
    static QString summary(const std::set<QString>& selection, SupportedLanguage language);

Q_SIGNALS:
    // The user changed the selection (the store holds it already).
    void selectionChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        QPushButton* button;
        QLabel* mark;
        QLabel* title;
        QLabel* detail;
        QString code; // empty for the automatic row
    };
    Row makeRow(const QString& name, const QString& code, design::TextStyle markStyle, QWidget* parent);
    void refresh();

    LanguageManager& m_language;
    DictationLanguageStore& m_store;
    AppSettings& m_appSettings;
    std::vector<Row> m_rows;
    QLabel* m_summary = nullptr;
};

} // namespace vell
