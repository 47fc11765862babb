#pragma once

// What the screen tests share: the application's screens on the development
// service, and the main window signed in there with the pages plugged in.
#include "App/MainWindowComposition.h"
#include "App/MainWindowPageBuilders.h"
#include "Client/APIClient.h"
#include "Core/ClipboardWriter.h"
#include "Core/OnboardingProgress.h"
#include "Core/RecorderState.h"
#include "Core/SignInStatus.h"
#include "Design/FolderNameSheet.h"
#include "Dictation/AskAnythingPanel.h"
#include "Dictation/DictationDictionaryStore.h"
#include "Dictation/DictationFileWriter.h"
#include "Dictation/DictationHistoryStore.h"
#include "Dictation/DictationLanguageStore.h"
#include "Dictation/DictationOverlayPanel.h"
#include "Dictation/DictationOverlayView.h"
#include "Dictation/DictationTexts.h"
#include "Foundation/Text/Translations.h"
#include "Inbox/InboxView.h"
#include "Inbox/InboxViewModel.h"
#include "Library/RecordingDetailPresenter.h"
#include "MainWindow/AuthView.h"
#include "MainWindow/ContentView.h"
#include "MainWindow/FolderSheetFlow.h"
#include "MainWindow/MainSidebar.h"
#include "MainWindow/MainView.h"
#include "MainWindow/MainWindowFixture.h"
#include "MainWindow/MainWindowMotion.h"
#include "Onboarding/FakeOnboardingDictation.h"
#include "Onboarding/OnboardingView.h"
#include "Recording/LiveRecordingView.h"
#include "Screens/ScreenCheck.h"
#include "Screens/ScreenRunner.h"
#include "Settings/ServiceSectionsModel.h"
#include "Settings/SettingsTestSupport.h"
#include "Settings/SettingsView.h"
#include "Shell/AppCommands.h"
#include "Shell/ClientShellBackend.h"
#include "Shell/ShellFakes.h"
#include "Shell/ShellFixture.h"
#include "Shell/TrayPanel.h"
#include "support/CountingRecordingBackups.h"
#include "support/DevService.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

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
    DevService dev;
    std::unique_ptr<ScreenRunner> runner;

    void SetUp() override
    {
        ShellFixture::SetUp();
        mainwindowmotion::setDurationScale(0);
        variables[QStringLiteral("VELL_API_BASE_URL")] = dev.baseUrl().toString();
        variables[QStringLiteral("VELL_SKIP_ONBOARDING")] = QStringLiteral("1");
        runner = std::make_unique<ScreenRunner>(*appSettings, *language);
    }
    void TearDown() override
    {
        runner.reset();
        settle();
    }
    void apply(const Variant& variant) { runner->apply(variant); }
    void inspect(const QString& screen, const Variant&, QWidget& window, QSize size, bool resizable = true)
    {
        runner->inspect(screen, window, size, resizable);
    }
};

// The main window signed in on the development service, with the pages the
// application plugs into it.
class MainWindowScreens : public ScreensTest {
protected:
    DictationFileWriter writer;
    test::CountingRecordingBackups backups;
    std::unique_ptr<DictationHistoryStore> historyStore;
    std::unique_ptr<DictationDictionaryStore> dictionaryStore;
    std::unique_ptr<MainWindowComposition> composition;
    std::shared_ptr<QuietDetailPresenter> detailDialogs = std::make_shared<QuietDetailPresenter>();
    ScriptedPresenter settingsDialogs;
    FakeSettingsDictation settingsDictation;
    KeptClipboard clipboard;
    PendingRecordingNotifier notifier;
    AppEvents events;
    FakeRecordingPresenter recordingDialogs;

    std::unique_ptr<ContentView> makeWindow()
    {
        historyStore = std::make_unique<DictationHistoryStore>(writer, dir.filePath(QStringLiteral("history")));
        historyStore->addEntry(QStringLiteral("Send the budget to Anna before Friday"), std::nullopt, 3.5);
        dictionaryStore = std::make_unique<DictationDictionaryStore>(writer, dir.filePath(QStringLiteral("words")));
        dictionaryStore->addWord(QStringLiteral("Atlas"), std::nullopt);
        MainWindowComposition::Parts parts { state.get(), language.get(), nullptr, appSettings.get(),
            historyStore.get(), dictionaryStore.get(), &clipboard, {} };
        parts.events = &events;
        parts.backups = &backups;
        parts.makeDesktopAgent = [this] {
            return std::make_unique<DesktopAgentRunner>(
                QStringLiteral("test-host"), std::chrono::seconds(5),
                [] {
                    return std::make_shared<DeterministicDesktopActuator>(
                        nullptr, QStringList { QStringLiteral("/nonexistent") });
                },
                clock);
        };
        composition = std::make_unique<MainWindowComposition>(std::move(parts));
        MainWindowPages& pages = composition->pages();
        pages.setSectionPage(SectionPageKind::settings, [this](const SectionPageRequest& r, QWidget* p) {
            SettingsView::Services services;
            services.context = { state.get(), &state->apiClient(), r.language, &clock, &settingsDialogs };
            services.dictation = &settingsDictation;
            services.appSettings = appSettings.get();
            services.makeServiceSections = makeServiceSections;
            services.versionText = QStringLiteral("1.0 (1)");
            return new SettingsView(std::move(services), p);
        });
        RecordingDetailPageParts detailParts;
        detailParts.presenter = detailDialogs;
        detailParts.recordingPresenter = &recordingDialogs;
        detailParts.clock = &clock;
        detailParts.notifier = &notifier;
        detailParts.backups = &backups;
        plugRecordingDetailPage(pages, std::move(detailParts));
        return std::unique_ptr<ContentView>(composition->makeContentView());
    }

    void signIn()
    {
        defaults->setValue(QStringLiteral("nativeOnboardingV5PreAuthCompleted"), true);
        backendFactory = [](APIClient& client) { return std::make_unique<ClientShellBackend>(client); };
        make();
        settle();
        const auto account = dev.seededAccount();
        run(state->signIn(account.email, account.password));
        ASSERT_TRUE(state->isAuthenticated());
    }

    static void waitForIdle(int milliseconds = 150) { spin(milliseconds); }

    // Until the recording's page shows its date, which comes with the
    // recording itself (at most ten seconds), then a moment for the layout
    // its title, summary and transcript bring.
    static void waitUntilLoaded(const QWidget& detail)
    {
        const auto loaded = [&] {
            const auto* date = detail.findChild<QLabel*>(QStringLiteral("recording-date"));
            return date && date->isVisible() && !date->text().isEmpty();
        };
        for (int waited = 0; !loaded() && waited < 10000; waited += 50)
            spin(50);
        EXPECT_TRUE(loaded()) << "the recording's page did not load";
        waitForIdle();
    }

    // The rest of a long page, a screen at a time ("<screen>-2", "-3", …),
    // so what lies below the first screen is looked at too; back at the top after.
    void inspectBelow(const QString& screen, const Variant& variant, QWidget& window, const char* areaName)
    {
        auto* holder = window.findChild<QWidget*>(QString::fromLatin1(areaName));
        auto* area = holder ? holder->findChild<QAbstractScrollArea*>() : nullptr;
        if (!area)
            return;
        QScrollBar* bar = area->verticalScrollBar();
        for (int page = 2; bar->value() < bar->maximum() && page < 12; ++page) {
            bar->setValue(bar->value() + bar->pageStep());
            waitForIdle(60);
            inspect(screen + QLatin1Char('-') + QString::number(page), variant, window, window.size(), false);
        }
        bar->setValue(0);
    }
};

} // namespace vell::test::screens
