#include "Core/AppSettings.h"
#include "Core/PermissionNotices.h"
#include "Design/DesignSystem.h"
#include "Design/FolderNameSheet.h"
#include "Design/VellComponents.h"
#include "MainWindow/BulkSelectionDetailView.h"
#include "MainWindow/CompletedRecordingFlow.h"
#include "MainWindow/FolderSheetFlow.h"
#include "MainWindow/ImportViewModel.h"
#include "MainWindow/MainSidebar.h"
#include "MainWindow/MainWindowBanners.h"
#include "MainWindow/MainWindowNotices.h"
#include "MainWindow/RecordingListColumn.h"
#include "MainWindowFixture.h"
#include "Shell/ClientShellBackend.h"
#include "UI/EmptyStateView.h"
#include "UI/SymbolIcons.h"
#include "support/LogCapture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <set>

using namespace std::chrono_literals;

namespace vell::test {

namespace {

using Kind = SidebarSection::Kind;
using Screen = ContentView::Screen;

QByteArray recording(const char* id, const char* folder = nullptr)
{
    QByteArray json
        = QByteArray(R"({"id":")") + id + R"(","type":"meeting","status":"ready","created_at":"2025-01-31T09:30:00Z")";
    if (folder)
        json += QByteArray(R"(,"folder_id":")") + folder + "\"";
    return json + "}";
}

QByteArray detail(const char* id)
{
    return QByteArray(R"({"id":")") + id
        + R"(","type":"meeting","status":"ready","created_at":"2025-01-31T09:30:00Z","segments":[]})";
}

} // namespace

class RootTest : public MainWindowFixture { };

TEST_F(RootTest, OnboardingBeforeSignInComesBeforeTheLoadingState)
{
    sessions->save(QStringLiteral("saved-access"), QStringLiteral("saved-refresh"));
    make();
    makeRoot();
    EXPECT_EQ(root->screen(), Screen::preAuthOnboarding);
    EXPECT_EQ(root->screenWidget()->objectName(), QStringLiteral("fake-onboarding-pre"));
}

TEST_F(RootTest, LoadingWhileTheSavedSignInIsChecked)
{
    defaults->setValue(AppSettings::storedName(AppSettings::Key::onboardingV5PreAuthCompleted), true);
    sessions->save(QStringLiteral("saved-access"), QStringLiteral("saved-refresh"));
    auto gate = std::make_shared<FakeGate>();
    service.on("GET", "/api/auth/me")
        .reply(
            FakeResponse::json(200, R"({"id":"u1","email":"a@b.c","created_at":"2025-01-31T09:30:00Z"})").after(gate));
    backendFactory = [](APIClient& client) { return std::make_unique<ClientShellBackend>(client); };
    make();
    makeRoot();
    EXPECT_EQ(root->screen(), Screen::loading);
    EXPECT_EQ(root->screenWidget()->objectName(), QStringLiteral("root-loading"));
    gate->open();
    EXPECT_TRUE(waitFor([&] { return root->screen() == Screen::postAuthOnboarding; }));
}

TEST_F(RootTest, ScreensFollowTheState)
{
    defaults->setValue(AppSettings::storedName(AppSettings::Key::onboardingV5PreAuthCompleted), true);
    sessions->save(QStringLiteral("saved-access"), QStringLiteral("saved-refresh"));
    make();
    makeRoot();
    settle();
    // Signed in, but this user has not done the pages after sign-in.
    EXPECT_EQ(root->screen(), Screen::postAuthOnboarding);
    state->completePostAuthOnboarding();
    EXPECT_EQ(root->screen(), Screen::main);
    ASSERT_NE(root->mainView(), nullptr);
    state->invalidateSession();
    settle();
    EXPECT_EQ(root->screen(), Screen::signIn);
    EXPECT_EQ(root->screenWidget()->objectName(), QStringLiteral("auth-view"));
}

TEST_F(RootTest, PermissionBannersOneAtATimeUntilTheApplicationIsActiveAgain)
{
    permissions.mic = PermissionProbe::MicrophoneStatus::denied;
    permissions.trusted = false;
    mainView();
    state->permissionNotices().refreshMissingPermissions(true);
    ASSERT_TRUE(root->shownBannerKind());
    EXPECT_EQ(*root->shownBannerKind(), MissingPermission::microphone);
    auto* banner = static_cast<FakeBanner*>(root->permissionBanner());
    banner->onPrimary();
    EXPECT_TRUE(permissions.actions.join(u' ').contains(QStringLiteral("microphone")));
    static_cast<FakeBanner*>(root->permissionBanner())->onDismiss();
    ASSERT_TRUE(root->shownBannerKind());
    EXPECT_EQ(*root->shownBannerKind(), MissingPermission::accessibility);
    static_cast<FakeBanner*>(root->permissionBanner())->onDismiss();
    EXPECT_FALSE(root->shownBannerKind());
    EXPECT_EQ(root->permissionBanner(), nullptr);
    // The application becomes active: both come back.
    state->permissionNotices().refreshMissingPermissions(true);
    ASSERT_TRUE(root->shownBannerKind());
    EXPECT_EQ(*root->shownBannerKind(), MissingPermission::microphone);
    // While a recording runs no banner shows.
    run(state->startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt));
    EXPECT_FALSE(root->shownBannerKind());
}

