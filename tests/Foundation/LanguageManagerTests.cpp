/*
 * Checks how the interface language is chosen, stored and announced, and which texts follow from
 * it. LanguageManager starts from a stored choice or else the region's default, and keeps two
 * settings: vellUserLanguage for what the user picked and AppleLanguages for the platform.
 * Translations, OnboardingL10n and the model descriptions then turn that choice into Russian or
 * English text. Following the system depends on a process-wide source of preferred languages,
 * which PreferredLanguages swaps for the length of a scope.
 */
#include "Foundation/Defaults.h"
#include "Foundation/FoundationLog.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/OnboardingL10n.h"
#include "Foundation/Text/TranscriptionModelDescriptionCopy.h"
#include "Foundation/Text/Translations.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using vell::LanguageManager;
using vell::SupportedLanguage;

// Global because preferredForTest takes no arguments and has nowhere else to get its list from.
QStringList g_preferred;
QStringList preferredForTest()
{
    return g_preferred;
}

// Replaces the system's preferred languages for one test.
class PreferredLanguages {
public:
    // The list is filled before the source is installed, so the first query through the new source
    // already sees it. Keep one of these alive at a time, as they share g_preferred.
    explicit PreferredLanguages(QStringList languages)
    {
        g_preferred = std::move(languages);
        m_previous = SupportedLanguage::setPreferredLanguagesSource(preferredForTest);
    }
    // Puts the earlier source back, so a test that ends early through an ASSERT does not leave its
    // languages to the tests after it.
    ~PreferredLanguages() { SupportedLanguage::setPreferredLanguagesSource(m_previous); }

private:
    SupportedLanguage::PreferredLanguagesSource m_previous;
};

class LanguageTest : public ::testing::Test {
protected:
    // Creates the store on first use and hands out the same one afterwards, so a manager built
    // later in a test sees the settings written earlier. The file lies in the fixture's own
    // temporary directory, away from real user settings.
    vell::Defaults& defaults()
    {
        if (!m_defaults)
            m_defaults = std::make_unique<vell::Defaults>(
                m_dir.filePath(QStringLiteral("VellDesk.conf")), QStringList { QStringLiteral("velldesk") });
        return *m_defaults;
    }
    // An empty optional means that the key is absent, which the tests keep apart from a stored
    // empty list.
    std::optional<QStringList> platformLanguages() { return defaults().stringList(QStringLiteral("AppleLanguages")); }
    std::optional<QString> userLanguage() { return defaults().stringValue(QStringLiteral("vellUserLanguage")); }

    // Declared before m_defaults and therefore destroyed after it: the store is gone before its
    // directory is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<vell::Defaults> m_defaults;
};

TEST(SupportedLanguage, RawValuesNamesAndOrder)
{
    const auto cases = SupportedLanguage::allCases();
    // An ASSERT, because the lines below index the first three entries. The order matters to
    // anything that shows the cases as a list.
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(cases[0], SupportedLanguage::followSystem);
    EXPECT_EQ(cases[1], SupportedLanguage::english);
    EXPECT_EQ(cases[2], SupportedLanguage::russian);
    // Raw values are what gets written to the settings, so changing one would orphan the choices
    // users have already stored.
    EXPECT_EQ(SupportedLanguage(SupportedLanguage::followSystem).rawValue(), QStringLiteral("system"));
    EXPECT_EQ(SupportedLanguage(SupportedLanguage::russian).id(), QStringLiteral("ru"));
    EXPECT_EQ(SupportedLanguage(SupportedLanguage::followSystem).nativeName(), QStringLiteral("Follow system"));
    EXPECT_EQ(SupportedLanguage(SupportedLanguage::followSystem).displayName(), QStringLiteral("Follow system"));
    EXPECT_EQ(SupportedLanguage(SupportedLanguage::russian).displayName(), QStringLiteral("Русский"));
    EXPECT_EQ(SupportedLanguage(SupportedLanguage::english).nativeName(), QStringLiteral("English"));

    for (const char* raw : { "system", "en", "ru" })
        EXPECT_EQ(SupportedLanguage::fromRawValue(QString::fromLatin1(raw))->rawValue(), QString::fromLatin1(raw));
    // Matching is exact: other letter case, a leading space, an unsupported language and the empty
    // string give no value.
    for (const char* raw : { "EN", "Ru", "de", "", " en" })
        EXPECT_FALSE(SupportedLanguage::fromRawValue(QString::fromLatin1(raw))) << raw;
}

