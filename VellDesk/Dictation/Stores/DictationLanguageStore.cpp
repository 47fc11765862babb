/*
 * Keeps one language choice in memory and in two settings keys. Codes pass through normalizedCodes
 * before they reach m_selected, whether loaded at construction or set later, so it holds zero or
 * one code. A tap goes from selectLanguage to setSelectedLanguages, which changes the member,
 * emits the signal and then saves. The provider functions turn the choice, or the legacy key
 * alone, into a code, with "multi" as the fallback.
 */
#include "Dictation/Stores/DictationLanguageStore.h"

#include "Core/AppSettings.h"
#include "Dictation/Engine/DictationLog.h"
#include "Dictation/Stores/DictationFiles.h"

#include <QStringList>
#include <string>
#include <vector>

namespace vell {

namespace {
const QString kMulti = QStringLiteral("multi");
} // namespace

DictationLanguageStore::DictationLanguageStore(AppSettings& appSettings, QObject* parent)
    : QObject(parent)
    , m_selected(loadLanguages(appSettings))
{
    // m_selected is already normalised here, so a choice found in the legacy key alone now reaches
    // the array key too.
    saveLanguages(m_selected, appSettings);
}

std::optional<QString> DictationLanguageStore::normalizedCode(const std::optional<QString>& code)
{
    if (!code)
        return std::nullopt;
    const QString normal = code->trimmed().toLower();
    if (normal.isEmpty() || normal == kMulti || normal == QStringLiteral("auto"))
        return std::nullopt;
    return normal;
}

DictationLanguageStore::Codes DictationLanguageStore::normalizedCodes(const Codes& codes)
{
    // The set merges codes that become equal, so the size is checked after normalising: {" EN",
    // "en"} gives {"en"}, {"en", "auto"} gives {"en"}, and {"en", "de"} gives the empty set.
    Codes normal;
    for (const QString& code : codes) {
        if (auto one = normalizedCode(code))
            normal.insert(*one);
    }
    if (normal.size() != 1)
        return {};
    return normal;
}

DictationLanguageStore::Codes DictationLanguageStore::loadLanguages(const AppSettings& appSettings)
{
    const QByteArray stored = appSettings.dictation().languages();
    // A readable array wins even when it is empty: "[]" means automatic, and the legacy key is not
    // consulted.
    if (!stored.isEmpty()) {
        try {
            const auto list = json::decode<std::vector<std::string>>(stored);
            Codes codes;
            for (const std::string& code : list)
                codes.insert(QString::fromStdString(code));
            return normalizedCodes(codes);
        } catch (const std::exception&) {
            // Not an array of strings: the legacy key decides.
        }
    }
    const QString legacy = appSettings.dictation().transcriptionLanguage();
    if (legacy.isEmpty() || legacy == kMulti)
        return {};
    return normalizedCodes({ legacy });
}

void DictationLanguageStore::saveLanguages(const Codes& codes, AppSettings& appSettings)
{
    // A std::set iterates in order, so the array comes out sorted without a sort.
    std::vector<std::string> sorted;
    for (const QString& code : codes)
        sorted.push_back(code.toStdString());
    try {
        appSettings.dictation().setLanguages(dictationfiles::encodeFile(sorted));
    } catch (const std::exception&) {
        // Left as it was.
    }
    appSettings.dictation().setTranscriptionLanguage(codes.size() == 1 ? *codes.begin() : kMulti);
}

void DictationLanguageStore::setSelectedLanguages(const Codes& codes, AppSettings& appSettings)
{
    // The member changes before the signal, so a directly connected slot sees the new choice in
    // this object, while the settings keys are written after it returns.
    m_selected = normalizedCodes(codes);
    Q_EMIT selectedLanguagesChanged();
    saveLanguages(m_selected, appSettings);
    QStringList joined(m_selected.begin(), m_selected.end());
    qCInfo(dictationlog::language, "Dictation languages updated: %s", qUtf8Printable(joined.join(QLatin1Char(','))));
}

void DictationLanguageStore::selectLanguage(const QString& code, AppSettings& appSettings)
{
    const std::optional<QString> normal = normalizedCode(code);
    if (!normal)
        return;
    // With "en" selected, a tap on "en" clears the choice and a tap on "de" replaces it.
    if (m_selected == Codes { *normal })
        setSelectedLanguages({}, appSettings);
    else
        setSelectedLanguages({ *normal }, appSettings);
}

QString DictationLanguageStore::singleSelectedLanguage() const
{
    return m_selected.size() == 1 ? *m_selected.begin() : QString();
}

QString DictationLanguageStore::providerLanguage() const
{
    // An empty selection gives an empty string, which normalizedCode turns into none and so into
    // "multi".
    return normalizedCode(singleSelectedLanguage()).value_or(kMulti);
}

QString DictationLanguageStore::legacyProviderLanguage(const AppSettings& appSettings)
{
    return normalizedCode(appSettings.dictation().transcriptionLanguage()).value_or(kMulti);
}

} // namespace vell

#include "moc_DictationLanguageStore.cpp"
