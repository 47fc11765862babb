/*
 * Builds application windows and passes them to the screen check. Each test gets its own
 * ScreenRunner; the main-window part signs in, composes the window from stores and page builders,
 * and shows it at a variant's size. A variant is applied before its window is inspected, since the
 * runner remembers the last one applied. Much of the composition points at plain members of the
 * fixture, so a window must not outlive them.
 */
#include "Screens/ScreensFixture.h"

#include "Agent/DesktopAgentRunner.h"
#include "Agent/DeterministicDesktopActuator.h"
#include "App/MainWindowPageBuilders.h"
#include "Client/APIClient.h"
#include "Dictation/Stores/DictationDictionaryStore.h"
#include "MainWindow/ContentView.h"
#include "MainWindow/MainWindowMotion.h"
#include "Settings/ServiceSectionsModel.h"
#include "Settings/SettingsView.h"
#include "Shell/ClientShellBackend.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace vell::test::screens {

ScreensTest::ScreensTest() = default;
ScreensTest::~ScreensTest() = default;

void ScreensTest::SetUp()
{
    ShellFixture::SetUp();
    mainwindowmotion::setDurationScale(0);
    variables[QStringLiteral("VELL_API_BASE_URL")] = dev.baseUrl().toString();
    variables[QStringLiteral("VELL_SKIP_ONBOARDING")] = QStringLiteral("1");
    // Comes after the base set-up, whose settings and language it holds by reference. From here on
    // the toolkit's warnings are collected.
    runner = std::make_unique<ScreenRunner>(*appSettings, *language);
}

void ScreensTest::TearDown()
{
    // Goes first, while the settings it refers to still live: its destructor puts back English and
    // the light theme, and fails the test on warnings not yet taken.
    runner.reset();
    settle();
}

void ScreensTest::apply(const Variant& variant)
{
    runner->apply(variant);
}

// The variant passed here is ignored: size and picture name follow the last apply().
void ScreensTest::inspect(const QString& screen, const Variant&, QWidget& window, QSize size, bool resizable)
{
    runner->inspect(screen, window, size, resizable);
}

MainWindowScreens::MainWindowScreens()
    : detailDialogs(std::make_shared<QuietDetailPresenter>())
{
}

MainWindowScreens::~MainWindowScreens() = default;

std::unique_ptr<ContentView> MainWindowScreens::makeWindow()
{
    // One window at a time: another call frees the stores and the composition the earlier window
    // was built on.
    historyStore = std::make_unique<DictationHistoryStore>(writer, dir.filePath(QStringLiteral("history")));
    historyStore->addEntry(QStringLiteral("Send the budget to Anna before Friday"), std::nullopt, 3.5);
    dictionaryStore = std::make_unique<DictationDictionaryStore>(writer, dir.filePath(QStringLiteral("words")));
    dictionaryStore->addWord(QStringLiteral("Atlas"), std::nullopt);
    MainWindowComposition::Parts parts { state.get(), language.get(), nullptr, appSettings.get(), historyStore.get(),
        dictionaryStore.get(), &clipboard, {} };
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
    // The services are gathered when the page is built, not here.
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

// The smallest variant also opens at 1200x800; inspect() shrinks it later, if the window is
// resizable.
QSize MainWindowScreens::firstWindowSize(const Variant& variant)
{
    return variant.smallScreen ? smallScreenSize(QSize(1200, 800)) : QSize(1200, 800);
}

std::unique_ptr<ContentView> MainWindowScreens::showWindow(const Variant& variant)
{
    auto window = makeWindow();
    window->resize(firstWindowSize(variant));
    window->show();
    waitForIdle(300);
    return window;
}

void MainWindowScreens::signIn()
{
    defaults->setValue(QStringLiteral("nativeOnboardingV5PreAuthCompleted"), true);
    backendFactory = [](APIClient& client) { return std::make_unique<ClientShellBackend>(client); };
    make();
    settle();
    const auto account = dev.seededAccount();
    run(state->signIn(account.email, account.password));
    // A failed assertion leaves this method only; the calling test runs on unless it checks for a
    // fatal failure.
    ASSERT_TRUE(state->isAuthenticated());
}

void MainWindowScreens::waitForIdle(int milliseconds)
{
    // Waits the whole time, even if nothing is left to do.
    spin(milliseconds);
}

void MainWindowScreens::waitUntilLoaded(const QWidget& detail)
{
    const auto loaded = [&] {
        const auto* date = detail.findChild<QLabel*>(QStringLiteral("recording-date"));
        return date && date->isVisible() && !date->text().isEmpty();
    };
    // Looks the label up afresh every 50 ms, for at most 200 rounds. A window never shown uses
    // them all up, as its label is not visible.
    for (int waited = 0; !loaded() && waited < 10000; waited += 50)
        spin(50);
    EXPECT_TRUE(loaded()) << "the recording's page did not load";
    waitForIdle();
}

void MainWindowScreens::inspectBelow(
    const QString& screen, const Variant& variant, QWidget& window, const char* areaName)
{
    auto* holder = window.findChild<QWidget*>(QString::fromLatin1(areaName));
    auto* area = holder ? holder->findChild<QAbstractScrollArea*>() : nullptr;
    if (!area)
        return;
    QScrollBar* bar = area->verticalScrollBar();
    // Numbering starts at 2, leaving the unscrolled view to the caller. With a maximum of 1000 and
    // a page step of 400, the bar stops at 400, 800 and 1000, giving "-2", "-3" and "-4"; ten
    // views at most.
    for (int page = 2; bar->value() < bar->maximum() && page < 12; ++page) {
        bar->setValue(bar->value() + bar->pageStep());
        waitForIdle(60);
        inspect(screen + QLatin1Char('-') + QString::number(page), variant, window, window.size(), false);
    }
    bar->setValue(0);
}

} // namespace vell::test::screens
