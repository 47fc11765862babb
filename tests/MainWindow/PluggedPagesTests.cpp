/*
 * Runs the main window with pages plugged in from outside it: the recording detail page, working
 * through the real client on a development service, and the permission banner, fed by a fake
 * probe. Builders go into `pages` before the window is made. The detail tests sign in, pick a
 * recording by its row or row menu, use the page's own widgets and poll until the change shows in
 * the list or on the page. The banner tests set the probe, refresh the notices and look at which
 * banner the root holds and where it stands.
 */
#include "App/MainWindowPageBuilders.h"
#include "Client/RecordingsClient.h"
#include "Core/PermissionNotices.h"
#include "Library/LibraryViewModel.h"
#include "Library/RecordingDetailPresenter.h"
#include "Library/RecordingDetailView.h"
#include "Library/RecordingTitleEditor.h"
#include "MainWindow/MainView.h"
#include "MainWindow/RecordingListColumn.h"
#include "MainWindowFixture.h"
#include "Recording/RecordingListView.h"
#include "Shell/ClientShellBackend.h"
#include "support/DevService.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace vell::test {

namespace {

// Answers the detail page's questions: every deletion is confirmed.
class ConfirmingDetailPresenter final : public RecordingDetailPresenter {
public:
    // One entry for each confirmation asked, in order, so a test can tell which kind of deletion
    // the page wanted and that it asked just once.
    QStringList asked;
    QCoro::Task<bool> confirmDelete(QWidget*, bool permanently) override
    {
        asked << (permanently ? QStringLiteral("forever") : QStringLiteral("trash"));
        co_return true;
    }
    QCoro::Task<std::optional<QString>> chooseExportFile(QWidget*, QString, QString) override
    {
        // An empty optional means no file was chosen, so an export asked for here has no
        // destination.
        co_return std::nullopt;
    }
    void showShareMenu(QWidget*, QUrl) override { }
    void copyText(const QString&) override { }
};

// Finds the first child of that name that is not hidden. Several pages or states can hold widgets
// of the same name, and a plain findChild() could return a hidden one. isVisibleTo(root) looks
// only at the widgets between child and root, so it also works while root itself is not on screen.
// Returns null when there is no such child.
template <class T> T* shownChild(QWidget* root, const QString& name)
{
    for (T* child : root->findChildren<T*>(name)) {
        if (child->isVisibleTo(root))
            return child;
    }
    return nullptr;
}

} // namespace

// The main window with the library's real detail page in its detail column,
// signed in on the development service through the real client.
class PluggedDetailPageTest : public MainWindowFixture {
protected:
    DevService dev;
    // Shared with the page builder, so the test can read `asked` while the page uses the same
    // presenter.
    std::shared_ptr<ConfirmingDetailPresenter> detailDialogs = std::make_shared<ConfirmingDetailPresenter>();

    // The order matters. The service address, the onboarding settings, the backend factory and the
    // detail page are all in place before make(), and the sign-in is done before makeRoot(), so
    // the window is built for a signed-in account. The detail page also gets the fixture's own
    // dialogs, clock, notifier and backups.
    MainView& signedInOnTheDevService()
    {
        variables[QStringLiteral("VELL_API_BASE_URL")] = dev.baseUrl().toString();
        variables[QStringLiteral("VELL_SKIP_ONBOARDING")] = QStringLiteral("1");
        defaults->setValue(QStringLiteral("nativeOnboardingV5PreAuthCompleted"), true);
        backendFactory = [](APIClient& client) { return std::make_unique<ClientShellBackend>(client); };
        plugRecordingDetailPage(pages, { detailDialogs, &recordingDialogs, &clock, &notifier, &backups });
        make();
        settle();
        const auto account = dev.seededAccount();
        run(state->signIn(account.email, account.password));
        EXPECT_TRUE(state->isAuthenticated());
        makeRoot();
        return *root->mainView();
    }

