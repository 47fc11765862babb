/*
 * Answers which languages dictation offers from one fixed table, and finds a single entry in it by
 * a linear search over the same array, so the list and the lookup cannot disagree.
 */
#include "Dictation/Stores/DictationLanguageCatalog.h"

namespace vell {

const std::array<DictationLanguageCatalog::Entry, 15>& DictationLanguageCatalog::all()
{
    // Each language's native name is its own, the same in every interface
    // language: data, not a translation.
    static const std::array<Entry, 15> entries { {
        { QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English") },
        { QStringLiteral("ru"), QStringLiteral("Russian"), QStringLiteral("Русский") },
        { QStringLiteral("es"), QStringLiteral("Spanish"), QStringLiteral("Español") },
        { QStringLiteral("de"), QStringLiteral("German"), QStringLiteral("Deutsch") },
        { QStringLiteral("fr"), QStringLiteral("French"), QStringLiteral("Français") },
        { QStringLiteral("it"), QStringLiteral("Italian"), QStringLiteral("Italiano") },
        { QStringLiteral("pt"), QStringLiteral("Portuguese"), QStringLiteral("Português") },
        { QStringLiteral("ja"), QStringLiteral("Japanese"), QStringLiteral("日本語") },
        { QStringLiteral("ko"), QStringLiteral("Korean"), QStringLiteral("한국어") },
        { QStringLiteral("hi"), QStringLiteral("Hindi"), QStringLiteral("हिन्दी") },
        { QStringLiteral("ar"), QStringLiteral("Arabic"), QStringLiteral("العربية") },
        { QStringLiteral("uk"), QStringLiteral("Ukrainian"), QStringLiteral("Українська") },
        { QStringLiteral("pl"), QStringLiteral("Polish"), QStringLiteral("Polski") },
        { QStringLiteral("nl"), QStringLiteral("Dutch"), QStringLiteral("Nederlands") },
        { QStringLiteral("tr"), QStringLiteral("Turkish"), QStringLiteral("Türkçe") },
    } };
    // Built on the first call, which C++ guards against concurrent callers. The reference stays
    // good until the program's static objects are destroyed, so callers need not copy the array.
    // The size 15 is part of the type, so a longer list must change it here and in the header.
    return entries;
}

std::optional<DictationLanguageCatalog::Entry> DictationLanguageCatalog::entry(const QString& code)
{
    // Compares the code as given: "de" finds German, while "DE" runs off the end and yields none,
    // as does "multi". The result is a copy, independent of the table.
    for (const Entry& candidate : all()) {
        if (candidate.code == code)
            return candidate;
    }
    return std::nullopt;
}

} // namespace vell
