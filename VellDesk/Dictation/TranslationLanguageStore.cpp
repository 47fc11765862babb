/*
 * Offers the catalog of translation targets with names that follow the interface language, and
 * holds the selected one. The table keeps English source names, and displayName translates them
 * each time it is called. Codes from the settings or a caller are normalised by entry(), which
 * both the constructor and selectLanguage use, so the selection and the stored setting hold a
 * catalog code. The settings object is passed in for each of these and not kept.
 */
#include "Dictation/TranslationLanguageStore.h"

#include "Core/AppSettings.h"

#include <QCoreApplication>

namespace vell {

namespace {

// Supplies a tr() bound to the context "TranslationLanguageCatalog". The QT_TRANSLATE_NOOP marks
// in the table name the same context; if the two differed, the lookups would miss and the names
// would stay English.
struct TranslationLanguageCatalogTr {
    Q_DECLARE_TR_FUNCTIONS(TranslationLanguageCatalog)
};

} // namespace

QString TranslationLanguageCatalog::Entry::displayName() const
{
    // A named variable, so the bytes outlive the pointer that is passed to tr().
    const QByteArray source = englishName.toUtf8();
    // With no translation loaded, tr() returns the English source itself, so "Spanish" gives
    // "Spanish (Español)".
    const QString name = TranslationLanguageCatalogTr::tr(source.constData());
    // Compares the translated name, so the language shown alone depends on the interface:
    // "English" when untranslated, or "Русский" where that is the translation of "Russian".
    if (name == nativeName)
        return name;
    return name + QStringLiteral(" (") + nativeName + QStringLiteral(")");
}

namespace {
// QT_TRANSLATE_NOOP only marks the literal for the translation tools and yields it unchanged.
// Latin-1 is enough because the names passed in are plain ASCII; a name beyond Latin-1 would come
// out garbled here and miss its translation.
QString catalogEnglishName(const char* english)
{
    return QString::fromLatin1(english);
}
} // namespace

// Built once, on the first call, and kept until the program ends. Holding source names instead of
// translated ones means a translator installed later still takes effect. A new row needs its name
// inside QT_TRANSLATE_NOOP, or the tools will not collect it.
const std::vector<TranslationLanguageCatalog::Entry>& TranslationLanguageCatalog::all()
{
    // The English names are also the sources of the names a Russian interface
    // shows; the native names are each language's own, the same in every
    // interface language (so Russian is written in Russian here).
    static const std::vector<Entry> entries {
        { QStringLiteral("en"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "English")),
            QStringLiteral("English") },
        { QStringLiteral("ru"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "Russian")),
            QStringLiteral("Русский") },
        { QStringLiteral("sq"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "Albanian")),
            QStringLiteral("Shqip") },
        { QStringLiteral("es"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "Spanish")),
            QStringLiteral("Español") },
        { QStringLiteral("de"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "German")),
            QStringLiteral("Deutsch") },
        { QStringLiteral("fr"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "French")),
            QStringLiteral("Français") },
        { QStringLiteral("it"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "Italian")),
            QStringLiteral("Italiano") },
        { QStringLiteral("pt"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "Portuguese")),
            QStringLiteral("Português") },
        { QStringLiteral("ja"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "Japanese")),
            QStringLiteral("日本語") },
        { QStringLiteral("ko"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "Korean")),
            QStringLiteral("한국어") },
        { QStringLiteral("zh"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "Chinese")),
            QStringLiteral("中文") },
        { QStringLiteral("hi"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "Hindi")),
            QStringLiteral("हिन्दी") },
        { QStringLiteral("ar"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "Arabic")),
            QStringLiteral("العربية") },
        { QStringLiteral("uk"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "Ukrainian")),
            QStringLiteral("Українська") },
        { QStringLiteral("pl"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "Polish")),
            QStringLiteral("Polski") },
        { QStringLiteral("nl"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "Dutch")),
            QStringLiteral("Nederlands") },
        { QStringLiteral("tr"), catalogEnglishName(QT_TRANSLATE_NOOP("TranslationLanguageCatalog", "Turkish")),
            QStringLiteral("Türkçe") },
    };
    return entries;
}

std::optional<TranslationLanguageCatalog::Entry> TranslationLanguageCatalog::entry(const QString& code)
{
    // Stray spaces and capitals are forgiven, so " De" finds "de"; an empty or regional code such
    // as "zh-CN" finds nothing.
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
    // The lookup, not the raw setting, decides: an unset or unknown value leads to the fallback
    // chosen from the interface language.
    const auto known = TranslationLanguageCatalog::entry(appSettings.dictationTranslationTargetLanguage());
    if (known)
        m_selected = known->code;
    else
        m_selected = interfaceLanguage == SupportedLanguage::russian ? QStringLiteral("ru") : QStringLiteral("en");
    // Written even when the setting was already good, so from here on it equals m_selected.
    appSettings.setDictationTranslationTargetLanguage(m_selected);
}

void TranslationLanguageStore::selectLanguage(const QString& code, AppSettings& appSettings)
{
    const auto known = TranslationLanguageCatalog::entry(code);
    // An unknown code leaves the selection and the setting as they were, and nothing is signalled.
    if (!known)
        return;
    m_selected = known->code;
    appSettings.setDictationTranslationTargetLanguage(m_selected);
    // Comes last, so listeners that read the selection or the setting find the new code. There is
    // no test for an unchanged choice, so picking the same language signals too.
    Q_EMIT selectedLanguageCodeChanged();
}

} // namespace vell