    static QStringList listedTitles(MainView& view)
    {
        QStringList titles;
        for (const Recording& recording : view.sectionRecordings())
            titles << QString::fromStdString(recording.title.value_or(""));
        return titles;
    }

    // Returns a copy of the first listed recording with exactly this title, so the result stays
    // valid when the list reloads. A recording without a title never matches, because an empty
    // optional is not equal to any string, not even an empty one.
    static std::optional<Recording> listed(MainView& view, const QString& title)
    {
        for (const Recording& recording : view.sectionRecordings())
            if (recording.title == title.toStdString())
                return recording;
        return std::nullopt;
    }

    // Picks the row of `title` in the recording list, as a click would.
    static void pickInList(MainView& view, const QString& title)
    {
        const std::optional<Recording> recording = listed(view, title);
        // A failed ASSERT returns from this helper only. The calling test goes on, and its next
        // check of the detail content then fails too.
        ASSERT_TRUE(recording) << title.toStdString();
        QListView* list = view.listColumn()->list()->list();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            // Rows are matched by the recording's id, kept under Qt::UserRole, and not by the text
            // shown, which two recordings could share.
            if (index.data(Qt::UserRole).toString() == QString::fromStdString(recording->id))
                list->setCurrentIndex(index);
        }
    }

    // Waits until the page has its loaded content visible, not just until the page object exists.
    // Returns null when the detail column holds some other page or the content never comes, so
    // callers assert the result before using it.
    RecordingDetailView* shownPage(MainView& view)
    {
        auto* page = qobject_cast<RecordingDetailView*>(view.detailContent());
        if (!page || !waitFor([page] { return shownChild<QWidget>(page, "recording-detail-root") != nullptr; }))
            return nullptr;
        return page;
    }
};

TEST_F(PluggedDetailPageTest, PickedRecordingShowsAndItsPageChangesTheList)
{
    MainView& view = signedInOnTheDevService();
    APIClient& client = state->apiClient();
    const Folder calls = run(client.recordings().createFolder(QStringLiteral("Calls")));
    // The folder was created through the client, past the view, so the library has to be reloaded
    // before the page can offer it.
    run(view.refreshLibrary());
    view.setSelectedSection(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return listed(view, QStringLiteral("Weekly planning")).has_value(); }));
    ASSERT_TRUE(waitFor([&] { return view.library().folders().size() == 1; }));

    pickInList(view, QStringLiteral("Weekly planning"));
    ASSERT_EQ(view.detailContentKind(), QStringLiteral("detail"));
    RecordingDetailView* page = shownPage(view);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->mode(), RecordingDetailView::Mode::active);
    EXPECT_EQ(page->folders().size(), 1U);

    // Renamed on the page: the list shows the new title, the page stays.
    page->beginTitleEditing(std::string("Weekly planning"));
    auto* editor = shownChild<RecordingTitleEditor>(page, "recording-title-edit");
    ASSERT_TRUE(editor);
    // The editor opens with the old title in it. Selecting it all makes the first typed key
    // replace it; otherwise the new text would be added to the old.
    editor->selectAll();
    QTest::keyClicks(editor, "Planning, week 12");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return listed(view, QStringLiteral("Planning, week 12")).has_value(); }));
    EXPECT_EQ(view.detailContent(), page);

    // Moved into the folder: the list's recording is in it, and stays selected.
    auto* move = shownChild<QPushButton>(page, "recording-detail-move-to-folder-menu");
    ASSERT_TRUE(move);
    QAction* intoCalls = nullptr;
    for (QAction* action : move->menu()->actions())
        if (action->text() == QStringLiteral("Calls"))
            intoCalls = action;
    ASSERT_TRUE(intoCalls);
    intoCalls->trigger();
    // The list is looked up again on every poll, since listed() gives a copy that would never show
    // the change.
    ASSERT_TRUE(waitFor([&] {
        const auto recording = listed(view, QStringLiteral("Planning, week 12"));
        return recording && recording->folderId == calls.id;
    }));
    EXPECT_EQ(view.selectedRecordingIds().size(), 1);

    // Deleted from the page: into the trash, out of the list and the selection.
    auto* remove = shownChild<QPushButton>(page, "recording-detail-delete-button");
    ASSERT_TRUE(remove);
    remove->click();
    ASSERT_TRUE(waitFor([&] { return !listed(view, QStringLiteral("Planning, week 12")); }));
    // The whole list is compared: one question, and for the trash, not for a permanent deletion.
    EXPECT_EQ(detailDialogs->asked, QStringList { QStringLiteral("trash") });
    EXPECT_TRUE(view.selectedRecordingIds().isEmpty());
    EXPECT_EQ(view.detailContentKind(), QStringLiteral("new"));

    // In the trash, the same recording is a trash page that restores it.
    view.setSelectedSection(SidebarSection::of(SidebarSection::Kind::trash));
    ASSERT_TRUE(waitFor([&] { return listed(view, QStringLiteral("Planning, week 12")).has_value(); }));
    pickInList(view, QStringLiteral("Planning, week 12"));
    // The page is fetched anew. The earlier pointer belongs to the page that gave way to the "new"
    // content after the deletion.
    page = shownPage(view);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->mode(), RecordingDetailView::Mode::trash);
    auto* restore = shownChild<QPushButton>(page, "recording-detail-restore-button");
    ASSERT_TRUE(restore);
    restore->click();
    ASSERT_TRUE(waitFor([&] { return !listed(view, QStringLiteral("Planning, week 12")); }));
    // With nothing left to show, the trash gives "empty", while the deletion above, outside the
    // trash, led to "new".
    EXPECT_EQ(view.detailContentKind(), QStringLiteral("empty"));
}

