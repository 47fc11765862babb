/*
 * Gives each language choice its identifier and its labels, and decides whether texts appear in
 * Russian. An explicit choice answers by itself, while follow-system goes through
 * preferredLanguages(), which asks a replaceable function or else the system. That function
 * pointer is the one piece of shared state here; it is atomic, and a replacement counts from the
 * next call on.
 */
#include "Foundation/Text/SupportedLanguage.h"

#include <QCoreApplication>
#include <QLocale>
#include <atomic>

namespace vell {

namespace {

struct LanguageTr {
    Q_DECLARE_TR_FUNCTIONS(language)
};

// Null stands for the system's own list.
std::atomic<SupportedLanguage::PreferredLanguagesSource> g_preferredSource { nullptr };

} // namespace

QString SupportedLanguage::rawValue() const
{
    switch (m_value) {
    case followSystem:
        return QStringLiteral("system");
    case english:
        return QStringLiteral("en");
    case russian:
        return QStringLiteral("ru");
    }
    return QStringLiteral("system");
}

std::optional<SupportedLanguage> SupportedLanguage::fromRawValue(QStringView raw)
{
    // Searching through rawValue() keeps both directions in step; a case missing from allCases()
    // would never be found.
    for (Value candidate : allCases()) {
        if (SupportedLanguage(candidate).rawValue() == raw)
            return SupportedLanguage(candidate);
    }
    return std::nullopt;
}

QString SupportedLanguage::nativeName() const
{
    // Each language named in itself, in every interface language: not translated.
    switch (m_value) {
    case followSystem:
        return QStringLiteral("Follow system");
    case english:
        return QStringLiteral("English");
    case russian:
        return QStringLiteral("Русский");
    }
    return {};
}

QString SupportedLanguage::displayName() const
{
    if (m_value == followSystem) {
        // The one text of the language rule that goes through the translation
        // tables; its source text is the default.
        //: Language picker option
        return LanguageTr::tr("Follow system", "language.followSystem");
    }
    return nativeName();
}

bool SupportedLanguage::isRussian() const
{
    if (m_value != followSystem)
        return m_value == russian;
    return isRussian(preferredLanguages());
}

bool SupportedLanguage::isRussian(const QStringList& preferredLanguages) const
{
    switch (m_value) {
    case english:
        return false;
    case russian:
        return true;
    case followSystem:
        // The emptiness test comes first because first() needs an element. "ru", "ru-RU" and "RU"
        // all pass the prefix test; { "en-US", "ru-RU" } gives false.
        return !preferredLanguages.isEmpty() && preferredLanguages.first().toLower().startsWith(QLatin1String("ru"));
    }
    return false;
}

QStringList SupportedLanguage::preferredLanguages()
{
    // Loaded once into a local, so a replacement on another thread can't make the pointer null
    // between the test and the call.
    if (const auto source = g_preferredSource.load(std::memory_order_acquire))
        return source();
    return QLocale::system().uiLanguages();
}

SupportedLanguage::PreferredLanguagesSource SupportedLanguage::setPreferredLanguagesSource(
    PreferredLanguagesSource source)
{
    return g_preferredSource.exchange(source, std::memory_order_acq_rel);
}

} // namespace vell
