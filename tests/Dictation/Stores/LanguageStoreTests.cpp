/*
 * Checks how the dictation language choice is read at start-up, changed by taps and written back,
 * and how the language catalog looks up codes. The store tests share a fixture that keeps settings
 * in a temporary folder: a test seeds or inspects the raw keys, while the store works on the same
 * settings through AppSettings. Two keys must stay in step: a JSON array holding at most one code,
 * and a plain string that reads "multi" when nothing is selected. The catalog test needs no
 * settings.
 */
#include "Core/AppSettings.h"
#include "Dictation/Engine/DictationLog.h"
#include "Dictation/Stores/DictationLanguageCatalog.h"
#include "Dictation/Stores/DictationLanguageStore.h"
#include "Foundation/Defaults.h"
#include "support/LogCapture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vell::test {
namespace {

using Codes = DictationLanguageStore::Codes;

class LanguageStoreTest : public ::testing::Test {
protected:
    // Declaration order matters: defaults takes its path from dir, and appSettings is built on
    // defaults, so each must exist before the next and outlive it.
    QTemporaryDir dir;
    Defaults defaults { dir.filePath(QStringLiteral("settings.ini")), { QStringLiteral("velldesk") } };
    AppSettings appSettings { defaults };

    // Reads the raw setting without going through the store, so a test sees what was written and
    // not what the store remembers.
    QVariant stored(AppSettings::Key key) const { return defaults.value(AppSettings::storedName(key)); }
};

TEST_F(LanguageStoreTest, StartUpNormalisesAndMigratesThenWritesBothKeys)
{
    struct Case {
        const char* name;
        // An empty optional leaves the key absent, which differs from storing an empty string or
        // an empty array.
        std::optional<QVariant> languages;
        std::optional<QString> legacy;
        Codes expected;
    };
    // A readable array wins over the legacy string, even when it comes to nothing: ["auto"] with
    // legacy "de" gives no language. Only an unreadable array falls back to the legacy code.
    // Trimming and lowercasing come before duplicates merge, so [" EN ","en"] counts as one
    // language and is kept, while "en" and "ru" are two and clear the choice. A code the catalog
    // lacks, such as "xx", survives.
    const std::vector<Case> cases {
        { "legacy ru", std::nullopt, QStringLiteral("ru"), { "ru" } },
        { "nothing stored", std::nullopt, std::nullopt, {} },
        { "legacy empty", std::nullopt, QStringLiteral(""), {} },
        { "legacy multi", std::nullopt, QStringLiteral("multi"), {} },
        { "legacy MULTI", std::nullopt, QStringLiteral("MULTI"), {} },
        { "legacy blank auto", std::nullopt, QStringLiteral("  auto  "), {} },
        { "legacy code outside the catalog", std::nullopt, QStringLiteral(" XX "), { "xx" } },
        { "EN twice", QVariant(QByteArray(R"([" EN ","en"])")), QStringLiteral("de"), { "en" } },
        { "two languages", QVariant(QByteArray(R"(["en","ru"])")), QStringLiteral("de"), {} },
        { "only auto", QVariant(QByteArray(R"(["auto"])")), QStringLiteral("de"), {} },
        { "only an empty string", QVariant(QByteArray(R"([""])")), QStringLiteral("de"), {} },
        { "not an array of strings", QVariant(QByteArray(R"([1])")), QStringLiteral("de"), { "de" } },
        { "not JSON", QVariant(QByteArray("[")), QStringLiteral("fr"), { "fr" } },
        { "text, not data", QVariant(QStringLiteral(R"(["en"])")), QStringLiteral("fr"), { "fr" } },
    };
    for (const Case& c : cases) {
        // All cases share one settings file, and the previous store wrote both keys, so leftovers
        // would otherwise decide the next case.
        for (AppSettings::Key key : { AppSettings::Key::dictationLanguages, AppSettings::Key::transcriptionLanguage })
            defaults.remove(AppSettings::storedName(key));
        if (c.languages)
            defaults.setValue(AppSettings::storedName(AppSettings::Key::dictationLanguages), *c.languages);
        if (c.legacy)
            defaults.setValue(AppSettings::storedName(AppSettings::Key::transcriptionLanguage), *c.legacy);

        // Construction alone migrates and writes back, so the keys must be seeded before this
        // line.
        const DictationLanguageStore store(appSettings);
        EXPECT_EQ(store.selectedLanguages(), c.expected) << c.name;
        // No row expects more than one code, so the first is enough: { "ru" } becomes ["ru"], and
        // an empty set becomes [].
        const QByteArray expectedBytes
            = c.expected.empty() ? QByteArray("[]") : QByteArray("[\"") + c.expected.begin()->toUtf8() + "\"]";
        EXPECT_EQ(stored(AppSettings::Key::dictationLanguages).toByteArray(), expectedBytes) << c.name;
        EXPECT_EQ(stored(AppSettings::Key::transcriptionLanguage).toString(),
            c.expected.empty() ? QStringLiteral("multi") : *c.expected.begin())
            << c.name;
        EXPECT_EQ(store.providerLanguage(), c.expected.empty() ? QStringLiteral("multi") : *c.expected.begin());
    }
}

TEST_F(LanguageStoreTest, TappingSelectsThenDeselectsAndIgnoresWhatNormalisesAway)
{
    DictationLanguageStore store(appSettings);
    // Capturing starts once the store exists, so the two entries expected below come from the taps
    // alone.
    LogCapture logs;
    int published = 0;
    QObject::connect(&store, &DictationLanguageStore::selectedLanguagesChanged, [&] { ++published; });

    store.selectLanguage(QStringLiteral("de"), appSettings);
    EXPECT_EQ(store.selectedLanguages(), Codes { "de" });
    EXPECT_EQ(store.singleSelectedLanguage(), QStringLiteral("de"));
    EXPECT_EQ(stored(AppSettings::Key::transcriptionLanguage).toString(), QStringLiteral("de"));
    // Tapping the selected language again clears it, and the provider then gets "multi".
    store.selectLanguage(QStringLiteral("de"), appSettings);
    EXPECT_TRUE(store.selectedLanguages().empty());
    EXPECT_EQ(store.providerLanguage(), QStringLiteral("multi"));

    // These normalise to no code, so they neither publish nor log: both counts stay at the two
    // from "de" on and off.
    for (const QString& ignored : { QStringLiteral("   "), QStringLiteral("MULTI"), QStringLiteral("Auto") })
        store.selectLanguage(ignored, appSettings);
    EXPECT_EQ(published, 2);
    const auto lines = logs.entries(dictationlog::language());
    // Must stop the test on failure, since the entries are indexed next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, QStringLiteral("Dictation languages updated: de"));
    EXPECT_EQ(lines[1].message, QStringLiteral("Dictation languages updated: "));

    store.selectLanguage(QStringLiteral("fr"), appSettings);
    store.selectLanguage(QStringLiteral(" RU"), appSettings);
    EXPECT_EQ(store.selectedLanguages(), Codes { "ru" }) << "a tap replaces the earlier language";

    // Two different codes are no single language, so the set is stored as empty instead of one
    // being picked.
    store.setSelectedLanguages({ QStringLiteral("fr"), QStringLiteral("de") }, appSettings);
    EXPECT_TRUE(store.selectedLanguages().empty());
    EXPECT_EQ(stored(AppSettings::Key::transcriptionLanguage).toString(), QStringLiteral("multi"));
    EXPECT_EQ(stored(AppSettings::Key::dictationLanguages).toByteArray(), QByteArray("[]"));
    store.setSelectedLanguages({}, appSettings);
    // Two for "de", one each for "fr" and " RU", one for the pair and one for clearing a set
    // already empty.
    EXPECT_EQ(published, 6) << "publishing also when nothing changed";
}

// Lookup does no trimming or case folding, so callers must normalise a code first: "EN" and " en"
// find nothing although "en" is listed.
TEST(DictationLanguageCatalog, ListsFifteenLanguagesAndLooksUpExactCodesOnly)
{
    const auto& all = DictationLanguageCatalog::all();
    ASSERT_EQ(all.size(), 15u);
    EXPECT_EQ(all.front().code, QStringLiteral("en"));
    EXPECT_EQ(all[7].nativeName, QStringLiteral("日本語"));
    EXPECT_EQ(all.back().code, QStringLiteral("tr"));
    const auto ukrainian = DictationLanguageCatalog::entry(QStringLiteral("uk"));
    ASSERT_TRUE(ukrainian);
    EXPECT_EQ(ukrainian->nativeName, QStringLiteral("Українська"));
    EXPECT_FALSE(DictationLanguageCatalog::entry(QStringLiteral("EN")));
    EXPECT_FALSE(DictationLanguageCatalog::entry(QStringLiteral(" en")));
}

} // namespace
} // namespace vell::test