TEST_F(PluggedDetailPageTest, RenameFromTheListOpensTheTitleEditorOnceTheRecordingShows)
{
    MainView& view = signedInOnTheDevService();
    view.setSelectedSection(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return listed(view, QStringLiteral("Customer call")).has_value(); }));
    // The id is copied out first because the row menu is asked for by id, not by title or row.
    const QString id = QString::fromStdString(listed(view, QStringLiteral("Customer call"))->id);
    // The row menu's rename selects the recording and asks for its editor.
    std::unique_ptr<QMenu> menu(view.listColumn()->list()->contextMenuFor(id));
    ASSERT_TRUE(menu);
    // The entry is taken by position, so its text is checked before it is triggered; a reordered
    // menu then fails here and does not run another action.
    ASSERT_EQ(menu->actions().at(0)->text(), QStringLiteral("Rename…"));
    menu->actions().at(0)->trigger();
    RecordingDetailView* page = shownPage(view);
    ASSERT_TRUE(page);
    // Selecting the recording, loading it and opening the editor do not happen in one step, so the
    // editing state is polled even though the page already shows.
    ASSERT_TRUE(waitFor([&] { return page->isEditingTitle(); }));
    EXPECT_EQ(page->titleDraft(), QStringLiteral("Customer call"));
    EXPECT_FALSE(view.pendingTitleEditId()) << "the request is consumed once";
}

// The onboarding's real banner over the main window, on a fake probe.
class PluggedBannerTest : public MainWindowFixture { };

