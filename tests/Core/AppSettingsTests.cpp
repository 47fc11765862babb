/*
 * Pins down how AppSettings maps typed settings onto the values stored by Defaults. The fixture
 * puts a Defaults over a settings file in a temporary folder and an AppSettings on top; tests
 * write through one layer, read through the other, and reopen both to imitate a new launch. Two
 * hand-written tables, one of stored names and defaults and one of writes, must have as many rows
 * as AppSettings::table(), and a key's number serves as index into that table. Other tests cover
 * values of the wrong type, launch arguments, and the signals around reset and refresh.
 */
#include "Core/AppSettings.h"
#include "Foundation/Defaults.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace vell;

namespace {

using Key = AppSettings::Key;

// Holds both layers for each test. settings is built on *defaults and declared after it, so it is
// also destroyed first.
class AppSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Launch arguments for the next open(). A test that wants an override appends it here and
    // calls open() again, which builds a new Defaults with the longer list.
    QStringList arguments { QStringLiteral("velldesk") };
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppSettings> settings;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with null
        // pointers.
        ASSERT_TRUE(dir.isValid());
        open();
    }

    // Opens the settings file afresh, as the next launch does.
    void open()
    {
        // The upper layer goes first, because it was built on the lower one. Both are gone before
        // the new Defaults is made; assigning alone would create the second one on the same file
        // while the first still existed.
        settings.reset();
        defaults.reset();
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.ini")), arguments);
        settings = std::make_unique<AppSettings>(*defaults);
    }

    // One spy on each key's signal, in the order of the table.
    std::vector<std::unique_ptr<QSignalSpy>> spyOnEveryKey() const
    {
        // The position of a spy is the position of its entry in the table, so a key's number finds
        // its spy. That relies on the table order checked in the first test below. QSignalSpy can
        // be neither copied nor moved, hence the pointers.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const AppSettings::Entry& entry : AppSettings::table())
            spies.push_back(std::make_unique<QSignalSpy>(settings.get(), entry.changed));
        return spies;
    }
};

// One row per key: what it is called in the file and what it reads as when absent.
struct Expected {
    Key key;
    const char* name;
    QVariant value;
};

// The names and defaults existing settings files and the service's behaviour rely on.
const std::vector<Expected>& storedNamesAndDefaults()
{
    // The stored name is not derived from the key: keepInTaskBarWhenClosed lives under
    // "showDockIconWhenMainWindowClosed". Changing a name here to match its key would make values
    // in existing files read as defaults. The per-user key is listed with the user already
    // appended, as ".u1".
    static const std::vector<Expected> expected {
        { Key::accentChoice, "vellAccentChoice", QStringLiteral("amber") },
        { Key::appearanceMode, "vellAppearanceMode", QStringLiteral("system") },
        { Key::desktopComputerUseEnabled, "desktopComputerUseEnabled", false },
        { Key::keepInTaskBarWhenClosed, "showDockIconWhenMainWindowClosed", false },
        { Key::receiveBetaUpdates, "receiveBetaUpdates", false },
        { Key::dictationHotkey, "dictationHotkey", QStringLiteral("right_command") },
        { Key::dictationHandsFreeHotkey, "dictationHandsFreeHotkey", QString() },
        { Key::dictationCleanupLevel, "dictationCleanupLevel", QStringLiteral("light") },
        { Key::dictationAICleanup, "dictationAICleanup", true },
        { Key::dictationContextAwareFormatting, "dictationContextAwareFormatting", true },
        { Key::dictationEnabled, "dictationEnabled", true },
        { Key::dictationLanguages, "dictationLanguages", QByteArray() },
        { Key::transcriptionLanguage, "transcriptionLanguage", QStringLiteral("multi") },
        { Key::dictationTranslationTargetLanguage, "dictationTranslationTargetLanguage", QString() },
        { Key::pendingMagicLinkRequestedAt, "pendingMagicLinkRequestedAt", qlonglong(0) },
        { Key::onboardingV5PreAuthCompleted, "nativeOnboardingV5PreAuthCompleted", false },
        { Key::onboardingV5PreAuthCurrentPage, "nativeOnboardingV5PreAuthCurrentPage", qlonglong(0) },
        { Key::onboardingV5PostAuthCurrentPage, "nativeOnboardingV5PostAuthCurrentPage", qlonglong(0) },
        { Key::onboardingV5PostAuthCompleted, "nativeOnboardingV5PostAuthCompleted.u1", false },
        { Key::onboardingV4Completed, "nativeOnboardingV4Completed", false },
        { Key::onboardingV4CurrentPage, "nativeOnboardingV4CurrentPage", qlonglong(0) },
        { Key::onboardingV3Completed, "nativeOnboardingV3Completed", false },
        { Key::onboardingV2Completed, "nativeOnboardingV2Completed", false },
        { Key::onboardingMicAcknowledged, "onboardingMicAcknowledged", false },
        { Key::onboardingSystemAudioSetupCompleted, "onboardingSystemAudioSetupCompleted", false },
    };
    return expected;
}

