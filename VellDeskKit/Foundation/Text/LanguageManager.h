#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

class QTranslator;

namespace vell {

class Defaults;

// The interface-language choice of the application. The shared manager
// installs the chosen language's catalogues (Translations::catalogues()) in
// the application, so every tr() shows the chosen language:
//     label->setText(tr("Save"));
// Views re-read their texts on the QEvent::LanguageChange that installing or
// removing the catalogue sends (and format on the QEvent::LocaleChange that
// LanguageManagedRoot passes down).
//
// Stored: "vellUserLanguage" holds the explicit choice ("system", "en", "ru");
// "AppleLanguages" holds the language of the platform's own texts (Qt's
// translations, number and date formats) for the next launch: ["en"], ["ru"],
// or nothing to follow the system.
class LanguageManager final : public QObject {
    Q_OBJECT

public:
    using SupportedLanguage = vell::SupportedLanguage;

    static constexpr const char* kUserLanguageKey = "vellUserLanguage";
    static constexpr const char* kPlatformLanguagesKey = "AppleLanguages";

    // The process's manager, over Defaults::standard() and this build's
    // download region; created once on first use, on any thread.
    static LanguageManager& shared();

    // Reads the stored choice from `defaults`, else picks the first-launch
    // default from `downloadRegion` ("ru" in any letter case gives Russian).
    explicit LanguageManager(Defaults& defaults, const QString& downloadRegion, QObject* parent = nullptr);
    // Takes the catalogues it installed out of the application again.
    ~LanguageManager() override;

    // Lets this manager's choice decide what the application's tr() shows, as
    // the shared manager's does, from now on: for a program that makes its
    // own manager in place of the shared one (a test).
    void installInApplication();

    SupportedLanguage current() const { return m_current.load(std::memory_order_relaxed); }

    // Switches the choice and stores it (in `defaults`, or the ones this
    // manager was made with). Choosing the current language does nothing.
    void setLanguage(SupportedLanguage language, Defaults& defaults);
    void setLanguage(SupportedLanguage language);

    // The locale views format with: the system's for follow-system, else "en" or "ru".
    QLocale locale() const;
    bool isRussian() const { return current().isRussian(); }

    // The stored language of the platform's own texts, for the start-up code
    // that installs Qt's translations; empty when following the system.
    static QStringList platformLanguages(const Defaults& defaults);

Q_SIGNALS:
    void currentChanged(vell::SupportedLanguage language);

private:
    static void writePlatformLanguages(SupportedLanguage language, Defaults& defaults);
    // Installs the chosen language's catalogues in the application in place of
    // the ones it installed before; only the process's shared manager does.
    void installTranslator();

    Defaults& m_defaults;
    // Written on the main thread; the pick rule may read it from any thread.
    std::atomic<SupportedLanguage::Value> m_current { SupportedLanguage::followSystem };
    bool m_installsTranslator = false;
    // What installTranslator() put into the application (main thread only).
    std::vector<QTranslator*> m_installed;
};

} // namespace vell
