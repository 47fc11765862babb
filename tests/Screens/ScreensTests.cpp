// Every screen of the application, in English and Russian, light and dark, at
// the window's default size and at its smallest (the main ones also at what a
// small screen leaves), looked over by faultsOf().
// With VELLDESK_SCREENSHOT_DIR set, each one is also written there as a PNG
// (scripts/screenshots).

#include "App/MainWindowComposition.h"
#include "App/MainWindowPageBuilders.h"
#include "Client/APIClient.h"
#include "Core/ClipboardWriter.h"
#include "Core/OnboardingProgress.h"
#include "Core/PermissionNotices.h"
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
#include "Screens/FocusCheck.h"
#include "Screens/ScreenCheck.h"
#include "Screens/ScreenRunner.h"
#include "Settings/ServiceSectionsModel.h"
#include "Settings/SettingsTestSupport.h"
#include "Settings/SettingsView.h"
#include "Shell/AppCommands.h"
#include "Shell/ApplicationStyle.h"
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

using namespace vell;
using namespace vell::test;
using namespace vell::test::screens;

namespace {

// A recording's title as people write them: a whole sentence.
QString realLengthTitle()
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
        pages.setPermissionBanner(permissionBannerBuilder(*language, permissions));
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

} // namespace

TEST_F(MainWindowScreens, EverySidebarSectionTheRecordingDetailAndTheFolderSheet)
{
    signIn();
    // Materials of both kinds the application saves, one with a link far
    // wider than any pane, and a recording in the trash.
    const QString longUrl = QStringLiteral("https://velldesk.example/reading/")
        + QStringLiteral("a-very-long-path-segment-that-never-breaks-").repeated(6) + QStringLiteral("end");
    const Item article = run(state->apiClient().createItem(QStringLiteral("url"), QStringLiteral("article"),
        QStringLiteral("Reading for the offsite"), std::nullopt, longUrl, std::nullopt));
    run(state->apiClient().createItem(QStringLiteral("paste"), QStringLiteral("note"),
        QStringLiteral("Notes from the call"), QStringLiteral("Follow up with Anna about the budget."), std::nullopt,
        std::nullopt));
    for (int poll = 0; poll < 3; ++poll)
        run(state->apiClient().getItem(QString::fromStdString(article.id)));
    const auto recordings = run(state->apiClient().listRecordings(0, 50, std::nullopt, std::nullopt, false));
    ASSERT_FALSE(recordings.empty());
    // Content of real length: the newest recording's title is a sentence, and
    // the service repeats it in the summary's topics and the transcript.
    run(state->apiClient().updateRecording(
        QString::fromStdString(recordings.front().id), realLengthTitle(), std::nullopt));
    const QString trashed = QString::fromStdString(recordings.back().id);
    run(state->apiClient().deleteRecording(trashed, false));
    using Kind = SidebarSection::Kind;
    // On a small screen: the library, the inbox, the details and settings.
    const QSet<QString> onSmallScreen { QStringLiteral("inbox"), QStringLiteral("recordings"),
        QStringLiteral("settings"), QStringLiteral("recording-detail"), QStringLiteral("inbox-item") };
    const std::vector<std::pair<QString, Kind>> sections { { "inbox", Kind::inbox },
        { "recordings", Kind::allRecordings }, { "trash", Kind::trash }, { "brain", Kind::brain },
        { "review", Kind::review }, { "search", Kind::search }, { "history", Kind::history },
        { "dictionary", Kind::dictionary }, { "settings", Kind::settings } };
    for (const Variant& variant : allVariants(true)) {
        apply(variant);
        auto window = makeWindow();
        // On a small screen the window is made at the size it first takes
        // there, as the application makes it: growing while its content
        // first lays out is growth too.
        const QSize firstSize = variant.smallScreen ? smallScreenSize(QSize(1200, 800)) : QSize(1200, 800);
        window->resize(firstSize);
        window->show();
        waitForIdle(300);
        EXPECT_LE(window->width(), firstSize.width())
            << variant.name().toStdString() << ": the window grew from " << firstSize.width() << " to "
            << window->width() << " px wide while its content first laid out";
        MainView* main = window->mainView();
        ASSERT_NE(main, nullptr);
        // Whether a screen is looked at in this variant.
        const auto shown
            = [&](const QString& screen) { return !variant.smallScreen || onSmallScreen.contains(screen); };
        for (const auto& [name, kind] : sections) {
            if (!shown(name))
                continue;
            main->setSelectedSection(SidebarSection::of(kind));
            waitForIdle();
            inspect(name, variant, *window, QSize(1200, 800));
            if (kind == Kind::settings) {
                inspectBelow(name, variant, *window, "settings-view");
            }
            // An assistant whose setup is a snippet of several lines.
            if (kind == Kind::settings && !variant.smallScreen) {
                if (auto* code
                    = window->findChild<QAbstractButton*>(QStringLiteral("settings-mcp-client-picker-claudeCode"))) {
                    code->click();
                    waitForIdle();
                    inspectBelow(QStringLiteral("settings-mcp-snippet"), variant, *window, "settings-view");
                } else {
                    ADD_FAILURE() << "no Claude Code choice among the assistants";
                }
            }
            if (kind == Kind::brain) {
                const auto entities = window->findChildren<QAbstractButton*>(
                    QRegularExpression(QStringLiteral("^brain-(entity|index-node)-")));
                if (!entities.isEmpty()) {
                    entities.front()->click();
                    waitForIdle(300);
                    inspect(QStringLiteral("brain-wiki"), variant, *window, QSize(1200, 800));
                } else {
                    ADD_FAILURE() << "the Brain shows no entity to open";
                }
            }
            if (kind == Kind::brain) {
                if (auto* map = window->findChild<QAbstractButton*>(QStringLiteral("brain-tab-map"))) {
                    map->click();
                    waitForIdle();
                    inspect(QStringLiteral("brain-map"), variant, *window, QSize(1200, 800));
                }
            }
            if (kind == Kind::settings) {
                for (const char* category : { "voice", "account" }) {
                    auto* button = window->findChild<QAbstractButton*>(
                        QStringLiteral("settings-category-picker-") + QLatin1String(category));
                    ASSERT_NE(button, nullptr);
                    button->click();
                    waitForIdle();
                    inspect(QStringLiteral("settings-") + QLatin1String(category), variant, *window, QSize(1200, 800));
                    inspectBelow(
                        QStringLiteral("settings-") + QLatin1String(category), variant, *window, "settings-view");
                }
            }
        }
        // No section selected: the recording list beside the new-recording page.
        if (shown(QStringLiteral("new-recording"))) {
            main->setSelectedSection(std::nullopt);
            waitForIdle();
            inspect(QStringLiteral("new-recording"), variant, *window, QSize(1200, 800));
        }
        // The banners of a missing permission over the inbox, one after the
        // other as the first is dismissed; their titles are the longest words.
        main->setSelectedSection(SidebarSection::of(Kind::inbox));
        // Refused ("Open Settings") and never asked ("Grant Permission").
        permissions.mic = PermissionProbe::MicrophoneStatus::denied;
        permissions.trusted = false;
        state->permissionNotices().refreshMissingPermissions(true);
        waitForIdle();
        for (const char* kind : { "microphone", "accessibility" }) {
            const QString banner = QStringLiteral("permission-banner-") + QLatin1String(kind);
            auto* over = window->findChild<QWidget*>(banner);
            ASSERT_TRUE(over && over->isVisible()) << banner.toStdString() << " did not show";
            inspect(banner, variant, *window, QSize(1200, 800));
            auto* dismiss = over->findChild<QAbstractButton*>(banner + QStringLiteral("-dismiss"));
            ASSERT_NE(dismiss, nullptr);
            dismiss->click();
            waitForIdle();
        }
        permissions.mic = PermissionProbe::MicrophoneStatus::authorized;
        permissions.trusted = true;
        state->permissionNotices().refreshMissingPermissions(true);
        waitForIdle();
        // A recording with its transcript and summary, opened the way the
        // application opens one (search, the tray's recent recordings, a
        // finished recording): the inbox shows it as its detail. A selection
        // in the recordings section alone opens nothing, as that section
        // shows the inbox page.
        main->setSelectedSection(SidebarSection::of(Kind::allRecordings));
        waitForIdle();
        ASSERT_FALSE(main->sectionRecordings().empty());
        const Recording first = main->sectionRecordings().front();
        main->selectRecording(QString::fromStdString(first.id), SidebarSection::of(Kind::inbox));
        waitForIdle(400);
        const auto* detail = window->findChild<QWidget*>(QStringLiteral("recording-detail-page"));
        ASSERT_TRUE(detail && detail->isVisible()) << "the recording's detail did not open";
        // Looked at once the recording is in, however slow the run.
        waitUntilLoaded(*detail);
        inspect(QStringLiteral("recording-detail"), variant, *window, QSize(1200, 800));

        if (!variant.smallScreen) {
            main->folderSheets().openNewFolder();
            waitForIdle();
            if (auto* sheet = window->findChild<FolderNameSheet*>()) {
                inspect(QStringLiteral("new-folder-sheet"), variant, *sheet, sheet->size(), false);
                // A sheet, not a window of its own: it names its buttons
                // (the window manager would add minimise and maximise),
                // and those are not among them.
                EXPECT_TRUE(sheet->windowFlags() & Qt::CustomizeWindowHint);
                EXPECT_FALSE(sheet->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
                sheet->close();
            } else {
                ADD_FAILURE() << "no new-folder sheet";
            }
            // A recording in the trash, selected.
            main->setSelectedSection(SidebarSection::of(Kind::trash));
            waitForIdle();
            main->selectRecording(trashed, SidebarSection::of(Kind::trash));
            waitForIdle(300);
            inspect(QStringLiteral("trash-selected"), variant, *window, QSize(1200, 800));
        }
        // A material open beside the inbox's list, and the line that says a
        // link was saved (last: the material stays open in the inbox page).
        main->setSelectedSection(SidebarSection::of(Kind::inbox));
        waitForIdle();
        auto* inbox = window->findChild<InboxView*>();
        ASSERT_NE(inbox, nullptr);
        const auto& rows = inbox->model().rows();
        const auto found
            = std::find_if(rows.begin(), rows.end(), [&](const InboxRow& row) { return row.sourceId == article.id; });
        ASSERT_NE(found, rows.end()) << "the saved link is not in the inbox";
        inbox->selectRow(*found);
        inbox->model().setStatusMessage(QCoreApplication::translate("Inbox", "Link added to Inbox."));
        waitForIdle(300);
        inspect(QStringLiteral("inbox-item"), variant, *window, QSize(1200, 800));
        inbox->model().setStatusMessage(std::nullopt);
        window.reset();
        composition.reset();
        settle();
    }
}

// The tray's panel, signed in with recent recordings and a last dictation,
// and signed out.
TEST_F(MainWindowScreens, TheTrayPanel)
{
    // Dictation on, with the key whose hint is longest in Russian.
    test::FakeDictationEngine trayDictation;
    trayDictation.hotkey = QStringLiteral("right_command");
    signIn();
    historyStore = std::make_unique<DictationHistoryStore>(writer, dir.filePath(QStringLiteral("history")));
    historyStore->addEntry(
        QStringLiteral("Send the budget to Anna before Friday and ask about the offsite"), std::nullopt, 3.5);
    for (const Variant& variant : allVariants()) {
        if (variant.smallest)
            continue; // The panel has one width, its height its content's.
        apply(variant);
        AppCommands commands(*state, events, *language);
        TrayPanel panel(commands, *state, *language, &trayDictation, historyStore.get(), clipboard, clock);
        panel.panelShown();
        run(panel.loadRecentRecordings());
        panel.showState();
        spin(100);
        inspect(QStringLiteral("tray-panel"), variant, panel, panel.size(), false);
        // A paused recording: Resume and a red Stop.
        recorder->setCurrentRecordingId(QStringLiteral("rec-live"));
        recorder->setPhase(RecordingPhase::recording);
        recorder->setPaused(true);
        recorder->setDuration(754);
        panel.showState();
        spin(100);
        inspect(QStringLiteral("tray-panel-recording"), variant, panel, panel.size(), false);
        recorder->setPaused(false);
        recorder->setPhase(RecordingPhase::idle);
        recorder->setCurrentRecordingId(std::nullopt);
    }
    run(state->signOut());
    for (const Variant& variant : allVariants()) {
        if (variant.smallest)
            continue;
        apply(variant);
        AppCommands commands(*state, events, *language);
        TrayPanel panel(commands, *state, *language, &trayDictation, historyStore.get(), clipboard, clock);
        panel.panelShown();
        spin(100);
        inspect(QStringLiteral("tray-panel-signed-out"), variant, panel, panel.size(), false);
    }
}

// Sign-in and the pages after it with the keyboard alone, as a new user
// would: Tab into the fields, type, Tab to the sign-in button and press
// Space, then Return on each page's Continue, into the library, where the
// keyboard starts at the section's row. No Tab stop on the way is a
// container or a widget no one can see.
TEST_F(MainWindowScreens, SignInAndOnboardingWithTheKeyboardAloneReachTheLibrary)
{
    defaults->setValue(QStringLiteral("nativeOnboardingV5PreAuthCompleted"), true);
    variables.erase(QStringLiteral("VELL_SKIP_ONBOARDING"));
    backendFactory = [](APIClient& client) { return std::make_unique<ClientShellBackend>(client); };
    make();
    settle();
    ASSERT_FALSE(state->isAuthenticated());
    // The application's style, as the window runs with it.
    apply(allVariants().front());
    FakeDictation onboardingDictation;
    DictationLanguageStore languageStore(*appSettings);
    auto window = makeWindow();
    composition->pages().setOnboardingPage([&](OnboardingPagePhase phase, QWidget* parent) {
        OnboardingServices services = fakeOnboardingServices(*appSettings, *language, languageStore,
            onboardingDictation, permissions, relauncher, clock, dir.filePath(QStringLiteral("takes")));
        services.apiClient = [this] { return &state->apiClient(); };
        services.systemAudioPreflight = [](double) -> QCoro::Task<bool> { co_return true; };
        services.systemAudioSupported = []() -> QCoro::Task<bool> { co_return true; };
        auto* view = new OnboardingView(
            phase == OnboardingPagePhase::preAuth ? OnboardingPhase::preAuth : OnboardingPhase::postAuth,
            std::move(services), parent);
        QObject::connect(view, &OnboardingView::completed, state.get(),
            [this](OnboardingPhase) { state->completePostAuthOnboarding(); });
        return view;
    });
    window->resize(1200, 800);
    window->show();
    QApplication::setActiveWindow(window.get());
    waitForIdle(200);
    ASSERT_NE(window->findChild<QLineEdit*>(QStringLiteral("auth-email-field")), nullptr);

    const auto focused = [] { return QApplication::focusWidget(); };
    const auto nameOfFocus = [&] { return focused() ? focused()->objectName() : QStringLiteral("(nothing)"); };
    // Tab until the focus is on `name`, failing on a stop no one can see.
    QStringList path;
    const auto tabTo = [&](const QString& name) {
        path.clear();
        for (int step = 0; step < 12; ++step) {
            QTest::keyClick(focused() ? focused() : window.get(), Qt::Key_Tab);
            waitForIdle(20);
            QWidget* at = focused();
            if (!at)
                return false;
            EXPECT_FALSE(qobject_cast<QScrollArea*>(at)) << "Tab stopped on " << at->objectName().toStdString();
            EXPECT_FALSE(at->visibleRegion().isEmpty()) << "Tab stopped on " << at->objectName().toStdString();
            if (at->objectName() == name)
                return true;
            path << at->objectName();
        }
        return false;
    };
    const auto account = dev.seededAccount();
    ASSERT_TRUE(tabTo(QStringLiteral("auth-email-field"))) << nameOfFocus().toStdString();
    QTest::keyClicks(focused(), account.email);
    ASSERT_TRUE(tabTo(QStringLiteral("auth-password-field"))) << nameOfFocus().toStdString();
    QTest::keyClicks(focused(), account.password);
    // Return in a field signs nothing in.
    QTest::keyClick(focused(), Qt::Key_Return);
    waitForIdle(100);
    EXPECT_FALSE(state->isAuthenticated());
    ASSERT_TRUE(tabTo(QStringLiteral("auth-submit-button"))) << nameOfFocus().toStdString();
    QTest::keyClick(focused(), Qt::Key_Space);
    for (int wait = 0; wait < 100 && !state->isAuthenticated(); ++wait)
        waitForIdle(50);
    ASSERT_TRUE(state->isAuthenticated());
    waitForIdle(200);

    // The pages after sign-in open with the keyboard on them: Return presses
    // each page's Continue (the first dictation's once the key was held).
    for (int page = 0; page < 12 && !window->mainView(); ++page) {
        ASSERT_NE(focused(), nullptr) << "onboarding's page " << page << " has the focus nowhere";
        if (auto* sandbox = window->findChild<QPushButton*>(QStringLiteral("onboarding-sandbox-continue"));
            sandbox && sandbox->isVisible() && !sandbox->visibleRegion().isEmpty() && !sandbox->isEnabled()) {
            onboardingDictation.moveTo(DictationEngine::State::listening);
            onboardingDictation.publishFinal(QStringLiteral("Hello from the keyboard"));
            onboardingDictation.moveTo(DictationEngine::State::idle);
            for (int step = 0; step < 10; ++step) {
                clock.advance(std::chrono::milliseconds(200));
                waitForIdle(20);
            }
            // Out of the field, whose Return is a new line, to the page's Continue.
            ASSERT_TRUE(tabTo(sandbox->objectName()))
                << path.join(QStringLiteral(", ")).toStdString() << " enabled " << sandbox->isEnabled();
        }
        QTest::keyClick(focused(), Qt::Key_Return);
        clock.advance(std::chrono::seconds(1));
        waitForIdle(150);
    }
    ASSERT_NE(window->mainView(), nullptr) << "still on onboarding, the focus on " << nameOfFocus().toStdString();
    EXPECT_TRUE(state->onboarding().hasCompletedPostAuthOnboarding());
    waitForIdle(200);
    // The library is open, the keyboard at its row, one Tab before its page.
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(nameOfFocus(), window->mainView()->findChild<MainSidebar*>()->highlightedRow());
    EXPECT_TRUE(focused()->isVisible());
}

TEST_F(MainWindowScreens, TheLiveRecordingViewAndTheSignInModes)
{
    make();
    settle();
    for (const Variant& variant : allVariants(true)) {
        apply(variant);
        FakeMainWindowPresenter dialogs;
        AuthView auth(*state, *language, dialogs, QUrl(QStringLiteral("https://velldesk.example")));
        for (const auto mode :
            { AuthView::AuthMode::login, AuthView::AuthMode::registerAccount, AuthView::AuthMode::magicLink }) {
            auth.setAuthMode(mode);
            inspect(QStringLiteral("sign-in-")
                    + AuthView::rawValue(mode).toLower().replace(QLatin1Char(' '), QLatin1Char('-')),
                variant, auth, QSize(1200, 800));
        }
        // The link sent, to the address as typed.
        auth.emailField()->setText(QStringLiteral("anna.petrova@example.com"));
        state->signInStatus().setMagicLinkSent(true);
        inspect(QStringLiteral("sign-in-magic-link-sent"), variant, auth, QSize(1200, 800));
        state->signInStatus().setMagicLinkSent(false);
        if (variant.smallScreen)
            continue;
        LiveRecordingView live(*state, recordingDialogs);
        inspect(QStringLiteral("live-recording"), variant, live, QSize(900, 800));
        // Recording, with a transcript of real length coming in.
        RecorderState& liveState = state->recordingViewModel();
        liveState.setPhase(RecordingPhase::recording);
        liveState.setDuration(1834);
        liveState.updateTranscript(0,
            QStringLiteral("Thanks for joining. ").repeated(3) + realLengthTitle()
                + QStringLiteral(": the research team has finished the interviews, and the platform team wants the "
                                 "release notes by Thursday so that support can prepare."),
            QStringLiteral("and the next item on the agenda is the pricing page, which still needs"),
            QStringLiteral(" "));
        waitForIdle();
        inspect(QStringLiteral("live-recording-transcript"), variant, live, QSize(900, 800));
        liveState.clearTranscript();
        liveState.setPhase(RecordingPhase::idle);
    }
}

TEST_F(ScreensTest, TheDictationPillAndTheAskAnythingPanel)
{
    KeptClipboard clipboard;
    for (const Variant& variant : allVariants()) {
        if (variant.smallest)
            continue; // Both panels have one size.
        apply(variant);
        DictationOverlayPanel pill(*appSettings);
        pill.fadeIn();
        spin(250);
        inspect(QStringLiteral("dictation-pill"), variant, pill, pill.size(), false);
        // Held, with the words heard so far.
        DictationOverlayView::Content listening;
        listening.state = DictationEngine::State::listening;
        listening.interimTranscript = QStringLiteral("Meet on Monday at ten");
        listening.dictationDuration = 4.2;
        pill.view().setContent(listening);
        pill.fitToContent();
        spin(250);
        inspect(QStringLiteral("dictation-pill-listening"), variant, pill, pill.size(), false);
        // A press while the last dictation is finished, and the longest
        // failure: each message shown whole.
        DictationOverlayView::Content busy;
        busy.state = DictationEngine::State::processing;
        busy.notice = stillFinishingSentence();
        pill.view().setContent(busy);
        pill.fitToContent();
        spin(50);
        inspect(QStringLiteral("dictation-pill-notice"), variant, pill, pill.size(), false);
        DictationOverlayView::Content failed;
        failed.error = insertionFailureMessage(noPasteKeySentence(),
            QDir::homePath() + QStringLiteral("/.local/share/VellDesk/DictationRecovery/dictation.txt"));
        pill.view().setContent(failed);
        pill.fitToContent();
        spin(50);
        inspect(QStringLiteral("dictation-pill-error"), variant, pill, pill.size(), false);
        AskAnythingPanel panel(*appSettings, clipboard);
        panel.present();
        spin(250);
        inspect(QStringLiteral("ask-anything"), variant, panel, panel.size(), false);
    }
}

// The toolkit's warnings count, from any of its categories; the offscreen
// platform's, the shaper's for a script without a face (never written by the
// application) and the application's own do not.
TEST(ScreenCheck, CountsTheToolkitsWarnings)
{
    ToolkitWarnings warnings;
    const QLoggingCategory xcb("qt.qpa.xcb");
    const QLoggingCategory ours("is.dumari.velldesk.app.screens");
    qWarning("QFont::setPointSize: Point size <= 0 (0), must be greater than 0");
    qCWarning(xcb, "QXcbConnection: XCB error: 3 (BadWindow)");
    qWarning("  OpenType support missing for \"DejaVu Sans\", script 11");
    qWarning("This plugin does not support propagateSizeHints()");
    qCWarning(ours, "a warning of the application's own");
    qInfo("an info line of the toolkit's");
    EXPECT_EQ(warnings.take(),
        QStringList({ QStringLiteral("QFont::setPointSize: Point size <= 0 (0), must be greater than 0"),
            QStringLiteral("QXcbConnection: XCB error: 3 (BadWindow)") }));
    EXPECT_TRUE(warnings.take().isEmpty());
}

// The check itself: a cut label, a bare button, a raw key, pale text (a
// label's or a delegate's) and a faint check box are faults.
TEST(ScreenCheck, FindsTheFaultsItIsFor)
{
    EXPECT_NEAR(screens::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(screens::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.02);
    for (const auto& [text, raw] : { std::pair { "settings.about.title", true }, std::pair { "in_progress", true },
             std::pair { "low", true }, std::pair { "Not Found", true }, std::pair { "notes.txt", false },
             std::pair { "Low risk", false }, std::pair { "Inbox && Sources", false },
             std::pair { "paste / ready", true }, std::pair { "NOTE", true }, std::pair { "PERSON", true },
             std::pair { "Ann · open", true }, std::pair { "2026-12-17T22:32:03.799Z", true },
             std::pair { "Created 2026-12-17T22:32", true }, std::pair { "Person · 4 mentions", false },
             std::pair { "URL", false }, std::pair { "Link, note, or long text", false } })
        EXPECT_EQ(!screens::rawTextReason(QString::fromUtf8(text), true).isEmpty(), raw) << text;
    EXPECT_FALSE(screens::rawTextReason(QStringLiteral("Inbox & Sources"), true).isEmpty()) << "a mnemonic";

    QWidget window;
    window.setObjectName(QStringLiteral("w"));
    window.resize(300, 320);
    auto* layout = new QVBoxLayout(&window);
    auto* cut = new QLabel(QStringLiteral("A label far too long for the little room it has"), &window);
    cut->setObjectName(QStringLiteral("cut"));
    cut->setMinimumWidth(1);
    cut->setMaximumWidth(60);
    layout->addWidget(cut);
    auto* bare = new QPushButton(&window);
    bare->setObjectName(QStringLiteral("bare"));
    layout->addWidget(bare);
    auto* pale = new QLabel(QStringLiteral("Pale"), &window);
    pale->setObjectName(QStringLiteral("pale"));
    pale->setStyleSheet(QStringLiteral("color: #dddddd; background: #ffffff;"));
    layout->addWidget(pale);
    auto* holder = new QWidget(&window);
    holder->setFixedSize(60, 30);
    auto* clipped = new QPushButton(QStringLiteral("Clipped"), holder);
    clipped->setObjectName(QStringLiteral("clipped"));
    clipped->setGeometry(0, 0, 200, 30);
    layout->addWidget(holder);
    // Texts an item view's delegate paints are read as drawn.
    auto* list = new QListWidget(&window);
    list->setObjectName(QStringLiteral("list"));
    list->addItem(QStringLiteral("Material / note / 2026-12-17T22:32:03.799Z"));
    auto* faint = new QListWidgetItem(QStringLiteral("Processing"), list);
    faint->setForeground(QColor(0xFF, 0x95, 0x00));
    layout->addWidget(list);
    // A check box whose mark's edge is as pale as the window around it.
    auto* box = new QCheckBox(QStringLiteral("Keep it"), &window);
    box->setObjectName(QStringLiteral("box"));
    box->setStyleSheet(QStringLiteral("QCheckBox::indicator { border: 1px solid #f0f0f0; background: #ffffff; }"));
    layout->addWidget(box);
    // A page whose content is wider than its pane.
    auto* page = new QScrollArea(&window);
    page->setObjectName(QStringLiteral("page"));
    page->setWidgetResizable(true);
    auto* wide = new QWidget(page);
    wide->setMinimumSize(600, 10);
    page->setWidget(wide);
    layout->addWidget(page);
    // A framed button whose label runs into its frame (the same label plain,
    // as a text button, is fine), and a combo box too narrow for its choice.
    const int labelWidth = QFontMetrics(window.font()).horizontalAdvance(QStringLiteral("Approve"));
    auto* tight = new QPushButton(QStringLiteral("Approve"), &window);
    tight->setObjectName(QStringLiteral("tight"));
    tight->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid #888888; padding: 4px 0; background: #eeeeee; }"));
    tight->setFixedWidth(labelWidth + 10);
    auto* plain = new QPushButton(QStringLiteral("Approve"), &window);
    plain->setObjectName(QStringLiteral("plain"));
    plain->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 4px 0; background: transparent; }"));
    plain->setFixedWidth(labelWidth + 10);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(tight);
    buttons->addWidget(plain);
    layout->addLayout(buttons);
    auto* narrow = new QComboBox(&window);
    narrow->setObjectName(QStringLiteral("narrow"));
    narrow->addItem(QStringLiteral("Double-tap the push-to-talk key"));
    narrow->setFixedWidth(120);
    layout->addWidget(narrow);
    window.resize(300, 420);
    window.show();
    QCoreApplication::processEvents();
    const QStringList faults
        = screens::faultsOf(window, window.grab().toImage().convertToFormat(QImage::Format_ARGB32));
    const auto has = [&](const char* name, const char* what) {
        return std::any_of(faults.begin(), faults.end(), [&](const QString& fault) {
            return fault.startsWith(QLatin1String(name)) && fault.contains(QLatin1String(what));
        });
    };
    EXPECT_TRUE(has("cut", "needs")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("bare", "neither text nor an icon")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("page", "scrolls sideways")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("pale", "contrast")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("pale", "a style sheet of its own")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("clipped", "cut by the edge")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("list", "a date as the service writes it")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("list", "\"Processing\" drawn at contrast")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("box", "its mark's edge")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("tight", "runs within")) << faults.join('\n').toStdString();
    EXPECT_FALSE(has("plain", "runs within")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has("narrow", "its choice needs")) << faults.join('\n').toStdString();
}

// The keyboard's check: a control below the fold of a page that Tab leaves
// out of view, and a list the mouse picks from and the keyboard never
// reaches, are faults; the application's style scrolls the control in.
TEST(FocusCheck, FindsAStopLeftOutOfViewAndAListTheKeyboardCannotReach)
{
    QWidget window;
    window.setObjectName(QStringLiteral("w"));
    auto* layout = new QVBoxLayout(&window);
    auto* top = new QPushButton(QStringLiteral("Top"), &window);
    top->setObjectName(QStringLiteral("top"));
    layout->addWidget(top);
    auto* page = new QScrollArea(&window);
    page->setWidgetResizable(true);
    page->setFixedHeight(120);
    auto* content = new QWidget(page);
    auto* column = new QVBoxLayout(content);
    column->addSpacing(400);
    auto* below = new QPushButton(QStringLiteral("Below the fold"), content);
    below->setObjectName(QStringLiteral("below"));
    column->addWidget(below);
    page->setWidget(content);
    layout->addWidget(page);
    auto* list = new QListWidget(&window);
    list->setObjectName(QStringLiteral("list"));
    list->addItems({ QStringLiteral("One"), QStringLiteral("Two") });
    list->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(list);
    window.resize(300, 360);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    const auto has = [](const QStringList& faults, const char* name, const char* what) {
        return std::any_of(faults.begin(), faults.end(), [&](const QString& fault) {
            return fault.startsWith(QLatin1String(name)) && fault.contains(QLatin1String(what));
        });
    };
    // Without the application's style (which an earlier screen may have
    // installed for the whole process).
    const QList<ApplicationStyle*> styles = qApp->findChildren<ApplicationStyle*>();
    for (ApplicationStyle* style : styles)
        qApp->removeEventFilter(style);
    const QStringList faults = focusFaultsOf(window);
    for (ApplicationStyle* style : styles)
        qApp->installEventFilter(style);
    EXPECT_TRUE(has(faults, "qt_scrollarea_viewport/below", "out of view")) << faults.join('\n').toStdString();
    EXPECT_TRUE(has(faults, "list", "cannot reach")) << faults.join('\n').toStdString();
    EXPECT_EQ(page->verticalScrollBar()->value(), 0) << "the check leaves the page where it was";
    {
        ApplicationStyle scrolling;
        const QStringList styled = focusFaultsOf(window);
        EXPECT_FALSE(has(styled, "qt_scrollarea_viewport/below", "out of view")) << styled.join('\n').toStdString();
    }
}