TEST_F(RootTest, DictationErrorAlertOverEveryScreen)
{
    struct Case {
        QString error;
        bool panes;
        int buttons;
    };
    const std::vector<Case> cases {
        { QStringLiteral("Microphone permission denied. Open System Settings -> Privacy & Security -> Microphone and "
                         "enable VellDesk."),
            true, 2 },
        { QStringLiteral("Microphone permission denied."), false, 1 },
        { QStringLiteral("microphone permission denied."), true, 1 },
        { QStringLiteral("Connection lost"), true, 1 },
    };
    make();
    makeRoot();
    ASSERT_EQ(root->screen(), Screen::preAuthOnboarding);
    // While the user types into another window, the alert waits: nothing of
    // ours takes the focus. It shows once the window is active again.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    dictationError = QStringLiteral("Connection lost");
    Q_EMIT dictation.changed();
    settle();
    EXPECT_TRUE(dialogs.alerts.empty());
    EXPECT_TRUE(dictationError);
    dialogs.answers.push_back(0);
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    settle();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts.back().message, QStringLiteral("Connection lost"));
    EXPECT_FALSE(dictationError);
    for (const Case& c : cases) {
        panes.available = c.panes;
        dialogs.answers.push_back(0);
        dictationError = c.error;
        Q_EMIT dictation.changed();
        settle();
        ASSERT_FALSE(dialogs.alerts.empty());
        const MainWindowAlert& alert = dialogs.alerts.back();
        EXPECT_EQ(alert.title, QStringLiteral("Dictation Error"));
        EXPECT_EQ(alert.message, c.error);
        EXPECT_EQ(int(alert.buttons.size()), c.buttons) << c.error.toStdString();
        EXPECT_FALSE(dictationError) << "closing the alert clears the error";
    }
    EXPECT_EQ(panes.opened, QStringList { QStringLiteral("settings:privacy/microphone") });
}

class MainViewTest : public MainWindowFixture { };

TEST_F(MainViewTest, StartsOnTheInboxInTwoColumns)
{
    MainView& view = mainView();
    EXPECT_EQ(view.selectedSection(), SidebarSection::of(Kind::inbox));
    EXPECT_FALSE(view.showsListColumn());
    EXPECT_TRUE(view.listColumn()->isHidden());
    EXPECT_EQ(view.detailContentKind(), QStringLiteral("inbox"));
    EXPECT_EQ(view.sidebar()->highlightedRow(), QStringLiteral("sidebar-inbox"));
    EXPECT_FALSE(service.requests("GET", "/api/folders").isEmpty()) << "the library loads when shown";
}

TEST_F(MainViewTest, DesktopAgentRunsOnTheInboxOnlyWhileAllowed)
{
    defaults->setValue(AppSettings::storedName(AppSettings::Key::desktopComputerUseEnabled), true);
    MainView& view = mainView();
    ASSERT_NE(view.desktopAgent(), nullptr);
    EXPECT_TRUE(waitFor([&] { return view.desktopAgent()->isRunning(); })) << "started after the first library refresh";
    view.setSelectedSection(SidebarSection::of(Kind::brain));
    EXPECT_FALSE(view.desktopAgent()->isRunning());
    view.setSelectedSection(SidebarSection::of(Kind::inbox));
    EXPECT_TRUE(view.desktopAgent()->isRunning());
    appSettings->setDesktopComputerUseEnabled(false);
    EXPECT_FALSE(view.desktopAgent()->isRunning());
    root->hide();
    appSettings->setDesktopComputerUseEnabled(true);
    EXPECT_FALSE(view.desktopAgent()->isRunning()) << "never while the window is off screen";
}

TEST_F(MainViewTest, NavigationNames)
{
    MainView& view = mainView();
    const std::vector<std::pair<QString, std::optional<Kind>>> cases { { QStringLiteral("review"), Kind::brain },
        { QStringLiteral("agents"), Kind::inbox }, { QStringLiteral("trash"), Kind::trash },
        { QStringLiteral("vell"), Kind::inbox }, { QStringLiteral("history"), Kind::history },
        { QStringLiteral("settings"), std::nullopt }, { QStringLiteral("Search"), std::nullopt },
        { QStringLiteral("search"), Kind::search } };
    for (const auto& [name, expected] : cases) {
        view.setSelectedSection(SidebarSection::of(Kind::dictionary));
        Q_EMIT events.navigateTo(name);
        EXPECT_EQ(view.selectedSection()->kind, expected.value_or(Kind::dictionary)) << name.toStdString();
    }
    Q_EMIT events.navigateToSettings();
    EXPECT_EQ(view.selectedSection()->kind, Kind::settings);
}

