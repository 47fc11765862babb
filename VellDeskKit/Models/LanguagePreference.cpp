/*
 * Decides whether a language code means Russian from its first two letters. The one-argument
 * overload looks up the system's languages only for "system"; the two-argument one holds the
 * rules.
 */
#include "Models/LanguagePreference.h"

#include "Foundation/Json/JsonCodec.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cctype>

namespace vell {

namespace {

// Ignores case and whatever follows the second letter, so "ru", "RU" and "ru_RU" all match.
bool startsWithRu(std::string_view code)
{
    if (code.size() < 2)
        return false;
    // std::tolower is undefined for negative values other than EOF, hence the cast.
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return lower(code[0]) == 'r' && lower(code[1]) == 'u';
}

} // namespace

bool prefersRussian(std::optional<std::string_view> languageCode, const std::vector<std::string>& systemLanguages)
{
    if (!languageCode || languageCode->empty())
        return false;
    // Only the first entry counts: {"en-US", "ru-RU"} gives false, as does an empty list.
    if (*languageCode == "system")
        return !systemLanguages.empty() && startsWithRu(systemLanguages.front());
    return startsWithRu(*languageCode);
}

bool prefersRussian(std::optional<std::string_view> languageCode)
{
    if (languageCode && *languageCode == "system")
        return prefersRussian(languageCode, systemPreferredLanguages());
    return prefersRussian(languageCode, {});
}

std::vector<std::string> systemPreferredLanguages()
{
    std::vector<std::string> languages;
    const QStringList ui = QLocale::system().uiLanguages();
    languages.reserve(static_cast<std::size_t>(ui.size()));
    for (const QString& language : ui)
        languages.push_back(language.toStdString());
    return languages;
}

} // namespace vell
