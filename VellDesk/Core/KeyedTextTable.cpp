#include "Core/KeyedTextTable.h"

#include "Foundation/Text/LanguageManager.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vell {

namespace {
const QJsonObject& table()
{
    // One table per area, so areas add their texts without touching each
    // other's files; a key defined twice is a build mistake and the first
    // file in name order keeps it.
    static const QJsonObject loaded = [] {
        QJsonObject merged;
        const QDir folder(QStringLiteral(":/velldesk/strings"));
        for (const QString& name : folder.entryList({ QStringLiteral("*.json") }, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject part = QJsonDocument::fromJson(file.readAll()).object();
            for (auto it = part.begin(); it != part.end(); ++it) {
                if (merged.contains(it.key())) {
                    qWarning("Text key %s is defined twice; %s is ignored", qPrintable(it.key()), qPrintable(name));
                    continue;
                }
                merged.insert(it.key(), it.value());
            }
        }
        return merged;
    }();
    return loaded;
}
} // namespace

QString KeyedTextTable::text(const QString& key, SupportedLanguage language)
{
    const QJsonObject entry = table().value(key).toObject();
    const QString en = entry.value(QStringLiteral("en")).toString();
    const QString ru = entry.value(QStringLiteral("ru")).toString();
    if (en.isEmpty() && ru.isEmpty())
        return key;
    const QString chosen = language.text(en, ru);
    return chosen.isEmpty() ? en : chosen;
}

QString KeyedTextTable::text(const QString& key)
{
    return text(key, LanguageManager::shared().current());
}

} // namespace vell
