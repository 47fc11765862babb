#include "Foundation/Text/LanguageManager.h"

#include "BuildInfo.h"
#include "Foundation/Defaults.h"
#include "Foundation/FoundationLog.h"
#include "Foundation/Text/Translations.h"

#include <QCoreApplication>
#include <QThread>
#include <QTranslator>

namespace vell {

LanguageManager& LanguageManager::shared()
{
    // Deliberately never destroyed: views may still read it while the process ends.
    static LanguageManager* instance = [] {
        auto* manager = new LanguageManager(Defaults::standard(), QString::fromUtf8(build::kDownloadRegion));
        if (auto* app = QCoreApplication::instance(); app && manager->thread() != app->thread())
            manager->moveToThread(app->thread());
        // The process's own choice decides what Qt's tr() shows.
        manager->m_installsTranslator = true;
        manager->installTranslator();
        return manager;
    }();
    return *instance;
}

LanguageManager::LanguageManager(Defaults& defaults, const QString& downloadRegion, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    const auto stored = defaults.stringValue(QString::fromLatin1(kUserLanguageKey));
    if (stored) {
        if (auto choice = SupportedLanguage::fromRawValue(*stored)) {
            // An explicit choice: the stored platform languages stay as they are.
            m_current = choice->value();
            return;
        }
    }
    // No choice yet: the region decides, again at every launch until the user picks.
    const SupportedLanguage initial
        = downloadRegion.toLower() == QLatin1String("ru") ? SupportedLanguage::russian : SupportedLanguage::english;
    m_current = initial.value();
    writePlatformLanguages(initial, defaults);
}

LanguageManager::~LanguageManager()
{
    if (QCoreApplication::instance()) {
        for (QTranslator* translator : m_installed)
            QCoreApplication::removeTranslator(translator);
    }
}

void LanguageManager::installInApplication()
{
    m_installsTranslator = true;
    installTranslator();
}

void LanguageManager::setLanguage(SupportedLanguage language, Defaults& defaults)
{
    if (language.rawValue() == current().rawValue())
        return;
    m_current = language.value();
    installTranslator();
    Q_EMIT currentChanged(language);
    defaults.setValue(QString::fromLatin1(kUserLanguageKey), language.rawValue());
    writePlatformLanguages(language, defaults);
    qCInfo(loggers::languageManager, "Language switched to %s", qUtf8Printable(language.rawValue()));
}

void LanguageManager::setLanguage(SupportedLanguage language)
{
    setLanguage(language, m_defaults);
}

QLocale LanguageManager::locale() const
{
    switch (current()) {
    case SupportedLanguage::english:
        return QLocale(QStringLiteral("en"));
    case SupportedLanguage::russian:
        return QLocale(QStringLiteral("ru"));
    case SupportedLanguage::followSystem:
        break;
    }
    return QLocale::system();
}

void LanguageManager::installTranslator()
{
    auto* app = QCoreApplication::instance();
    if (!m_installsTranslator || !app)
        return;
    if (QThread::currentThread() != app->thread()) {
        // Qt announces the change to the application's objects on their own thread.
        QMetaObject::invokeMethod(
            app, [this] { installTranslator(); }, Qt::QueuedConnection);
        return;
    }
    // The chosen language's catalogues in place of the ones installed before;
    // an English start loads none.
    for (QTranslator* translator : m_installed)
        QCoreApplication::removeTranslator(translator);
    // Qt's own readers of the locale follow the chosen language too: the
    // file types a file dialog names come from the MIME database in it.
    QLocale::setDefault(locale());
    m_installed = Translations::translators(current());
    for (QTranslator* translator : m_installed)
        QCoreApplication::installTranslator(translator);
    // Qt posts the QEvent::LanguageChange to each window: deliver them now,
    // so every text shows the new language before the change is announced.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

QStringList LanguageManager::platformLanguages(const Defaults& defaults)
{
    return defaults.stringList(QString::fromLatin1(kPlatformLanguagesKey)).value_or(QStringList());
}

void LanguageManager::writePlatformLanguages(SupportedLanguage language, Defaults& defaults)
{
    const QString key = QString::fromLatin1(kPlatformLanguagesKey);
    switch (language) {
    case SupportedLanguage::english:
        defaults.setValue(key, QStringList { QStringLiteral("en") });
        break;
    case SupportedLanguage::russian:
        defaults.setValue(key, QStringList { QStringLiteral("ru") });
        break;
    case SupportedLanguage::followSystem:
        defaults.remove(key);
        break;
    }
}

} // namespace vell
