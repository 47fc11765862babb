/*
 * Offers a fixed catalog of languages and holds the chosen translation target. Text from the
 * settings or from a caller passes through entry(), so the selection is a code of the catalog, as
 * are the two fallbacks. The constructor settles the first selection and writes it back;
 * selectLanguage later changes the member and the setting and then signals. The settings object is
 * handed to each of these and not kept.
 */
#include "Dictation/Stores/TranslationLanguageStore.h"

#include "Core/AppSettings.h"

namespace vell {

// The same in every interface language: the English name, and the
// language's own name beside it where the two differ.
QString TranslationLanguageCatalog::Entry::displayName() const
{
    // English is the one entry below whose two names are equal, so it alone is shown without
    // brackets.
    if (englishName == nativeName)
        return englishName;
    return englishName + QStringLiteral(" (") + nativeName + QStringLiteral(")");
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The order of the rows is the order callers see.
const std::vector<TranslationLanguageCatalog::Entry>& TranslationLanguageCatalog::all()
{
    // The native names are each language's own (so Russian is written in
    // Russian here).
    static const std::vector<Entry> entries {
        { QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English") },
        { QStringLiteral("ru"), QStringLiteral("Russian"), QStringLiteral("Русский") },
        { QStringLiteral("sq"), QStringLiteral("Albanian"), QStringLiteral("Shqip") },
        { QStringLiteral("es"), QStringLiteral("Spanish"), QStringLiteral("Español") },
        { QStringLiteral("de"), QStringLiteral("German"), QStringLiteral("Deutsch") },
        { QStringLiteral("fr"), QStringLiteral("French"), QStringLiteral("Français") },
        { QStringLiteral("it"), QStringLiteral("Italian"), QStringLiteral("Italiano") },
        { QStringLiteral("pt"), QStringLiteral("Portuguese"), QStringLiteral("Português") },
        { QStringLiteral("ja"), QStringLiteral("Japanese"), QStringLiteral("日本語") },
        { QStringLiteral("ko"), QStringLiteral("Korean"), QStringLiteral("한국어") },
        { QStringLiteral("zh"), QStringLiteral("Chinese"), QStringLiteral("中文") },
        { QStringLiteral("hi"), QStringLiteral("Hindi"), QStringLiteral("हिन्दी") },
        { QStringLiteral("ar"), QStringLiteral("Arabic"), QStringLiteral("العربية") },
        { QStringLiteral("uk"), QStringLiteral("Ukrainian"), QStringLiteral("Українська") },
        { QStringLiteral("pl"), QStringLiteral("Polish"), QStringLiteral("Polski") },
        { QStringLiteral("nl"), QStringLiteral("Dutch"), QStringLiteral("Nederlands") },
        { QStringLiteral("tr"), QStringLiteral("Turkish"), QStringLiteral("Türkçe") },
    };
    return entries;
}

std::optional<TranslationLanguageCatalog::Entry> TranslationLanguageCatalog::entry(const QString& code)
{
    // " RU " becomes "ru" and matches, while "pt-BR" becomes "pt-br" and matches nothing, since
    // regional codes are not cut down to their language.
    const QString wanted = code.trimmed().toLower();
    for (const auto& candidate : all())
        if (candidate.code == wanted)
            return candidate;
    return std::nullopt;
}

TranslationLanguageStore::TranslationLanguageStore(
    AppSettings& appSettings, SupportedLanguage interfaceLanguage, QObject* parent)
    : QObject(parent)
{
    const auto known = TranslationLanguageCatalog::entry(appSettings.dictation().translationTargetLanguage());
    if (known)
        m_selected = known->code;
    else
        m_selected = interfaceLanguage == SupportedLanguage::russian ? QStringLiteral("ru") : QStringLiteral("en");
    // Replaces a missing or unknown setting with the fallback, and a differently spelled one such
    // as "DE" with "de". No signal is sent here.
    appSettings.dictation().setTranslationTargetLanguage(m_selected);
}

void TranslationLanguageStore::selectLanguage(const QString& code, AppSettings& appSettings)
{
    const auto known = TranslationLanguageCatalog::entry(code);
    if (!known)
        return;
    // Takes the catalog's spelling, not the caller's, so comparisons with catalog codes hold.
    m_selected = known->code;
    appSettings.dictation().setTranslationTargetLanguage(m_selected);
    // Sent after both the member and the setting are updated, so a listener reads the new code
    // from either. Choosing the current language again also signals.
    Q_EMIT selectedLanguageCodeChanged();
}

} // namespace vell

#include "moc_TranslationLanguageStore.cpp"