TEST(SupportedLanguage, PickRuleLooksOnlyAtTheFirstPreferredLanguage)
{
    struct Case {
        QStringList preferred;
        bool russian;
    };
    // Region and letter case do not matter, so "RU" and "ru-RU" both count as Russian. Russian in
    // second place does not help: uk-UA followed by ru-RU stays English, as does an empty list.
    const std::vector<Case> cases {
        { { QStringLiteral("ru-RU"), QStringLiteral("en-US") }, true },
        { { QStringLiteral("RU") }, true },
        { { QStringLiteral("ru") }, true },
        { { QStringLiteral("uk-UA"), QStringLiteral("ru-RU") }, false },
        { { QStringLiteral("en-US"), QStringLiteral("ru-RU") }, false },
        { { QStringLiteral("de-DE") }, false },
        { {}, false },
    };
    const SupportedLanguage follow = SupportedLanguage::followSystem;
    for (const Case& c : cases) {
        // isRussian is handed the list directly, while Translations takes only the choice and has
        // to reach the list through the installed source. The scope on the next line supplies it,
        // so both routes are checked with the same data.
        EXPECT_EQ(follow.isRussian(c.preferred), c.russian) << c.preferred.join(QLatin1Char(',')).toStdString();
        PreferredLanguages scope(c.preferred);
        EXPECT_EQ(vell::Translations::in(follow).translate("CompanionText", "just now"),
            c.russian ? QStringLiteral("только что") : QStringLiteral("just now"));
    }
    // Explicit choices ignore the system.
    PreferredLanguages russianSystem({ QStringLiteral("ru-RU") });
    EXPECT_EQ(vell::Translations::in(SupportedLanguage::english).translate("CompanionText", "just now"),
        QStringLiteral("just now"));
    // The reverse of the check above: explicit Russian stays Russian although the list passed in
    // says English.
    EXPECT_TRUE(SupportedLanguage(SupportedLanguage::russian).isRussian({ QStringLiteral("en") }));
}

TEST_F(LanguageTest, FirstLaunchTakesTheRegionDefaultAndWritesPlatformLanguagesOnly)
{
    struct Case {
        const char* region;
        SupportedLanguage expected;
        const char* platform;
    };
    // The region is matched without regard to case, and both "global" and an empty region lead to
    // English.
    for (const Case& c :
        { Case { "RU", SupportedLanguage::russian, "ru" }, Case { "ru", SupportedLanguage::russian, "ru" },
            Case { "global", SupportedLanguage::english, "en" }, Case { "", SupportedLanguage::english, "en" } }) {
        // A fresh directory for each case instead of the fixture's store: the manager writes to
        // its settings, so a shared store would be a first launch only once.
        QTemporaryDir dir;
        vell::Defaults store(dir.filePath(QStringLiteral("VellDesk.conf")), {});
        LanguageManager manager(store, QString::fromLatin1(c.region));
        EXPECT_EQ(manager.current(), c.expected) << c.region;
        EXPECT_EQ(store.stringList(QStringLiteral("AppleLanguages")), QStringList { QString::fromLatin1(c.platform) });
        // The region default is not recorded as the user's choice. Writing it here would make it
        // look picked by hand, and it would then win over the region at later launches.
        EXPECT_FALSE(store.hasStoredObject(QStringLiteral("vellUserLanguage")));
    }
}

TEST_F(LanguageTest, StoredChoiceWinsAndLeavesPlatformLanguagesAlone)
{
    // Settings must be in place before the manager is built, because the check below reads
    // current() straight after construction.
    defaults().setValue(QStringLiteral("vellUserLanguage"), QStringLiteral("system"));
    defaults().setValue(QStringLiteral("AppleLanguages"), QStringList { QStringLiteral("en") });
    LanguageManager manager(defaults(), QStringLiteral("ru"));
    EXPECT_EQ(manager.current(), SupportedLanguage::followSystem);
    // The region "ru" would have written "ru" here; the value staying "en" shows that a stored
    // choice keeps the constructor from touching this key.
    EXPECT_EQ(platformLanguages(), QStringList { QStringLiteral("en") });
}

TEST_F(LanguageTest, UnknownStoredChoiceFallsBackToTheRegionDefault)
{
    defaults().setValue(QStringLiteral("vellUserLanguage"), QStringLiteral("de"));
    LanguageManager manager(defaults(), QStringLiteral("ru"));
    EXPECT_EQ(manager.current(), SupportedLanguage::russian);
    EXPECT_EQ(platformLanguages(), QStringList { QStringLiteral("ru") });
    // The unknown value is ignored but not erased or overwritten, although the platform key above
    // was set as on a first launch.
    EXPECT_EQ(userLanguage(), QStringLiteral("de"));
}