// The sidebar's rows come from the sections table, in the sidebar's order,
// the New Folder row and the folders among them.
TEST_F(MainViewTest, SidebarRowsInTheirOrder)
{
    MainView& view = mainView();
    QStringList rows;
    for (const QPushButton* button : view.sidebar()->findChildren<QPushButton*>()) {
        const QString name = button->objectName();
        if (name.startsWith(QLatin1String("sidebar-")) && !name.startsWith(QLatin1String("sidebar-folder-")))
            rows << name;
    }
    const QStringList expected { QStringLiteral("sidebar-inbox"), QStringLiteral("sidebar-brain"),
        QStringLiteral("sidebar-trash"), QStringLiteral("sidebar-new-folder"), QStringLiteral("sidebar-history"),
        QStringLiteral("sidebar-dictionary"), QStringLiteral("sidebar-search"), QStringLiteral("sidebar-settings") };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(view.sidebar()->row(QStringLiteral("sidebar-history"))->text(), QStringLiteral("History"));
    // Each row draws its own symbol.
    const std::pair<const char*, const char*> symbolOfRow[] = { { "sidebar-inbox", "tray.full" },
        { "sidebar-brain", "brain" }, { "sidebar-trash", "trash" }, { "sidebar-new-folder", "folder.badge.plus" },
        { "sidebar-history", "clock" }, { "sidebar-dictionary", "book" }, { "sidebar-search", "magnifyingglass" },
        { "sidebar-settings", "gear" } };
    for (const auto& [row, symbol] : symbolOfRow) {
        const QImage drawn = view.sidebar()->row(QLatin1String(row))->icon().pixmap(24, 24).toImage();
        EXPECT_FALSE(drawn.isNull()) << row;
        EXPECT_EQ(drawn, symbols::icon(QLatin1String(symbol)).pixmap(24, 24).toImage()) << row;
    }

    // Assistive technologies hear the places as page tabs, the chosen one
    // selected, and press one through its action; New Folder is a button.
    QPushButton* historyRow = view.sidebar()->row(QStringLiteral("sidebar-history"));
    QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(historyRow);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->role(), QAccessible::PageTab);
    EXPECT_EQ(tab->text(QAccessible::Name), QStringLiteral("History"));
    EXPECT_FALSE(tab->state().selected);
    ASSERT_TRUE(tab->actionInterface());
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(tab->state().selected);
    EXPECT_TRUE(historyRow->isChecked());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view.sidebar()->row(QStringLiteral("sidebar-new-folder")))->role(),
        QAccessible::Button);
}

// Every kind of section has one entry of the table, and every page is named
// after a section and found again by that name.
TEST(SectionTableTest, EveryKindAndPageHasItsEntry)
{
    std::set<std::string> caseNames;
    // settings is the last of both enums.
    for (int value = 0; value <= static_cast<int>(Kind::settings); ++value) {
        const auto kind = static_cast<Kind>(value);
        const auto entries = std::count_if(sectionTable().begin(), sectionTable().end(),
            [kind](const SectionInfo& info) { return info.kind == kind; });
        EXPECT_EQ(entries, 1) << value;
        EXPECT_EQ(sectionInfo(kind).kind, kind) << value;
        caseNames.insert(sectionInfo(kind).caseName);
    }
    EXPECT_EQ(caseNames.size(), sectionTable().size());
    for (int value = 0; value <= static_cast<int>(SectionPageKind::settings); ++value) {
        const auto page = static_cast<SectionPageKind>(value);
        EXPECT_EQ(sectionPageNamed(sectionPageName(page)), page) << value;
    }
    EXPECT_FALSE(sectionPageNamed(QStringLiteral("folder"))) << "a section that shares the inbox page names none";
    EXPECT_FALSE(showsListColumn(SidebarSection::of(Kind::review)));
    EXPECT_TRUE(showsListColumn(SidebarSection::of(Kind::trash)));
}

TEST_F(MainViewTest, ColumnRuleOnTheMeasuredWidth)
{
    MainView& view = mainView();
    view.applyColumnVisibility(1143);
    EXPECT_EQ(view.columnVisibility(), MainView::ColumnVisibility::all) << "two columns keep the sidebar";
    view.setSelectedSection(SidebarSection::of(Kind::trash));
    EXPECT_EQ(view.columnVisibility(), MainView::ColumnVisibility::doubleColumn) << "applied at once";
    EXPECT_TRUE(view.sidebar()->isHidden());
    view.applyColumnVisibility(1144);
    EXPECT_EQ(view.columnVisibility(), MainView::ColumnVisibility::all);
    view.applyColumnVisibility(1143);
    view.setSelectedSection(SidebarSection::folder(QStringLiteral("f1")));
    EXPECT_EQ(view.columnVisibility(), MainView::ColumnVisibility::all);
    EXPECT_FALSE(view.sidebar()->isHidden());
    view.applyColumnVisibility(0);
    EXPECT_EQ(view.lastMeasuredLayoutWidth(), 1143);
}

