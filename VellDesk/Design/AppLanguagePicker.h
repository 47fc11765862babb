#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;

namespace vell {

class LanguageManager;

// The menu through which the user picks the interface language. Shows the
// language in effect (following the system shows the system's language) and
// hands a choice to LanguageManager.
class AppLanguagePicker final : public QWidget {
    Q_OBJECT
public:
    AppLanguagePicker(
        LanguageManager& manager, QList<SupportedLanguage> selectableLanguages, QWidget* parent = nullptr);

    // The entry shown for the current choice.
    static SupportedLanguage shownLanguage(SupportedLanguage current, const QLocale& systemLocale);
    QComboBox* comboBox() const { return m_combo; }
    QLabel* label() const { return m_label; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // The label and the entries in the interface language.
    void retranslate();
    // The entry of the manager's choice, which may change without a change of
    // texts (following an English system after English).
    void showChoice();

    LanguageManager& m_manager;
    QList<SupportedLanguage> m_languages;
    QLabel* m_label = nullptr;
    QComboBox* m_combo = nullptr;
};

} // namespace vell
