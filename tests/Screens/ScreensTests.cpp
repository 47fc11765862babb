// Every screen of the application, in English and Russian, light and dark, at
// the window's default size and at its smallest (the main ones also at what a
// small screen leaves), looked over by faultsOf().
// With VELLDESK_SCREENSHOT_DIR set, each one is also written there as a PNG
// (scripts/screenshots).
#include "Client/InboxClient.h"
#include "Client/RecordingsClient.h"
#include "Core/PermissionNotices.h"
#include "Design/FolderNameSheet.h"
#include "Inbox/InboxView.h"
#include "Inbox/InboxViewModel.h"
#include "MainWindow/FolderSheetFlow.h"
#include "MainWindow/MainView.h"
#include "Screens/ScreensFixture.h"
#include "Shell/AppCommands.h"
#include "Shell/TrayPanel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;
using namespace vell::test::screens;

TEST_F(MainWindowScreens, EverySidebarSectionTheRecordingDetailAndTheFolderSheet)
{
    signIn();
    // Materials of both kinds the application saves, one with a link far
    // wider than any pane, and a recording in the trash.
    const QString longUrl = QStringLiteral("https://velldesk.example/reading/")
        + QStringLiteral("a-very-long-path-segment-that-never-breaks-").repeated(6) + QStringLiteral("end");
    const Item article = run(state->apiClient().inbox().createItem(QStringLiteral("url"), QStringLiteral("article"),
        QStringLiteral("Reading for the offsite"), std::nullopt, longUrl, std::nullopt));
    run(state->apiClient().inbox().createItem(QStringLiteral("paste"), QStringLiteral("note"),
        QStringLiteral("Notes from the call"), QStringLiteral("Follow up with Anna about the budget."), std::nullopt,
        std::nullopt));
    for (int poll = 0; poll < 3; ++poll)
        run(state->apiClient().inbox().getItem(QString::fromStdString(article.id)));
    const auto recordings
        = run(state->apiClient().recordings().listRecordings(0, 50, std::nullopt, std::nullopt, false));
    ASSERT_FALSE(recordings.empty());
    // Content of real length: the newest recording's title is a sentence, and
    // the service repeats it in the summary's topics and the transcript.
    run(state->apiClient().recordings().updateRecording(
        QString::fromStdString(recordings.front().id), realLengthTitle(), std::nullopt));
    const QString trashed = QString::fromStdString(recordings.back().id);
    run(state->apiClient().recordings().deleteRecording(trashed, false));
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
        // On a small screen the window is made at the size it first takes
        // there, as the application makes it: growing while its content
        // first lays out is growth too.
        auto window = showWindow(variant);
        const QSize firstSize = firstWindowSize(variant);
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
        // A running recording: Pause and a red Stop.
        recorder->setCurrentRecordingId(QStringLiteral("rec-live"));
        recorder->setPhase(RecordingPhase::recording);
        recorder->setDuration(754);
        panel.showState();
        spin(100);
        inspect(QStringLiteral("tray-panel-running"), variant, panel, panel.size(), false);
        // A paused recording: Resume and a red Stop.
        recorder->setPaused(true);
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