TEST_F(MainViewTest, PendingSelectionSurvivesAnotherSection)
{
    MainView& view = mainView();
    view.setSelectedSection(SidebarSection::of(Kind::search));
    view.selectRecording(QStringLiteral("r1"), SidebarSection::of(Kind::trash));
    EXPECT_EQ(view.selectedSection()->kind, Kind::trash);
    EXPECT_EQ(view.selectedRecordingIds(), QSet<QString> { QStringLiteral("r1") });
    EXPECT_FALSE(view.pendingRecordingSelection());

    // With Trash already shown the id is selected at once.
    view.selectRecording(QStringLiteral("r2"), SidebarSection::of(Kind::trash));
    EXPECT_EQ(view.selectedRecordingIds(), QSet<QString> { QStringLiteral("r2") });
    // Any other change of section empties the selection.
    view.setSelectedSection(SidebarSection::of(Kind::brain));
    EXPECT_TRUE(view.selectedRecordingIds().isEmpty());

    // The Inbox opens a recording as its pending detail.
    view.selectRecording(QStringLiteral("r3"), SidebarSection::of(Kind::inbox));
    ASSERT_TRUE(view.pendingInboxDetail());
    EXPECT_EQ(view.pendingInboxDetail()->id, "r3");
    EXPECT_TRUE(view.selectedRecordingIds().isEmpty());
    ASSERT_FALSE(sectionRequests.empty());
    ASSERT_TRUE(sectionRequests.back().pendingDetail);
    EXPECT_EQ(sectionRequests.back().pendingDetail->id, "r3");
    Q_EMIT sectionRequests.back().pageEvents->pendingDetailConsumed();
    EXPECT_FALSE(view.pendingInboxDetail());
}

TEST_F(MainViewTest, DetailColumnByListSection)
{
    recordingsReply("[" + recording("r1") + "," + recording("r2") + "]", "[" + recording("t1") + "]");
    MainView& view = mainView();
    view.setSelectedSection(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return view.library().recordings().size() == 2; }));
    EXPECT_EQ(view.detailContentKind(), QStringLiteral("new"));
    EXPECT_EQ(view.listColumn()->title()->text(), QStringLiteral("Workspace"));
    EXPECT_EQ(view.listColumn()->count()->text(), QStringLiteral("2"));
    view.setSelectedRecordingIds({ QStringLiteral("r1") });
    EXPECT_EQ(view.detailContentKind(), QStringLiteral("detail"));
    EXPECT_EQ(detailRequests.back().identity(), QStringLiteral("active-r1"));
    view.setSelectedRecordingIds({ QStringLiteral("r1"), QStringLiteral("r2") });
    EXPECT_EQ(view.detailContentKind(), QStringLiteral("bulk"));
    view.setSelectedSection(SidebarSection::of(Kind::trash));
    EXPECT_EQ(view.detailContentKind(), QStringLiteral("empty"));
    EXPECT_EQ(view.listColumn()->title()->text(), QStringLiteral("Trash"));
    view.selectRecording(QStringLiteral("r1"), SidebarSection::of(Kind::trash));
    EXPECT_EQ(detailRequests.back().identity(), QStringLiteral("trash-r1"));
    EXPECT_EQ(detailRequests.back().mode, RecordingDetailPageRequest::Mode::trash);
    // The detail page's delete empties the selection and reloads.
    const auto lists = service.requests("GET", "/api/recordings").size();
    Q_EMIT detailRequests.back().pageEvents->recordingDeleted();
    waitForNetwork();
    EXPECT_TRUE(view.selectedRecordingIds().isEmpty());
    EXPECT_GT(service.requests("GET", "/api/recordings").size(), lists);
}