TEST_F(LanguageTest, SwitchingStoresPublishesAndLogsOnce)
{
    // The region "global" makes the manager start in English, which the no-change check below
    // relies on.
    LanguageManager manager(defaults(), QStringLiteral("global"));
    QSignalSpy changes(&manager, &LanguageManager::currentChanged);
    vell::test::LogCapture logs;

    // Already English: nothing at all happens.
    defaults().remove(QStringLiteral("AppleLanguages"));
    manager.setLanguage(SupportedLanguage::english);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(logs.entries().empty());
    EXPECT_FALSE(userLanguage());
    EXPECT_FALSE(platformLanguages());

    manager.setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(manager.current(), SupportedLanguage::russian);
    // Guards the at(0) below, which needs a recorded signal. The signal carries the new language
    // as its first argument.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<SupportedLanguage>(), SupportedLanguage::russian);
    EXPECT_EQ(userLanguage(), QStringLiteral("ru"));
    EXPECT_EQ(platformLanguages(), QStringList { QStringLiteral("ru") });
    EXPECT_EQ(
        vell::Translations::in(manager.current()).translate("CompanionText", "just now"), QStringLiteral("только что"));
    EXPECT_EQ(manager.locale().language(), QLocale::Russian);

    // Following the system is stored as a choice of its own, "system", but the platform key is
    // removed rather than filled, so that no fixed language overrides the system's.
    manager.setLanguage(SupportedLanguage::followSystem);
    EXPECT_EQ(userLanguage(), QStringLiteral("system"));
    EXPECT_FALSE(platformLanguages());
    EXPECT_EQ(manager.locale(), QLocale::system());
    // The static reader turns the missing key into an empty list, while the fixture's helper above
    // reports it as no value.
    EXPECT_EQ(LanguageManager::platformLanguages(defaults()), QStringList {});

    const auto lines = logs.entries(vell::loggers::languageManager());
    // Two lines for three calls: the first call asked for the language already in use and must not
    // log.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, QStringLiteral("Language switched to ru"));
    EXPECT_EQ(lines[1].message, QStringLiteral("Language switched to system"));

    // A new manager over the same settings starts where the user left off.
    LanguageManager relaunched(defaults(), QStringLiteral("ru"));
    EXPECT_EQ(relaunched.current(), SupportedLanguage::followSystem);
}

TEST(OnboardingL10n, FollowsThePickRule)
{
    using Language = vell::OnboardingL10n::Language;
    // The explicit choices are checked before a scope is installed, since they do not depend on
    // the preferred languages.
    EXPECT_EQ(vell::OnboardingL10n::language(SupportedLanguage::russian), Language::russian);
    EXPECT_EQ(vell::OnboardingL10n::language(SupportedLanguage::english), Language::english);
    PreferredLanguages scope({ QStringLiteral("ru-RU") });
    EXPECT_EQ(vell::OnboardingL10n::language(SupportedLanguage::followSystem), Language::russian);
}

