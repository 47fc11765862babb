#include "Foundation/Text/Translations.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <array>
#include <mutex>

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
    const auto& loaded = translators(m_language);
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
        const QString translated = (*it)->translate(context, source, disambiguation, n);
        if (!translated.isEmpty())
            return withCount(translated, n);
    }
    return withCount(QString::fromUtf8(source), n);
}

namespace {

// Qt's own texts: the standard buttons of a question, a text field's context
// menu, the file dialog. Debian ships them apart from Qt, in the folder Qt
// was built to read them from; "qt_ru" names the catalogues of every Qt
// module the application uses. Ours goes in last, so it is asked first: it
// holds the few texts both could answer.
constexpr Translations::Catalogue kCatalogues[] = {
    { SupportedLanguage::russian, Translations::Catalogue::Origin::qt, "qt_ru", "package qt6-translations-l10n" },
    { SupportedLanguage::russian, Translations::Catalogue::Origin::resources, ":/velldesk/i18n/VellDesk_ru.qm",
        "VellDesk's own resources" },
};

// Texts Qt's widgets ask for under a context the catalogue of Qt 6.4 does
// not hold: the file dialog's type column names a folder, a drive or an
// unknown entry through the icon provider's context, where Qt's catalogue
// only has them under the dialog's. Ours answers them; the update of our
// catalogue reads them from here.
struct QtText {
    const char* source;
    const char* disambiguation;
};
[[maybe_unused]] constexpr QtText kQtTextsOursAnswers[] = {
    //: The file dialog's type column, for a folder.
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Folder", "All other platforms"),
    //: The file dialog's type column, for a drive.
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Drive", ""),
    //: The file dialog's type column, for an entry of no known kind.
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Unknown", ""),
};

QString pathOf(const Translations::Catalogue& catalogue, const QString& qtFolder)
{
    if (catalogue.origin == Translations::Catalogue::Origin::resources)
        return QString::fromUtf8(catalogue.file);
    return qtFolder + QLatin1Char('/') + QString::fromUtf8(catalogue.file) + QStringLiteral(".qm");
}

QString qtTranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

} // namespace

std::span<const Translations::Catalogue> Translations::catalogues()
{
    return kCatalogues;
}

const std::vector<QTranslator*>& Translations::translators(SupportedLanguage language)
{
    const SupportedLanguage::Value shown
        = language.isRussian() ? SupportedLanguage::russian : SupportedLanguage::english;
    // Never destroyed: texts may still be read while the process ends. Each
    // language's list is filled once, before its first reader, and never
    // changed after, so reading it needs no lock.
    struct Loaded {
        std::once_flag once;
        std::vector<QTranslator*> translators;
    };
    static auto* const loaded = new std::array<Loaded, SupportedLanguage::allCases().size()>;
    Loaded& entry = (*loaded)[shown];
    std::call_once(entry.once, [&entry, shown] {
        const QString qtFolder = qtTranslationsFolder();
        for (const Catalogue& catalogue : kCatalogues) {
            if (catalogue.language != shown)
                continue;
            auto* translator = new QTranslator;
            const QString path = pathOf(catalogue, qtFolder);
            if (!translator->load(path))
                qWarning("The texts of %s could not be read; they show in English", qUtf8Printable(path));
            entry.translators.push_back(translator);
        }
    });
    return entry.translators;
}

QStringList Translations::missingCatalogues()
{
    return missingCatalogues(qtTranslationsFolder());
}

QStringList Translations::missingCatalogues(const QString& qtFolder)
{
    QStringList missing;
    for (const Catalogue& catalogue : kCatalogues) {
        const QString path = pathOf(catalogue, qtFolder);
        if (!QFileInfo(path).isFile())
            missing.append(
                QStringLiteral("The \"%1\" texts are incomplete: %2 is missing (%3), so they show in English")
                    .arg(SupportedLanguage(catalogue.language).rawValue(), path,
                        QString::fromUtf8(catalogue.shippedBy)));
    }
    return missing;
}

} // namespace vell