TEST_F(MainViewTest, DetailPagesAreKeptAndUpdatedInPlace)
{
    recordingsReply("[" + recording("r1") + "," + recording("r2") + "," + recording("r3") + "]", "[]");
    MainView& view = mainView();
    QWidget* inbox = view.detailContent();
    ASSERT_TRUE(inbox);
    view.setSelectedSection(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return view.library().recordings().size() == 3; }));
    QWidget* newRecording = view.detailContent();

    // Another recording, and the other mode: the same page shows it.
    view.setSelectedRecordingIds({ QStringLiteral("r1") });
    QWidget* detail = view.detailContent();
    EXPECT_EQ(detail->objectName(), QStringLiteral("fake-detail-active-r1"));
    view.setSelectedRecordingIds({ QStringLiteral("r2") });
    EXPECT_EQ(view.detailContent(), detail);
    EXPECT_EQ(detail->objectName(), QStringLiteral("fake-detail-active-r2"));

    // A selection of another size: the same pane counts it.
    view.setSelectedRecordingIds({ QStringLiteral("r1"), QStringLiteral("r2") });
    auto* bulk = qobject_cast<BulkSelectionDetailView*>(view.detailContent());
    ASSERT_TRUE(bulk);
    view.setSelectedRecordingIds({ QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3") });
    EXPECT_EQ(view.detailContent(), bulk);
    EXPECT_EQ(bulk->emptyState()->title(), QStringLiteral("3 Recordings Selected"));

    // Back again: each page is the one shown before.
    view.setSelectedRecordingIds({});
    EXPECT_EQ(view.detailContent(), newRecording);
    view.setSelectedSection(SidebarSection::of(Kind::inbox));
    EXPECT_EQ(view.detailContent(), inbox);
    EXPECT_TRUE(inbox->isVisible());
    EXPECT_FALSE(detail->isVisible());
}

// The list column's header (a 22-pt semibold serif title, a 12-pt medium
// count) and its two empty states.
TEST_F(MainViewTest, TheListColumnHeaderAndBothEmptyStates)
{
    MainView& view = mainView();
    const struct {
        OptionalSection section;
        const char* title;
        const char* emptyTitle;
        const char* symbol;
        const char* description;
    } cases[] = {
        { std::nullopt, "Workspace", "No Recordings", "waveform", "Start a recording to see it here." },
        { SidebarSection::of(Kind::trash), "Trash", "Trash is Empty", "trash",
            "Deleted recordings appear here until you permanently remove them." },
    };
    for (const auto& c : cases) {
        view.setSelectedSection(c.section);
        RecordingListColumn* column = view.listColumn();
        ASSERT_TRUE(column) << c.title;
        ASSERT_TRUE(waitFor([&] { return column->bodyState() == QLatin1String("empty"); })) << c.title;
        auto* title = column->findChild<QLabel*>(QStringLiteral("library-list-title"));
        auto* count = column->findChild<QLabel*>(QStringLiteral("library-list-count"));
        EXPECT_EQ(title->text(), QLatin1String(c.title));
        EXPECT_EQ(count->text(), QStringLiteral("0"));
        auto* empty = column->findChild<EmptyStateView*>(QStringLiteral("library-list-empty"));
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->isVisibleTo(column));
        EXPECT_EQ(empty->title(), QLatin1String(c.emptyTitle));
        EXPECT_EQ(empty->description(), QString::fromLatin1(c.description));
        EXPECT_EQ(empty->iconName(), QLatin1String(c.symbol));

        EXPECT_EQ(title->font().pointSize(), 22);
        EXPECT_EQ(title->font().weight(), QFont::DemiBold);
        EXPECT_EQ(title->font(), design::title2()) << "the serif face";
        EXPECT_EQ(count->font().pointSize(), 12);
        EXPECT_EQ(count->font().weight(), QFont::Medium);
        EXPECT_EQ(count->property(design::kTextToneProperty).toString(), design::toneName(design::TextTone::secondary));
    }
}

TEST_F(MainViewTest, DeletePermanentlyAsksWithTheCountOnEveryRoad)
{
    recordingsReply("[]", "[" + recording("t1") + "," + recording("t2") + "]");
    service.on("DELETE", "/api/recordings/*").reply(204, "");
    service.on("POST", "/api/recordings/bulk").reply(200, R"({"processed":2,"failed":0})");
    MainView& view = mainView();
    view.setSelectedSection(SidebarSection::of(Kind::trash));
    ASSERT_TRUE(waitFor([&] { return view.library().trashedRecordings().size() == 2; }));
    view.setSelectedRecordingIds({ QStringLiteral("t1"), QStringLiteral("t2") });
    RecordingListColumn* column = view.listColumn();
    EXPECT_TRUE(column->restoreButton()->isEnabled());
    EXPECT_TRUE(column->permanentDeleteButton()->isEnabled());
    EXPECT_TRUE(column->moveToTrashButton()->isHidden());
    recordingDialogs.confirm = false;
    column->permanentDeleteButton()->click();
    settle();
    EXPECT_EQ(recordingDialogs.permanentDeleteCounts, QList<int> { 2 });
    EXPECT_EQ(view.selectedRecordingIds().size(), 2) << "refused: nothing was deleted";
    recordingDialogs.confirm = true;
    view.detailContent()->findChild<QPushButton*>(QStringLiteral("bulk-selection-delete"))->click();
    EXPECT_TRUE(waitFor([&] { return view.selectedRecordingIds().isEmpty(); }));
    EXPECT_EQ(recordingDialogs.permanentDeleteCounts, (QList<int> { 2, 2 }));
}

