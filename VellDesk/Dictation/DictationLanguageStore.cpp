/*
 * Keeps the one language dictation is set to, where no chosen language means "multi". Codes from
 * Defaults or from a caller go through the same normalising, and only a set with exactly one
 * usable code survives it. The choice is held in memory and written under two keys, a JSON array
 * and a plain string, so readers of the older key stay in step.
 */
#include "Dictation/DictationLanguageStore.h"

#include "Dictation/DictationFiles.h"
#include "Dictation/DictationLog.h"
#include "Foundation/Defaults.h"

#include <QStringList>
#include <string>
#include <vector>

namespace vell {

namespace {
const QString kMulti = QStringLiteral("multi");
} // namespace

DictationLanguageStore::DictationLanguageStore(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_selected(loadLanguages(defaults))
{
    // Saving straight after loading moves a choice found only under the legacy key to the array
    // key, and rewrites unnormalised codes in their normal form.
    saveLanguages(m_selected, defaults);
}

std::optional<QString> DictationLanguageStore::normalizedCode(const std::optional<QString>& code)
{
    if (!code)
        return std::nullopt;
    const QString normal = code->trimmed().toLower();
    // These spellings all mean no particular language, so they become an absent code and never
    // enter the set.
    if (normal.isEmpty() || normal == kMulti || normal == QStringLiteral("auto"))
        return std::nullopt;
    return normal;
}

DictationLanguageStore::Codes DictationLanguageStore::normalizedCodes(const Codes& codes)
{
    Codes normal;
    for (const QString& code : codes) {
        if (auto one = normalizedCode(code))
            normal.insert(*one);
    }
    // One language or none: { "EN", "en " } collapses to { "en" } and is kept, while { "en", "de"
    // } has two codes and becomes empty, which means "multi".
    if (normal.size() != 1)
        return {};
    return normal;
}

DictationLanguageStore::Codes DictationLanguageStore::loadLanguages(const Defaults& defaults)
{
    const QVariant stored = defaults.value(QString::fromLatin1(kLanguagesKey));
    // A readable array wins even when it normalises to an empty set; the legacy key is read only
    // if the array is absent or can't be decoded.
    if (stored.typeId() == QMetaType::QByteArray) {
        try {
            const auto list = json::decode<std::vector<std::string>>(stored.toByteArray());
            Codes codes;
            for (const std::string& code : list)
                codes.insert(QString::fromStdString(code));
            return normalizedCodes(codes);
        } catch (const std::exception&) {
            // Not an array of strings: the legacy key decides.
        }
    }
    const std::optional<QString> legacy = defaults.stringValue(QString::fromLatin1(kLegacyKey));
    if (!legacy || legacy->isEmpty() || *legacy == kMulti)
        return {};
    return normalizedCodes({ *legacy });
}

void DictationLanguageStore::saveLanguages(const Codes& codes, Defaults& defaults)
{
    std::vector<std::string> sorted;
    for (const QString& code : codes)
        sorted.push_back(code.toStdString());
    try {
        defaults.setValue(QString::fromLatin1(kLanguagesKey), dictationfiles::encodeFile(sorted));
    } catch (const std::exception&) {
        // Left as it was.
    }
    // The legacy key holds a single string, so an empty set is written as "multi" rather than as
    // an empty value.
    defaults.setValue(QString::fromLatin1(kLegacyKey), codes.size() == 1 ? *codes.begin() : kMulti);
}

void DictationLanguageStore::setSelectedLanguages(const Codes& codes, Defaults& defaults)
{
    m_selected = normalizedCodes(codes);
    // The signal goes out before the save, so a directly connected slot must read the new choice
    // from this store and not from Defaults.
    Q_EMIT selectedLanguagesChanged();
    saveLanguages(m_selected, defaults);
    QStringList joined(m_selected.begin(), m_selected.end());
    qCInfo(dictationlog::language, "Dictation languages updated: %s", qUtf8Printable(joined.join(QLatin1Char(','))));
}

void DictationLanguageStore::selectLanguage(const QString& code, Defaults& defaults)
{
    const std::optional<QString> normal = normalizedCode(code);
    if (!normal)
        return;
    // Choosing the selected language again clears it: with { "en" } selected, "EN" normalises to
    // "en", matches, and the choice goes back to "multi".
    if (m_selected == Codes { *normal })
        setSelectedLanguages({}, defaults);
    else
        setSelectedLanguages({ *normal }, defaults);
}

QString DictationLanguageStore::singleSelectedLanguage() const
{
    return m_selected.size() == 1 ? *m_selected.begin() : QString();
}

QString DictationLanguageStore::providerLanguage() const
{
    return normalizedCode(singleSelectedLanguage()).value_or(kMulti);
}

QString DictationLanguageStore::legacyProviderLanguage(const Defaults& defaults)
{
    return normalizedCode(defaults.stringValue(QString::fromLatin1(kLegacyKey))).value_or(kMulti);
}

} // namespace vell
