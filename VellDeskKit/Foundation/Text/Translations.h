#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QString>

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
        // source itself where the catalogue has no translation. Safe from any thread.
        QString translate(
            const char* context, const char* source, const char* disambiguation = nullptr, int n = -1) const;

    private:
        SupportedLanguage m_language;
    };

    static In in(SupportedLanguage language) { return In(language); }

    // The Russian catalogue, loaded once from the resources; empty when the
    // resources hold none.
    static QTranslator& russian();
    // Whether russian() has loaded the catalogue yet.
    static bool isRussianLoaded();
    // Qt's own Russian catalogue (its standard dialogs and menus), loaded once
    // from Qt's translations folder; empty when it is not installed.
    static QTranslator& qtRussian();
    static bool isQtRussianLoaded();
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
