#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

class QTranslator;

namespace vell {

// The application's texts through Qt's translation system: the English text is
// the source, translations/VellDesk_ru.ts holds the Russian, built into the
// resources. A text in the interface language is looked up with tr() (or the
// functions Q_DECLARE_TR_FUNCTIONS declares), which read the catalogue the
// language manager installs; plural texts carry "%n" and pass the count:
//     LibraryTr::tr("%n recordings", nullptr, count)
// Translations::in() is for a text wanted in another language than the
// interface's (a panel that goes by a locale of its own). lupdate reads every
// tr() and translate(context, source) call, and QT_TRANSLATE_NOOP in tables.
// A text shown in English in every language is written with untranslated()
// below.
class Translations final {
public:
    Translations() = delete;

    // The texts of one language, whatever the current choice is.
    class In final {
    public:
        explicit In(SupportedLanguage language)
            : m_language(language)
        {
        }
        // `source` in this language ("%n" replaced by `n` when n >= 0); the
        // source itself where its catalogues have no translation. Safe from any thread.
        QString translate(
            const char* context, const char* source, const char* disambiguation = nullptr, int n = -1) const;

    private:
        SupportedLanguage m_language;
    };

    static In in(SupportedLanguage language) { return In(language); }

    // One file of an interface language's texts: the application's own, built
    // into the resources, or Qt's (its standard dialogs and menus), installed
    // with Qt's translations.
    struct Catalogue {
        enum class Origin { resources, qt };
        // The language whose texts it holds (never follow-system).
        SupportedLanguage::Value language;
        Origin origin;
        // A resource path, or a file name in Qt's translations folder.
        const char* file;
        // What ships it, for the report of a missing file.
        const char* shippedBy;
    };
    // Every language's catalogues, each language's in the order they are
    // installed: the one installed last is asked first. English, the source
    // language, has none.
    static std::span<const Catalogue> catalogues();

    // The loaded catalogues of the language `language`'s texts are shown in
    // (follow-system resolved now), in the order of catalogues(); each file
    // loaded once, on first use, and kept for the process's life. Safe from
    // any thread.
    static const std::vector<QTranslator*>& translators(SupportedLanguage language);

    // One sentence for each file of catalogues() that is not where it is
    // looked for (Qt's in `qtFolder`): a fault of the installation, which the
    // start reports. The languages offered stay the same without it.
    static QStringList missingCatalogues();
    static QStringList missingCatalogues(const QString& qtFolder);
};

// A text shown in English whatever the interface language, on purpose: the
// error descriptions, the sentences a backup stores, a few status lines the
// product keeps English. lupdate reads no call of it, so the catalogue asks
// no Russian for it.
inline QString untranslated(const char* english)
{
    return QString::fromUtf8(english);
}

} // namespace vell