// A bulk action that went through says so for a moment; a partly failed one
// leaves the word to the error banner.
TEST_F(MainViewTest, AFinishedBulkActionSaysSoAndAPartlyFailedOneDoesNot)
{
    recordingsReply("[]", "[" + recording("t1") + "," + recording("t2") + "]");
    service.on("POST", "/api/recordings/bulk").reply(200, R"({"processed":2,"failed":0})");
    MainView& view = mainView();
    view.setSelectedSection(SidebarSection::of(Kind::trash));
    ASSERT_TRUE(waitFor([&] { return view.library().trashedRecordings().size() == 2; }));
    view.setSelectedRecordingIds({ QStringLiteral("t1"), QStringLiteral("t2") });
    view.listColumn()->restoreButton()->click();
    ASSERT_TRUE(waitFor([&] { return view.notices().recoveryNotice().has_value(); }));
    EXPECT_EQ(view.notices().recoveryBanner()->message(), QStringLiteral("2 recordings restored."));
    EXPECT_EQ(view.notices().recoveryBanner()->accessibleName(), QStringLiteral("2 recordings restored."));
    clock.advance(8s);
    EXPECT_FALSE(view.notices().recoveryNotice());

    service.on("POST", "/api/recordings/bulk").reply(200, R"({"processed":1,"failed":1})");
    view.setSelectedRecordingIds({ QStringLiteral("t1"), QStringLiteral("t2") });
    view.listColumn()->restoreButton()->click();
    ASSERT_TRUE(waitFor([&] { return view.library().error().has_value(); }));
    EXPECT_FALSE(view.notices().recoveryNotice());
}

TEST_F(MainViewTest, RecoveryNoticeIsReplacedWithinEightSeconds)
{
    MainView& view = mainView();
    Q_EMIT notifier.pendingRecordingRecoveryNotice(QStringLiteral(" \n "));
    EXPECT_FALSE(view.notices().recoveryNotice());
    Q_EMIT notifier.pendingRecordingRecoveryNotice(QStringLiteral("First saved"));
    clock.advance(5s);
    Q_EMIT notifier.pendingRecordingRecoveryNotice(QStringLiteral("Second saved"));
    EXPECT_EQ(view.notices().recoveryBanner()->message(), QStringLiteral("Second saved"));
    clock.advance(7s);
    EXPECT_EQ(view.notices().recoveryNotice(), QStringLiteral("Second saved")) << "8 s from its own arrival";
    clock.advance(1s);
    EXPECT_FALSE(view.notices().recoveryNotice());
    EXPECT_TRUE(view.notices().recoveryBanner()->isHidden());
}

// The launch's sync recovers a killed recording before the main window is on
// screen: its notice waits and shows once the window is there, once.
TEST_F(MainViewTest, ARecoveryNoticePostedBeforeTheWindowShowsWhenItAppears)
{
    notifier.postRecoveryNotice(QStringLiteral("A recording was recovered."));
    MainView& view = mainView();
    EXPECT_FALSE(view.notices().recoveryBanner()->isHidden());
    EXPECT_TRUE(view.notices().recoveryBanner()->isVisible());
    EXPECT_EQ(view.notices().recoveryBanner()->message(), QStringLiteral("A recording was recovered."));
    EXPECT_FALSE(notifier.takeRecoveryNotice()) << "shown, so taken";
    clock.advance(8s);
    EXPECT_TRUE(view.notices().recoveryBanner()->isHidden());
    root->hide();
    root->show();
    settle();
    EXPECT_TRUE(view.notices().recoveryBanner()->isHidden()) << "a notice shows once";
}

TEST_F(MainViewTest, LibraryErrorTimerRestartsAndDismissalCancelsIt)
{
    MainView& view = mainView();
    view.library().setError(QStringLiteral("First"));
    clock.advance(3s);
    view.library().setError(QStringLiteral("Second"));
    clock.advance(5s);
    EXPECT_EQ(view.library().error(), QStringLiteral("Second"));
    clock.advance(1s);
    EXPECT_FALSE(view.library().error());
    view.library().setError(QStringLiteral("Third"));
    clock.advance(2s);
    view.notices().libraryErrorBanner()->dismissButton()->click();
    EXPECT_FALSE(view.library().error());
    view.library().setError(QStringLiteral("Fourth"));
    clock.advance(5s);
    EXPECT_EQ(view.library().error(), QStringLiteral("Fourth")) << "the dismissed timer did not fire";
    clock.advance(1s);
    EXPECT_FALSE(view.library().error());
}

