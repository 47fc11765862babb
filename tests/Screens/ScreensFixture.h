#pragma once

// What the screen tests share: the application's screens on the development
// service, and the main window signed in there with the pages plugged in.
#include "App/MainWindowComposition.h"
#include "Backup/PendingRecordingNotifier.h"
#include "Core/AppEvents.h"
#include "Core/ClipboardWriter.h"
#include "Dictation/Stores/DictationHistoryStore.h"
#include "Library/RecordingDetailPresenter.h"
#include "MainWindow/MainWindowFakes.h"
#include "Screens/ScreenRunner.h"
#include "Settings/SettingsTestSupport.h"
#include "Shell/ShellFixture.h"
#include "support/CountingRecordingBackups.h"
#include "support/DevService.h"

namespace vell::test::screens {

// A recording's title as people write them: a whole sentence.
inline QString realLengthTitle()
{
    return QStringLiteral(
        "Quarterly planning with the design, research and platform teams about the onboarding launch");
}

class KeptClipboard final : public ClipboardWriter {
public:
    void setText(const QString&) override { }
};

class QuietDetailPresenter final : public RecordingDetailPresenter {
public:
    QCoro::Task<bool> confirmDelete(QWidget*, bool) override { co_return false; }
    QCoro::Task<std::optional<QString>> chooseExportFile(QWidget*, QString, QString) override
    {
        co_return std::nullopt;
    }
    void showShareMenu(QWidget*, QUrl) override { }
    void copyText(const QString&) override { }
};

class ScreensTest : public ShellFixture {
protected:
    // Out of line, as are the fixtures' other members: the shell fixture's
    // members and what they do compile once, in ScreensFixture.cpp.
    ScreensTest();
    ~ScreensTest() override;

    DevService dev;
    std::unique_ptr<ScreenRunner> runner;

    void SetUp() override;
    void TearDown() override;
    void apply(const Variant& variant);
    void inspect(const QString& screen, const Variant&, QWidget& window, QSize size, bool resizable = true);
};

// The main window signed in on the development service, with the pages the
// application plugs into it.
class MainWindowScreens : public ScreensTest {
protected:
    MainWindowScreens();
    ~MainWindowScreens() override;

    DictationFileWriter writer;
    test::CountingRecordingBackups backups;
    std::unique_ptr<DictationHistoryStore> historyStore;
    std::unique_ptr<DictationDictionaryStore> dictionaryStore;
    std::unique_ptr<MainWindowComposition> composition;
    std::shared_ptr<QuietDetailPresenter> detailDialogs;
    ScriptedPresenter settingsDialogs;
    FakeSettingsDictation settingsDictation;
    KeptClipboard clipboard;
    PendingRecordingNotifier notifier;
    AppEvents events;
    FakeRecordingPresenter recordingDialogs;

    std::unique_ptr<ContentView> makeWindow();
    // The size the window first takes in the variant: on a small screen
    // what the application gives it there, else its default.
    static QSize firstWindowSize(const Variant& variant);
    // The window made and shown at that size, its first layout settled.
    std::unique_ptr<ContentView> showWindow(const Variant& variant);
    void signIn();
    static void waitForIdle(int milliseconds = 150);
    // Until the recording's page shows its date, which comes with the
    // recording itself (at most ten seconds), then a moment for the layout
    // its title, summary and transcript bring.
    static void waitUntilLoaded(const QWidget& detail);
    // The rest of a long page, a screen at a time ("<screen>-2", "-3", …),
    // so what lies below the first screen is looked at too; back at the top after.
    void inspectBelow(const QString& screen, const Variant& variant, QWidget& window, const char* areaName);
};

} // namespace vell::test::screens
