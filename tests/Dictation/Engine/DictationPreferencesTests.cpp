/*
 * Checks how dictation preferences pass between stored defaults, launch arguments and settings.
 * The fixture stacks AppSettings on a Defaults kept in a temporary ini file, and each test builds
 * its DictationPreferences on top with a callback that counts changes. One test follows values
 * being set, the other the moment they are read, so there the defaults are prepared before the
 * preferences are made.
 */
#include "Core/AppSettings.h"
#include "Dictation/Engine/DictationPreferences.h"
#include "Foundation/Defaults.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace vell;

namespace {

class DictationPreferencesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared before settings, so it is destroyed after the object built on it.
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppSettings> settings;
    int changes = 0;

    void open(QStringList arguments = { QStringLiteral("velldesk") })
    {
        // The old settings were built on the old defaults, so they go before those are replaced.
        settings.reset();
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.ini")), arguments);
        settings = std::make_unique<AppSettings>(*defaults);
    }
    DictationPreferences make()
    {
        return DictationPreferences(*settings, [this] { ++changes; });
    }
    bool stored(const char* name) const { return defaults->hasStoredObject(QString::fromLatin1(name)); }
};

} // namespace

TEST_F(DictationPreferencesTest, StoresOnlyAChoiceThatDiffersFromTheOneInUse)
{
    open();
    DictationPreferences preferences = make();
    EXPECT_EQ(preferences.hotkeyChoice(), QStringLiteral("right_command"));
    EXPECT_FALSE(preferences.resolvedHandsFreeHotkey());

    preferences.setHotkeyChoice(QStringLiteral("right_command"));
    preferences.setCleanupLevel(QStringLiteral("light"));
    preferences.setContextAwareFormattingEnabled(true);
    EXPECT_FALSE(
        stored("dictationHotkey") || stored("dictationCleanupLevel") || stored("dictationContextAwareFormatting"))
        << "the defaults in use are not written";
    // Three setters ran, each with the value already in use: nothing was stored, yet the count
    // went from 0 to 3.
    EXPECT_EQ(changes, 3) << "every set is announced";

    preferences.setHandsFreeHotkeyChoice(QStringLiteral("left_option"));
    preferences.setCleanupLevel(QStringLiteral("none"));
    EXPECT_EQ(preferences.resolvedHandsFreeHotkey(), DictationHotkey::leftOption);
    EXPECT_EQ(settings->dictation().handsFreeHotkey(), QStringLiteral("left_option"));
    EXPECT_EQ(settings->dictation().cleanupLevel(), QStringLiteral("none"));

    preferences.setHandsFreeHotkeyChoice(QStringLiteral("thumb"));
    EXPECT_FALSE(preferences.resolvedHandsFreeHotkey()) << "an unknown key is none";
}

TEST_F(DictationPreferencesTest, ReadsTheRunsValuesOnce)
{
    // A launch argument wins for the run; the stored switch before the
    // cleanup level decides it while no level is stored.
    open({ QStringLiteral("velldesk"), QStringLiteral("-dictationHotkey"), QStringLiteral("fn") });
    // Written before make(), because preferences that already exist would not pick these up.
    defaults->setValue(QStringLiteral("dictationAICleanup"), false);
    defaults->setValue(QStringLiteral("dictationContextAwareFormatting"), false);
    DictationPreferences legacy = make();
    EXPECT_EQ(legacy.hotkeyChoice(), QStringLiteral("fn"));
    EXPECT_EQ(legacy.cleanupLevel(), QStringLiteral("none"));
    EXPECT_FALSE(legacy.contextAwareFormattingEnabled());

    defaults->setValue(QStringLiteral("dictationCleanupLevel"), QStringLiteral("medium"));
    EXPECT_EQ(legacy.cleanupLevel(), QStringLiteral("none")) << "read once, when made";
    // The old switch is still false here, so "medium" can only come from the stored level.
    EXPECT_EQ(make().cleanupLevel(), QStringLiteral("medium")) << "a stored level wins over the old switch";
}