TEST(TranscriptionModelDescriptionCopy, RussianTextsComeFromTheTableByContextProviderAndModel)
{
    using Context = vell::TranscriptionModelOptionContext;
    using Copy = vell::TranscriptionModelDescriptionCopy;
    // Shown for a Russian interface when the table has no entry for the model, in place of the
    // service's English text.
    const QString fallback = QStringLiteral("Описание модели пока не локализовано.");
    // The provider, model and description form the option; the context says where the model is
    // offered, and code is the interface language.
    struct Case {
        QString provider;
        QString model;
        QString description;
        Context context;
        QString code;
        QString expected;
    };
    const QString nova = QStringLiteral("Fast streaming");
    // Provider and language code are matched loosely, so "CEREBRAS" and "RU_RU" find their
    // entries, while the model must match exactly. The same nova-3 has different texts for
    // dictation and live recording and none for files, where the fallback appears. The fallback
    // also replaces a service description that is already in Russian.
    const std::vector<Case> cases {
        { QStringLiteral("Deepgram"), QStringLiteral("nova-3"), nova, Context::dictationLiveSTT, QStringLiteral("ru"),
            QStringLiteral("По умолчанию для диктовки. Deepgram Nova-3 для быстрого потокового распознавания речи.") },
        { QStringLiteral("deepgram"), QStringLiteral("nova-3"), nova, Context::recordingLiveSTT,
            QStringLiteral("RU_RU"),
            QStringLiteral(
                "По умолчанию для живой записи. Deepgram Nova-3 для быстрого потокового распознавания речи.") },
        { QStringLiteral("elevenlabs"), QStringLiteral("scribe_v2"), nova, Context::fileSTT, QStringLiteral("ru-RU"),
            QStringLiteral(
                "По умолчанию для полной расшифровки записи. ElevenLabs Scribe v2 с разделением по говорящим.") },
        { QStringLiteral("CEREBRAS"), QStringLiteral("gpt-oss-120b"), nova, Context::dictationPostFilter,
            QStringLiteral("ru"),
            QStringLiteral("По умолчанию для очистки продиктованного текста. Cerebras GPT-OSS 120B.") },
        // The model's case matters; so do the context and stray spaces.
        { QStringLiteral("deepgram"), QStringLiteral("Nova-3"), nova, Context::dictationLiveSTT, QStringLiteral("ru"),
            fallback },
        { QStringLiteral("deepgram"), QStringLiteral("nova-3"), nova, Context::fileSTT, QStringLiteral("ru"),
            fallback },
        { QStringLiteral("deepgram"), QStringLiteral("nova-3 "), nova, Context::dictationLiveSTT, QStringLiteral("ru"),
            fallback },
        { QStringLiteral("deepgram"), QStringLiteral("nova-3"), QStringLiteral("Уже по-русски"), Context::fileSTT,
            QStringLiteral("ru"), fallback },
        // Any other language gets the service's own text, even an empty one.
        { QStringLiteral("deepgram"), QStringLiteral("nova-3"), nova, Context::dictationLiveSTT,
            QStringLiteral("en-US"), nova },
        { QStringLiteral("deepgram"), QStringLiteral("nova-3"), QString(), Context::dictationLiveSTT,
            QStringLiteral("en"), QString() },
        { QStringLiteral("x"), QStringLiteral("y"), nova, Context::fileSTT, QStringLiteral("uk"), nova },
    };
    for (const Case& c : cases) {
        const Copy::Option option { c.provider, c.model, c.description };
        EXPECT_EQ(Copy::description(option, c.context, c.code), c.expected)
            << c.provider.toStdString() << "/" << c.model.toStdString() << " " << c.code.toStdString();
    }

    // A wire record with std::string fields goes straight in.
    struct WireOption {
        std::string provider, model, label, description;
    };
    // Has an extra label and std::string members instead of QString, so the call must work from
    // the member names rather than from Copy::Option.
    const WireOption wire { "deepgram", "nova-3", "Nova 3", "Streaming" };
    // These two calls pass the chosen language instead of a code, which covers the other way to
    // call description().
    EXPECT_EQ(
        Copy::description(wire, Context::dictationLiveSTT, SupportedLanguage::english), QStringLiteral("Streaming"));
    EXPECT_TRUE(Copy::description(wire, Context::dictationLiveSTT, SupportedLanguage::russian)
                    .startsWith(u"По умолчанию для диктовки"));
}

TEST(TranscriptionModelDescriptionCopy, FollowSystemUsesTheFirstPreferredLanguageElseTheLocale)
{
    using Copy = vell::TranscriptionModelDescriptionCopy;
    {
        PreferredLanguages scope({ QStringLiteral("ru-RU"), QStringLiteral("en") });
        // The first entry comes back unchanged with its region, not shortened to "ru". The
        // descriptions accept that form, as the "ru-RU" row above shows.
        EXPECT_EQ(Copy::languageCode(SupportedLanguage::followSystem), QStringLiteral("ru-RU"));
    }
    {
        PreferredLanguages scope({});
        // With an empty list there is no first language to take, so the system locale's name is
        // used, which Qt writes with an underscore when it has a territory.
        EXPECT_EQ(Copy::languageCode(SupportedLanguage::followSystem), QLocale::system().name());
    }
    EXPECT_EQ(Copy::languageCode(SupportedLanguage::english), QStringLiteral("en"));
    EXPECT_EQ(Copy::languageCode(SupportedLanguage::russian), QStringLiteral("ru"));
}

TEST(TranscriptionModelOptionContext, RawValuesRoundTripCaseSensitively)
{
    using Context = vell::TranscriptionModelOptionContext;
    for (Context context :
        { Context::dictationLiveSTT, Context::recordingLiveSTT, Context::fileSTT, Context::dictationPostFilter })
        EXPECT_EQ(vell::transcriptionModelOptionContextFromRawValue(vell::rawValue(context)), context);
    EXPECT_EQ(vell::rawValue(Context::fileSTT), QStringLiteral("fileSTT"));
    // Differs from the accepted "fileSTT" in letter case alone and must still be refused.
    EXPECT_FALSE(vell::transcriptionModelOptionContextFromRawValue(u"filestt"));
    EXPECT_FALSE(vell::transcriptionModelOptionContextFromRawValue(u""));
}

} // namespace
