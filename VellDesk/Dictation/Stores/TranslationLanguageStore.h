#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace vell {

class AppSettings;

// The languages a translation dictation can target, in the picker's order.
class TranslationLanguageCatalog final {
public:
    struct Entry {
        QString code;
        QString englishName;
        QString nativeName;

        const QString& id() const { return code; }
        // The English name, and the native name after it where the two
        // differ, the same in every interface language: "Spanish (Español)",
        // "Russian (Русский)", "English".
        QString displayName() const;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static const std::vector<Entry>& all();
    // Trimmed and lower-cased, then matched exactly.
    static std::optional<Entry> entry(const QString& code);
};

// The translation target, stored under "dictationTranslationTargetLanguage".
// Main thread.
class TranslationLanguageStore final : public QObject {
    Q_OBJECT
public:
    // A stored catalog code is kept (in the catalog's form), else "ru" for an
    // explicitly Russian interface and "en" otherwise; written back either way.
    TranslationLanguageStore(AppSettings& appSettings, SupportedLanguage interfaceLanguage, QObject* parent = nullptr);

    const QString& selectedLanguageCode() const { return m_selected; }
    // A code outside the catalog changes nothing.
    void selectLanguage(const QString& code, AppSettings& appSettings);

Q_SIGNALS:
    void selectedLanguageCodeChanged();

private:
    QString m_selected;
};

} // namespace vell