// Gives the user argument that fits the key, so that loops can treat shared and per-user keys
// alike. For onboardingV5PostAuthCompleted it is u1, which leads to the stored name
// nativeOnboardingV5PostAuthCompleted.u1; a shared key gets a null string.
QString userOf(Key key)
{
    return AppSettings::entry(key).perUser ? QStringLiteral("u1") : QString();
}

} // namespace

TEST_F(AppSettingsTest, EveryKeyHasItsStoredNameAndReadsItsDefaultWhenNothingIsStored)
{
    // A key added to the table without a row in the list above stops the test here.
    ASSERT_EQ(storedNamesAndDefaults().size(), AppSettings::table().size()) << "every key is listed here";
    // Other checks cast a key to a number and use it as an index, so entry i has to belong to key
    // i.
    for (std::size_t i = 0; i < AppSettings::table().size(); ++i)
        EXPECT_EQ(AppSettings::table()[i].key, static_cast<Key>(i)) << "the table is in the order of the keys";
    for (const Expected& e : storedNamesAndDefaults()) {
        SCOPED_TRACE(e.name);
        const QString user = userOf(e.key);
        EXPECT_EQ(AppSettings::storedName(e.key, user), QString::fromLatin1(e.name));
        // isSet tells whether something is stored, and the default returned by the next check does
        // not count as that.
        EXPECT_FALSE(settings->isSet(e.key, user));
        EXPECT_EQ(settings->value(e.key, user), e.value);
    }
    // The typed getters have to agree with the raw values: the text "amber" becomes
    // AccentChoice::amber.
    EXPECT_EQ(settings->accentChoice(), AccentChoice::amber);
    EXPECT_EQ(settings->appearanceMode(), AppearanceMode::system);
    EXPECT_TRUE(settings->dictation().enabled());
    EXPECT_EQ(settings->pendingMagicLinkRequestedAt(), 0);
    // Comes last, so that it covers the reads made above.
    EXPECT_TRUE(defaults->storedKeys().isEmpty()) << "reading stores nothing";
}