TEST_F(PluggedBannerTest, ShowsWhileAPermissionIsMissingAndHidesOnceGranted)
{
    pages.setPermissionBanner(permissionBannerBuilder(*language, permissions));
    // The probe is set before the refresh, which is what turns its answers into a banner. Both
    // permissions are missing, and the microphone's banner comes first.
    permissions.mic = PermissionProbe::MicrophoneStatus::denied;
    permissions.trusted = false;
    mainView();
    state->permissionNotices().refreshMissingPermissions(true);
    settle();
    QWidget* banner = root->permissionBanner();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->objectName(), QStringLiteral("permission-banner-microphone"));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_LE(banner->width(), 540);
    EXPECT_EQ(banner->geometry().bottom() + 1, root->height() - 24);

    // Dismissed: the accessibility banner takes its place.
    auto* dismiss = banner->findChild<QPushButton*>(QStringLiteral("permission-banner-microphone-dismiss"));
    ASSERT_TRUE(dismiss);
    dismiss->click();
    settle();
    // The root is asked again because `banner` still points to the dismissed one.
    ASSERT_TRUE(root->permissionBanner());
    EXPECT_EQ(root->permissionBanner()->objectName(), QStringLiteral("permission-banner-accessibility"));

    // Both granted: the next refresh shows none.
    permissions.mic = PermissionProbe::MicrophoneStatus::authorized;
    permissions.trusted = true;
    state->permissionNotices().refreshMissingPermissions(true);
    settle();
    EXPECT_EQ(root->permissionBanner(), nullptr);
    // A banner that is hidden but not yet destroyed is accepted as well as none at all. The
    // isEmpty() test comes first so that the lookup after it cannot yield null.
    EXPECT_TRUE(root->findChildren<QWidget*>(QStringLiteral("permission-banner-accessibility")).isEmpty()
        || !root->findChild<QWidget*>(QStringLiteral("permission-banner-accessibility"))->isVisible());
}

// The banner is read after the pages, also after a page made once it
// showed: Tab from the sidebar reaches that page first.
TEST_F(PluggedBannerTest, ComesLastInTheTabChainAfterAPageMadeLater)
{
    pages.setPermissionBanner(permissionBannerBuilder(*language, permissions));
    // The search page as the application makes it: a field of its own.
    pages.setSectionPage(SectionPageKind::search, [](const SectionPageRequest&, QWidget* parent) {
        auto* page = new QWidget(parent);
        auto* layout = new QVBoxLayout(page);
        auto* field = new QLineEdit(page);
        field->setObjectName(QStringLiteral("search-field"));
        layout->addWidget(field);
        return page;
    });
    permissions.mic = PermissionProbe::MicrophoneStatus::denied;
    MainView& view = mainView();
    state->permissionNotices().refreshMissingPermissions(true);
    settle();
    QWidget* banner = root->permissionBanner();
    ASSERT_TRUE(banner);
    // The search page brings a tab stop of its own and is made after the banner showed, which
    // would put it behind the banner in creation order. The trash is then a second page change
    // with the same banner still up.
    for (const SidebarSection::Kind kind : { SidebarSection::Kind::search, SidebarSection::Kind::trash }) {
        view.setSelectedSection(SidebarSection::of(kind));
        settle();
        QWidget* top = root->window();
        std::vector<QWidget*> stops;
        // Qt's focus chain is a ring, so the walk starts after the window and ends when it is back
        // there. The chain also holds widgets that Tab passes over; only visible ones of this
        // window that accept Tab focus are kept.
        for (QWidget* at = top->nextInFocusChain(); at != top; at = at->nextInFocusChain())
            if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(top) && at->window() == top)
                stops.push_back(at);
        const auto bannerStops = std::count_if(
            stops.cbegin(), stops.cend(), [banner](const QWidget* stop) { return banner->isAncestorOf(stop); });
        ASSERT_GE(bannerStops, 1);
        // At least one stop must lie outside the banner, or the check below would hold without
        // proving any order.
        ASSERT_GT(stops.size(), std::size_t(bannerStops));
        // As many stops as the banner has are checked from the end. With 7 stops of which 2 are
        // the banner's, those at index 5 and 6 must both be inside it, which leaves none of its
        // stops earlier in the chain.
        for (auto it = stops.cend() - bannerStops; it != stops.cend(); ++it)
            EXPECT_TRUE(banner->isAncestorOf(*it)) << (*it)->objectName().toStdString();
    }
}

} // namespace vell::test
