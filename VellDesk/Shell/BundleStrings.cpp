/*
 * Looks up interface texts by key in a JSON resource and picks the English or Russian one for a
 * language.
 */
#include "Shell/BundleStrings.h"

#include "Foundation/Text/LanguageManager.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vell {

namespace {
const QJsonObject& table()
{
    // Parsed once, on first use; a missing or malformed file leaves an empty table, so every key
    // comes back as itself.
    static const QJsonObject loaded = [] {
        QFile file(QStringLiteral(":/velldesk/strings.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return loaded;
}
} // namespace

QString BundleStrings::text(const QString& key, SupportedLanguage language)
{
    const QJsonObject entry = table().value(key).toObject();
    const QString en = entry.value(QStringLiteral("en")).toString();
    const QString ru = entry.value(QStringLiteral("ru")).toString();
    if (en.isEmpty() && ru.isEmpty())
        return key;
    const QString chosen = language.text(en, ru);
    // An entry with no text in the chosen language falls back to English.
    return chosen.isEmpty() ? en : chosen;
}

QString BundleStrings::text(const QString& key)
{
    return text(key, LanguageManager::shared().current());
}

} // namespace vell
