#include "Dictation/TranslationLanguageStore.h"

#include "Settings/AppSettings.h"

namespace vell {

QString TranslationLanguageCatalog::Entry::displayName() const
{
    if (englishName == nativeName)
        return englishName;
    return englishName + QStringLiteral(" (") + nativeName + QStringLiteral(")");
}

QString TranslationLanguageCatalog::Entry::displayName(SupportedLanguage language) const
{
    if (language != SupportedLanguage::russian)
        return displayName();
    if (russianName == nativeName)
        return russianName;
    return russianName + QStringLiteral(" (") + nativeName + QStringLiteral(")");
}

const std::vector<TranslationLanguageCatalog::Entry>& TranslationLanguageCatalog::all()
{
    static const std::vector<Entry> entries {
        { QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English"), QStringLiteral("Английский") },
        { QStringLiteral("ru"), QStringLiteral("Russian"), QStringLiteral("Русский"), QStringLiteral("Русский") },
        { QStringLiteral("sq"), QStringLiteral("Albanian"), QStringLiteral("Shqip"), QStringLiteral("Албанский") },
        { QStringLiteral("es"), QStringLiteral("Spanish"), QStringLiteral("Español"), QStringLiteral("Испанский") },
        { QStringLiteral("de"), QStringLiteral("German"), QStringLiteral("Deutsch"), QStringLiteral("Немецкий") },
        { QStringLiteral("fr"), QStringLiteral("French"), QStringLiteral("Français"), QStringLiteral("Французский") },
        { QStringLiteral("it"), QStringLiteral("Italian"), QStringLiteral("Italiano"), QStringLiteral("Итальянский") },
        { QStringLiteral("pt"), QStringLiteral("Portuguese"), QStringLiteral("Português"),
            QStringLiteral("Португальский") },
        { QStringLiteral("ja"), QStringLiteral("Japanese"), QStringLiteral("日本語"), QStringLiteral("Японский") },
        { QStringLiteral("ko"), QStringLiteral("Korean"), QStringLiteral("한국어"), QStringLiteral("Корейский") },
        { QStringLiteral("zh"), QStringLiteral("Chinese"), QStringLiteral("中文"), QStringLiteral("Китайский") },
        { QStringLiteral("hi"), QStringLiteral("Hindi"), QStringLiteral("हिन्दी"), QStringLiteral("Хинди") },
        { QStringLiteral("ar"), QStringLiteral("Arabic"), QStringLiteral("العربية"), QStringLiteral("Арабский") },
        { QStringLiteral("uk"), QStringLiteral("Ukrainian"), QStringLiteral("Українська"),
            QStringLiteral("Украинский") },
        { QStringLiteral("pl"), QStringLiteral("Polish"), QStringLiteral("Polski"), QStringLiteral("Польский") },
        { QStringLiteral("nl"), QStringLiteral("Dutch"), QStringLiteral("Nederlands"),
            QStringLiteral("Нидерландский") },
        { QStringLiteral("tr"), QStringLiteral("Turkish"), QStringLiteral("Türkçe"), QStringLiteral("Турецкий") },
    };
    return entries;
}

std::optional<TranslationLanguageCatalog::Entry> TranslationLanguageCatalog::entry(const QString& code)
{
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
    const auto known = TranslationLanguageCatalog::entry(appSettings.dictationTranslationTargetLanguage());
    if (known)
        m_selected = known->code;
    else
        m_selected = interfaceLanguage == SupportedLanguage::russian ? QStringLiteral("ru") : QStringLiteral("en");
    appSettings.setDictationTranslationTargetLanguage(m_selected);
}

void TranslationLanguageStore::selectLanguage(const QString& code, AppSettings& appSettings)
{
    const auto known = TranslationLanguageCatalog::entry(code);
    if (!known)
        return;
    m_selected = known->code;
    appSettings.setDictationTranslationTargetLanguage(m_selected);
    Q_EMIT selectedLanguageCodeChanged();
}

} // namespace vell