TEST_F(MainViewTest, NewFolderTakesTheSelectionAlongOnce)
{
    recordingsReply("[" + recording("r1") + "]");
    int created = 0;
    service.on("POST", "/api/folders").handle([&](const RecordedRequest&) {
        ++created;
        return FakeResponse::json(201, R"({"id":"f9","name":"Calls","created_at":"2025-01-31T09:30:00Z"})");
    });
    service.on("POST", "/api/recordings/bulk").reply(200, R"({"processed":1,"failed":0})");
    MainView& view = mainView();
    view.setSelectedSection(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !view.library().recordings().empty(); }));
    view.setSelectedRecordingIds({ QStringLiteral("r1") });
    view.sidebar()->row(QStringLiteral("sidebar-new-folder"))->click();
    ASSERT_TRUE(view.folderSheets().isShowingCreateSheet());
    FolderNameSheet* sheet = view.folderSheets().sheet();
    ASSERT_NE(sheet->moveCheckbox(), nullptr);
    EXPECT_EQ(sheet->moveCheckbox()->text(), QStringLiteral("Move 1 selected recording into this folder"));
    EXPECT_TRUE(sheet->moveCheckbox()->isChecked());
    sheet->nameField()->setText(QStringLiteral(" \n "));
    EXPECT_FALSE(sheet->primaryButton()->isEnabled());
    sheet->nameField()->setText(QStringLiteral("  Calls  "));
    sheet->primaryButton()->click();
    EXPECT_FALSE(sheet->primaryButton()->isEnabled()) << "disabled while the request runs";
    sheet->primaryButton()->click();
    EXPECT_TRUE(waitFor([&] { return view.selectedSection() == SidebarSection::folder(QStringLiteral("f9")); }));
    waitForNetwork();
    EXPECT_EQ(created, 1);
    const auto posts = service.requests("POST", "/api/folders");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().body, R"({"name":"Calls"})");
    const auto bulk = service.requests("POST", "/api/recordings/bulk");
    ASSERT_EQ(bulk.size(), 1);
    EXPECT_TRUE(bulk.first().body.contains("\"f9\""));
    EXPECT_TRUE(view.selectedRecordingIds().isEmpty());
    EXPECT_FALSE(view.folderSheets().isShowingCreateSheet());
}

TEST_F(MainViewTest, NewFolderInTrashMovesNothing)
{
    recordingsReply("[]", "[" + recording("t1") + "]");
    service.on("POST", "/api/folders").reply(201, R"({"id":"f9","name":"Old","created_at":"2025-01-31T09:30:00Z"})");
    MainView& view = mainView();
    view.setSelectedSection(SidebarSection::of(Kind::trash));
    view.setSelectedRecordingIds({ QStringLiteral("t1") });
    view.folderSheets().openNewFolder();
    EXPECT_EQ(view.folderSheets().sheet()->moveCheckbox(), nullptr);
    view.folderSheets().sheet()->nameField()->setText(QStringLiteral("Old"));
    view.folderSheets().sheet()->primaryButton()->click();
    EXPECT_TRUE(waitFor([&] { return view.selectedSection() == SidebarSection::folder(QStringLiteral("f9")); }));
    EXPECT_TRUE(service.requests("POST", "/api/recordings/bulk").isEmpty());
}

TEST_F(MainViewTest, DeletingTheSelectedFolderReturnsToTheInbox)
{
    service.on("GET", "/api/folders").handle([](const RecordedRequest&) {
        return FakeResponse::json(200, R"([{"id":"f1","name":"Work","created_at":"2025-01-31T09:30:00Z"}])");
    });
    service.on("DELETE", "/api/folders/f1").reply(204, "");
    MainView& view = mainView();
    ASSERT_TRUE(waitFor([&] { return view.sidebar()->row(QStringLiteral("sidebar-folder-f1")) != nullptr; }));
    view.sidebar()->row(QStringLiteral("sidebar-folder-f1"))->click();
    EXPECT_EQ(view.sidebar()->highlightedRow(), QStringLiteral("sidebar-folder-f1"));
    EXPECT_EQ(view.sectionTitle(), QStringLiteral("Work"));
    Folder folder { "f1", "Work", {} };
    std::unique_ptr<QMenu> menu(view.sidebar()->contextMenuFor(folder));
    dialogs.answers.push_back(0);
    menu->actions().at(1)->trigger();
    ASSERT_FALSE(dialogs.alerts.empty());
    EXPECT_EQ(dialogs.alerts.back().title, QStringLiteral("Delete “Work”?"));
    EXPECT_TRUE(waitFor([&] { return view.selectedSection() == SidebarSection::of(Kind::inbox); }));
    EXPECT_EQ(service.requests("DELETE", "/api/folders/f1").size(), 1);
}

TEST_F(MainViewTest, RecordingAlertButtons)
{
    struct Case {
        const char* error;
        std::vector<QString> buttons;
    };
    const std::vector<Case> cases {
        { "Microphone permission denied", { QStringLiteral("Open Microphone Settings"), QStringLiteral("Cancel") } },
        { "Microphone permission and Audio Capture",
            { QStringLiteral("Open Microphone Settings"), QStringLiteral("Cancel") } },
        { "microphone permission denied", { QStringLiteral("OK") } },
        { "System audio is unavailable", { QStringLiteral("Open system settings"), QStringLiteral("Cancel") } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainView::recordingAlertButtons(QString::fromLatin1(c.error), true), c.buttons) << c.error;
    EXPECT_EQ(MainView::recordingAlertButtons(QStringLiteral("Microphone permission denied"), false),
        std::vector<QString> { QStringLiteral("OK") })
        << "no privacy panes here: OK alone";
    MainView& view = mainView();
    dialogs.answers.push_back(0);
    recorder->setError(QStringLiteral("System audio is unavailable"));
    settle();
    ASSERT_FALSE(dialogs.alerts.empty());
    EXPECT_EQ(dialogs.alerts.back().title, QStringLiteral("Recording Error"));
    EXPECT_FALSE(recorder->error());
    Q_UNUSED(view);
}

// The completion flow after a stop.
class CompletionTest : public MainWindowFixture {
protected:
    MainView* view = nullptr;
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        service.on("GET", "/api/recordings/rec-1").reply(200, detail("rec-1"));
        view = &mainView();
    }
    void recordAndStop(std::optional<QString> folder = std::nullopt)
    {
        if (folder)
            view->setSelectedSection(SidebarSection::folder(*folder));
        view->startNewRecording();
        settle();
        ASSERT_EQ(view->detailContentKind(), QStringLiteral("live"));
        run(state->stopRecording());
        // The flow polls the recorder every 0.5 s.
        clock.advance(500ms);
    }
};