TEST_F(AppSettingsTest, AWrittenValueReadsBackAcrossALaunchAndEmitsItsOneSignalOnce)
{
    // A setter call paired with the raw value it should leave behind. expected is in stored form:
    // setting AccentChoice::rose is expected as the text "rose".
    struct Write {
        Key key;
        std::function<void(AppSettings&)> write;
        QVariant expected;
    };
    // Each value differs from the key's default. A row that wrote the default would change nothing
    // and so fail the check for one signal. Some keys go through the general setFlag and
    // setInteger instead of a setter of their own.
    const std::vector<Write> writes {
        { Key::accentChoice, [](AppSettings& s) { s.setAccentChoice(AccentChoice::rose); }, QStringLiteral("rose") },
        { Key::appearanceMode, [](AppSettings& s) { s.setAppearanceMode(AppearanceMode::dark); },
            QStringLiteral("dark") },
        { Key::desktopComputerUseEnabled, [](AppSettings& s) { s.setDesktopComputerUseEnabled(true); }, true },
        { Key::keepInTaskBarWhenClosed, [](AppSettings& s) { s.setKeepInTaskBarWhenClosed(true); }, true },
        { Key::receiveBetaUpdates, [](AppSettings& s) { s.setReceiveBetaUpdates(true); }, true },
        { Key::dictationHotkey, [](AppSettings& s) { s.dictation().setHotkey(QStringLiteral("right_option")); },
            QStringLiteral("right_option") },
        { Key::dictationHandsFreeHotkey, [](AppSettings& s) { s.dictation().setHandsFreeHotkey(QStringLiteral("f5")); },
            QStringLiteral("f5") },
        { Key::dictationCleanupLevel, [](AppSettings& s) { s.dictation().setCleanupLevel(QStringLiteral("none")); },
            QStringLiteral("none") },
        { Key::dictationAICleanup, [](AppSettings& s) { s.setFlag(Key::dictationAICleanup, false); }, false },
        { Key::dictationContextAwareFormatting, [](AppSettings& s) { s.dictation().setContextAwareFormatting(false); },
            false },
        { Key::dictationEnabled, [](AppSettings& s) { s.dictation().setEnabled(false); }, false },
        { Key::dictationLanguages, [](AppSettings& s) { s.dictation().setLanguages(QByteArray(R"(["de"])")); },
            QByteArray(R"(["de"])") },
        { Key::transcriptionLanguage,
            [](AppSettings& s) { s.dictation().setTranscriptionLanguage(QStringLiteral("de")); },
            QStringLiteral("de") },
        { Key::dictationTranslationTargetLanguage,
            [](AppSettings& s) { s.dictation().setTranslationTargetLanguage(QStringLiteral("sv")); },
            QStringLiteral("sv") },
        { Key::pendingMagicLinkRequestedAt, [](AppSettings& s) { s.setPendingMagicLinkRequestedAt(1'800'000'000); },
            qlonglong(1'800'000'000) },
        { Key::onboardingV5PreAuthCompleted, [](AppSettings& s) { s.onboarding().setV5PreAuthCompleted(true); }, true },
        { Key::onboardingV5PreAuthCurrentPage, [](AppSettings& s) { s.onboarding().setV5PreAuthCurrentPage(3); },
            qlonglong(3) },
        { Key::onboardingV5PostAuthCurrentPage, [](AppSettings& s) { s.onboarding().setV5PostAuthCurrentPage(1); },
            qlonglong(1) },
        { Key::onboardingV5PostAuthCompleted,
            [](AppSettings& s) { s.onboarding().setV5PostAuthCompleted(QStringLiteral("u1"), true); }, true },
        { Key::onboardingV4Completed, [](AppSettings& s) { s.onboarding().setV4Completed(true); }, true },
        { Key::onboardingV4CurrentPage, [](AppSettings& s) { s.setInteger(Key::onboardingV4CurrentPage, 2); },
            qlonglong(2) },
        { Key::onboardingV3Completed, [](AppSettings& s) { s.setFlag(Key::onboardingV3Completed, true); }, true },
        { Key::onboardingV2Completed, [](AppSettings& s) { s.setFlag(Key::onboardingV2Completed, true); }, true },
        { Key::onboardingMicAcknowledged, [](AppSettings& s) { s.onboarding().setMicAcknowledged(true); }, true },
        { Key::onboardingSystemAudioSetupCompleted,
            [](AppSettings& s) { s.onboarding().setSystemAudioSetupCompleted(true); }, true },
    };
    ASSERT_EQ(writes.size(), AppSettings::table().size());
    for (const Write& w : writes) {
        const QString name = AppSettings::storedName(w.key, userOf(w.key));
        SCOPED_TRACE(name.toStdString());
        // New spies for each write start at zero, so signals from earlier rows are not counted
        // again.
        const auto spies = spyOnEveryKey();
        w.write(*settings);
        EXPECT_EQ(settings->value(w.key, userOf(w.key)), w.expected);
        // Asks Defaults directly, because value() alone could not tell a stored value from one
        // that is merely remembered.
        EXPECT_TRUE(defaults->hasStoredObject(name));
        // Looks at the signals of the other keys too, which catches a table entry tied to the
        // wrong signal: after the accent write, the spy at accentChoice has 1 and the rest have 0.
        for (std::size_t i = 0; i < spies.size(); ++i)
            EXPECT_EQ(spies[i]->count(), static_cast<Key>(i) == w.key ? 1 : 0) << AppSettings::table()[i].name;
        w.write(*settings);
        EXPECT_EQ(spies[static_cast<std::size_t>(w.key)]->count(), 1) << "the same value again changes nothing";
    }

    // The file holds what earlier versions wrote: the next launch reads the same.
    open();
    // Runs after the whole list was written, so it would also show one key overwriting another.
    for (const Write& w : writes)
        EXPECT_EQ(settings->value(w.key, userOf(w.key)), w.expected) << AppSettings::entry(w.key).name;
    // These reads use literal names and skip AppSettings, so a mistake made alike in its writing
    // and reading would still show.
    EXPECT_EQ(defaults->stringValue(QStringLiteral("vellAccentChoice")), QStringLiteral("rose"));
    EXPECT_FALSE(defaults->boolValue(QStringLiteral("dictationEnabled")));
    EXPECT_EQ(defaults->intValue(QStringLiteral("nativeOnboardingV5PreAuthCurrentPage")), 3);
    EXPECT_EQ(defaults->value(QStringLiteral("dictationLanguages")).toByteArray(), QByteArray(R"(["de"])"));
}

TEST_F(AppSettingsTest, AStoredValueOfAnotherTypeReadsAsTheDefault)
{
    const QStringList list { QStringLiteral("a"), QStringLiteral("b") };
    // Indexed by the number of entry.type, so the groups have to stay in the order of that
    // enumeration: boolean, integer, text, bytes. Text is missing from the boolean and integer
    // groups as a type in itself, since text that parses is accepted there; just words that do not
    // parse are listed.
    const std::vector<std::pair<QVariant, const char*>> wrongFor[] = {
        // boolean
        { { QStringLiteral("banana"), "a word" }, { QString(), "empty text" }, { list, "a list" },
            { QByteArray("true"), "bytes" } },
        // integer
        { { QStringLiteral("three"), "a word" }, { list, "a list" }, { QByteArray("3"), "bytes" } },
        // text
        { { list, "a list" }, { QByteArray("de"), "bytes" } },
        // bytes
        { { QStringLiteral(R"(["de"])"), "text" }, { list, "a list" } },
    };
    for (const AppSettings::Entry& entry : AppSettings::table()) {
        const QString user = userOf(entry.key);
        const QString name = AppSettings::storedName(entry.key, user);
        for (const auto& [wrong, what] : wrongFor[static_cast<int>(entry.type)]) {
            // Written through Defaults, since the typed setters could not store a value of the
            // wrong type.
            defaults->setValue(name, wrong);
            // A stored value that cannot be used still counts as set, although it reads as the
            // default. Code that asks isSet must not take the answer to mean that the value is
            // valid.
            EXPECT_TRUE(settings->isSet(entry.key, user));
            EXPECT_EQ(settings->value(entry.key, user), entry.fallback) << entry.name << ": " << what;
        }
        // Leaves the key absent again, so the checks after the loop do not meet a leftover wrong
        // value.
        defaults->remove(name);
    }

    // What the settings file and launch arguments hold as text reads as its type.
    defaults->setValue(QStringLiteral("dictationEnabled"), QStringLiteral("NO"));
    // The default is true, so false shows that the text was understood and not replaced by the
    // default. Upper case is accepted.
    EXPECT_FALSE(settings->dictation().enabled());
    defaults->setValue(QStringLiteral("desktopComputerUseEnabled"), QStringLiteral(" yes "));
    // Here the default is false, so true proves the parsing; the spaces around the word are
    // ignored.
    EXPECT_TRUE(settings->desktopComputerUseEnabled());
    defaults->setValue(QStringLiteral("nativeOnboardingV4CurrentPage"), QStringLiteral("4"));
    EXPECT_EQ(settings->onboarding().v4CurrentPage(), 4);
    defaults->setValue(QStringLiteral("nativeOnboardingV4CurrentPage"), QStringLiteral("1e12"));
    // The text 1e12 is accepted as a number, but 1,000,000,000,000 does not fit an int, so the
    // result is the largest one, 2^31 - 1.
    EXPECT_EQ(settings->onboarding().v4CurrentPage(), 2147483647) << "out of range saturates";
    defaults->setValue(QStringLiteral("vellAccentChoice"), QStringLiteral("purple"));
    EXPECT_EQ(settings->accentChoice(), AccentChoice::amber) << "an unknown choice is the default one";

    // Each override is a pair, the stored name with a dash and then its value as text. They take
    // effect through the open() that follows.
    arguments << QStringLiteral("-dictationHotkey") << QStringLiteral("left_option")
              << QStringLiteral("-dictationEnabled") << QStringLiteral("0");
    open();
    EXPECT_EQ(settings->dictation().hotkey(), QStringLiteral("left_option"));
    EXPECT_FALSE(settings->dictation().enabled());
    // Made after open(), because that call replaced the settings object and a spy on the old one
    // would hear nothing.
    QSignalSpy hotkeyChanges(settings.get(), &AppSettings::dictationHotkeyChanged);
    settings->dictation().setHotkey(QStringLiteral("right_option"));
    EXPECT_EQ(settings->dictation().hotkey(), QStringLiteral("left_option")) << "a launch argument wins for this run";
    // The signal follows the value that is read, not the call to the setter: it was left_option
    // before and is left_option after.
    EXPECT_EQ(hotkeyChanges.count(), 0) << "nothing this run reads changed";
}

TEST_F(AppSettingsTest, ResetAndRefreshAnnounceOnlyWhatChanged)
{
    settings->setDesktopComputerUseEnabled(true);
    settings->onboarding().setV5PostAuthCompleted(QStringLiteral("u1"), true);
    EXPECT_FALSE(settings->onboarding().v5PostAuthCompleted(QStringLiteral("u2")))
        << "each user has a key of their own";
    // Asked without a user, the per-user key must not find the value stored for u1.
    EXPECT_FALSE(settings->isSet(Key::onboardingV5PostAuthCompleted)) << "nor is there one without a user";

    QSignalSpy computerUse(settings.get(), &AppSettings::desktopComputerUseEnabledChanged);
    QSignalSpy accent(settings.get(), &AppSettings::accentChoiceChanged);
    settings->reset(Key::accentChoice);
    EXPECT_EQ(accent.count(), 0) << "nothing was stored";
    // Goes from the stored true back to the default false, so this reset does change what is read
    // and sends one signal.
    settings->reset(Key::desktopComputerUseEnabled);
    EXPECT_EQ(computerUse.count(), 1);
    // Reset removes the entry; it does not store the default in its place.
    EXPECT_FALSE(defaults->hasStoredObject(QStringLiteral("desktopComputerUseEnabled")));

    // The sign-out's wipe empties the file underneath.
    settings->setAccentChoice(AccentChoice::blue);
    // Setting blue has already sent a signal of its own. Both counts go back to zero so that what
    // follows belongs to the wipe and the refresh.
    accent.clear();
    computerUse.clear();
    for (const QString& key : defaults->storedKeys())
        defaults->remove(key);
    // Removing keys through Defaults goes past AppSettings, which sends nothing until refresh() is
    // called. Code that empties the store this way has to call it afterwards.
    EXPECT_EQ(accent.count(), 0);
    settings->refresh();
    // The accent went from blue to amber, which is one change. Computer use was already back at
    // its default before the wipe, so its count stays 0.
    EXPECT_EQ(accent.count(), 1);
    EXPECT_EQ(computerUse.count(), 0);
    EXPECT_EQ(settings->accentChoice(), AccentChoice::amber);
    // The first refresh took over the new values, so a second one finds no difference and the
    // count stays at 1.
    settings->refresh();
    EXPECT_EQ(accent.count(), 1);
}
