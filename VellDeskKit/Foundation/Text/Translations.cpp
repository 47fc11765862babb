#include "Foundation/Text/Translations.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <atomic>

namespace vell {

namespace {

// As QCoreApplication::translate does: "%n" becomes the plain number, "%Ln"
// the number in the locale's digits and group separators.
QString withCount(QString text, int n)
{
    if (n < 0)
        return text;
    qsizetype at = 0;
    while ((at = text.indexOf(QLatin1Char('%'), at)) >= 0 && at + 1 < text.size()) {
        qsizetype length = 0;
        QString number;
        if (text.at(at + 1) == QLatin1Char('n')) {
            length = 2;
            number = QString::number(n);
        } else if (text.at(at + 1) == QLatin1Char('L') && at + 2 < text.size() && text.at(at + 2) == QLatin1Char('n')) {
            length = 3;
            number = QLocale().toString(n);
        } else {
            ++at;
            continue;
        }
        text.replace(at, length, number);
        at += number.size();
    }
    return text;
}

} // namespace

QString Translations::In::translate(const char* context, const char* source, const char* disambiguation, int n) const
{
    if (m_language.isRussian()) {
        const QString translated = russian().translate(context, source, disambiguation, n);
        if (!translated.isEmpty())
            return withCount(translated, n);
    }
    return withCount(QString::fromUtf8(source), n);
}

namespace {
std::atomic<bool> russianLoaded { false };
std::atomic<bool> qtRussianLoaded { false };
} // namespace

QTranslator& Translations::russian()
{
    // Never destroyed: texts may still be read while the process ends. Loaded
    // before first use and never changed after, so reading it needs no lock.
    static QTranslator* const catalogue = [] {
        auto* translator = new QTranslator;
        if (!translator->load(QStringLiteral(":/velldesk/i18n/VellDesk_ru.qm")))
            qWarning("The Russian texts are missing from the resources; texts show in English");
        russianLoaded.store(true);
        return translator;
    }();
    return *catalogue;
}

bool Translations::isRussianLoaded()
{
    return russianLoaded.load();
}

QTranslator& Translations::qtRussian()
{
    // Qt's own texts: the standard buttons of a question, a text field's
    // context menu, the file dialog. Debian ships them apart from Qt
    // (qt6-translations-l10n), in the folder Qt was built to read them from;
    // "qt_ru" names the catalogues of every Qt module the application uses.
    static QTranslator* const catalogue = [] {
        auto* translator = new QTranslator;
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!translator->load(QStringLiteral("qt_ru"), folder))
            qWarning("Qt's own Russian texts are missing from %s (package qt6-translations-l10n); Qt's dialogs "
                     "and menus show in English",
                qUtf8Printable(folder));
        qtRussianLoaded.store(true);
        return translator;
    }();
    return *catalogue;
}

bool Translations::isQtRussianLoaded()
{
    return qtRussianLoaded.load();
}

} // namespace vell