TEST_F(CompletionTest, StoredOnTheServiceOpensTheFetchedRecording)
{
    serverComplete = true;
    recordAndStop(QStringLiteral("f1"));
    EXPECT_EQ(operations->calls.first(), QStringLiteral("start meeting dual f1"));
    EXPECT_EQ(view->selectedSection(), SidebarSection::folder(QStringLiteral("f1")));
    ASSERT_TRUE(view->pendingInboxDetail());
    EXPECT_EQ(view->pendingInboxDetail()->id, "rec-1");
    EXPECT_TRUE(waitFor([&] { return !state->completedRecordingContext(); }));
    ASSERT_TRUE(view->prefetchedRecordingDetail());
    EXPECT_EQ(view->prefetchedRecordingDetail()->id, "rec-1");
    EXPECT_EQ(service.requests("GET", "/api/recordings/rec-1").size(), 1);
}

TEST_F(CompletionTest, OfflineReloadsTheLibraryOnly)
{
    serverComplete = false;
    recordAndStop();
    EXPECT_TRUE(waitFor([&] { return !state->completedRecordingContext(); }));
    EXPECT_TRUE(service.requests("GET", "/api/recordings/rec-1").isEmpty());
    EXPECT_FALSE(view->completion().recordingStartFolderId());
    EXPECT_EQ(view->selectedSection(), SidebarSection::of(Kind::inbox));
}

TEST_F(CompletionTest, WaitsForTheRecorderAndTimesOutNamingThePhase)
{
    LogCapture log;
    // A stop that leaves the recorder finalizing.
    view->startNewRecording();
    settle();
    recorder->setPhase(RecordingPhase::finalizing);
    CancellationSource never;
    bool result = true;
    bool done = false;
    auto body = [](MainView* target, CancellationToken token, bool* out, bool* finished) -> QCoro::Task<void> {
        *out = co_await target->completion().waitForUploadToFinish(token);
        *finished = true;
    };
    startDetached(body(view, never.token(), &result, &done));
    for (int i = 0; i < 60 && !done; ++i)
        clock.advance(500ms);
    settle();
    EXPECT_TRUE(done);
    EXPECT_FALSE(result);
    EXPECT_TRUE(log.contains(QStringLiteral("waitForUploadToFinish timed out after 30s — phase is still finalizing")));
}

TEST_F(CompletionTest, AnotherRecordingPickedMeanwhileKeepsTheUsersChoice)
{
    serverComplete = true;
    auto gate = std::make_shared<FakeGate>();
    service.on("GET", "/api/recordings/rec-1").reply(FakeResponse::json(200, detail("rec-1")).after(gate));
    recordAndStop();
    EXPECT_TRUE(waitFor([&] { return !service.requests("GET", "/api/recordings/rec-1").isEmpty(); }));
    view->setSelectedSection(SidebarSection::of(Kind::trash));
    view->setSelectedRecordingIds({ QStringLiteral("other") });
    gate->open();
    EXPECT_TRUE(waitFor([&] { return !state->completedRecordingContext(); }));
    EXPECT_EQ(view->selectedRecordingIds(), QSet<QString> { QStringLiteral("other") });
    EXPECT_FALSE(view->prefetchedRecordingDetail());
}

TEST_F(CompletionTest, ASecondStopCancelsTheFirstFlow)
{
    serverComplete = true;
    auto gate = std::make_shared<FakeGate>();
    service.on("GET", "/api/recordings/rec-1").reply(FakeResponse::json(200, detail("rec-1")).after(gate));
    service.on("GET", "/api/recordings/rec-2").reply(200, detail("rec-2"));
    recordAndStop();
    EXPECT_TRUE(waitFor([&] { return !service.requests("GET", "/api/recordings/rec-1").isEmpty(); }));
    // A second recording is started and stopped before the first flow ends.
    run(state->startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt));
    recorder->setCurrentRecordingId(QStringLiteral("rec-2"));
    run(state->stopRecording());
    clock.advance(500ms);
    gate->open();
    EXPECT_TRUE(waitFor([&] { return !state->completedRecordingContext(); }));
    waitForNetwork();
    ASSERT_TRUE(view->prefetchedRecordingDetail());
    EXPECT_EQ(view->prefetchedRecordingDetail()->id, "rec-2");
}

} // namespace vell::test
