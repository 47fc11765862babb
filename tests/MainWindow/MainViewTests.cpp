/*
 * Checks how the main view ties the chosen section, the selected recordings and the window width
 * to the columns and pages it shows. A section change decides whether the list column appears and
 * normally empties the selection; the selection then decides which detail page is shown. The
 * fixture's fake pages record the requests they are given, so tests can read what a page was asked
 * to show and send its signals back. Waits are needed after loading from the service, while
 * changes of section and selection can be checked at once.
 */
#include "Agent/DesktopAgentRunner.h"
#include "MainWindowTestSupport.h"

#include <gtest/gtest.h>

namespace vell::test {

// The Inbox needs no list column, and the column is not built until a section calls for it, so
// listColumn() can be nullptr and must not be used before such a section was shown.
TEST_F(MainViewTest, StartsOnTheInboxInTwoColumns)
{
    MainView& view = mainView();
    EXPECT_EQ(view.selectedSection(), SidebarSection::of(Kind::inbox));
    EXPECT_FALSE(view.showsListColumn());
    EXPECT_EQ(view.listColumn(), nullptr) << "the list column is made when a section first shows it";
    EXPECT_EQ(view.detailContentKind(), QStringLiteral("inbox"));
    EXPECT_EQ(view.sidebar()->highlightedRow(), QStringLiteral("sidebar-inbox"));
    EXPECT_FALSE(service.requests("GET", "/api/folders").isEmpty()) << "the library loads when shown";
}

// The agent runs while three things hold together: the setting is on, the Inbox is the section
// shown, and the window is on screen. Each is taken away in turn to see the agent stop.
TEST_F(MainViewTest, DesktopAgentRunsOnTheInboxOnlyWhileAllowed)
{
    // The setting is stored before the view is made, so the agent starts by itself rather than
    // through a later change of the setting.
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
    // Hiding comes before the setting is turned on again, so the Inbox and the setting would both
    // allow the agent and the hidden window alone holds it back.
    root->hide();
    appSettings->setDesktopComputerUseEnabled(true);
    EXPECT_FALSE(view.desktopAgent()->isRunning()) << "never while the window is off screen";
}

// Maps the names sent with navigateTo to sections. An unknown name leaves the section as it was,
// and the match is case-sensitive: search works, Search does not.
TEST_F(MainViewTest, NavigationNames)
{
    MainView& view = mainView();
    const std::vector<std::pair<QString, std::optional<Kind>>> cases { { QStringLiteral("review"), Kind::brain },
        { QStringLiteral("agents"), Kind::inbox }, { QStringLiteral("trash"), Kind::trash },
        { QStringLiteral("vell"), Kind::inbox }, { QStringLiteral("history"), Kind::history },
        { QStringLiteral("settings"), std::nullopt }, { QStringLiteral("Search"), std::nullopt },
        { QStringLiteral("search"), Kind::search } };
    for (const auto& [name, expected] : cases) {
        // Each case starts from Dictionary because no name in the table leads there, so an ignored
        // name can be told from one that worked.
        view.setSelectedSection(SidebarSection::of(Kind::dictionary));
        Q_EMIT events.navigateTo(name);
        EXPECT_EQ(view.selectedSection()->kind, expected.value_or(Kind::dictionary)) << name.toStdString();
    }
    // Settings is not reached by name but has a signal of its own.
    Q_EMIT events.navigateToSettings();
    EXPECT_EQ(view.selectedSection()->kind, Kind::settings);
}

// The sidebar's rows come from the sections table, in the sidebar's order,
// the New Folder row and the folders among them.
TEST_F(MainViewTest, SidebarRowsInTheirOrder)
{
    MainView& view = mainView();
    QStringList rows;
    // findChildren follows the order of the child objects, not their places on screen, so rows
    // must be created in the order expected here.
    for (const QPushButton* button : view.sidebar()->findChildren<QPushButton*>()) {
        const QString name = button->objectName();
        // Rows of single folders are left out, as they depend on the library. The New Folder row
        // stays, since its name begins with sidebar-new-.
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
        // Both icons are drawn at the same size so the images can be compared pixel by pixel. The
        // null check comes first because two null images would count as equal.
        const QImage drawn = view.sidebar()->row(QLatin1String(row))->icon().pixmap(24, 24).toImage();
        EXPECT_FALSE(drawn.isNull()) << row;
        EXPECT_EQ(drawn, symbols::icon(QLatin1String(symbol)).pixmap(24, 24).toImage()) << row;
    }

    // Assistive technologies hear the places as page tabs, the chosen one
    // selected, and press one through its action; New Folder is a button.
    QPushButton* historyRow = view.sidebar()->row(QStringLiteral("sidebar-history"));
    // Qt's accessibility cache owns the interface, so it is not deleted here.
    QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(historyRow);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->role(), QAccessible::PageTab);
    EXPECT_EQ(tab->text(QAccessible::Name), QStringLiteral("History"));
    EXPECT_FALSE(tab->state().selected);
    ASSERT_TRUE(tab->actionInterface());
    // The press goes through the accessible action, not the widget's click(), and must both select
    // the tab and check the row behind it.
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(tab->state().selected);
    EXPECT_TRUE(historyRow->isChecked());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view.sidebar()->row(QStringLiteral("sidebar-new-folder")))->role(),
        QAccessible::Button);
}

// The sidebar gives way when a section with a list column has less than 1144 to lie in. The rule
// is applied again on each change of section with the last measured width, without waiting for a
// resize.
TEST_F(MainViewTest, ColumnRuleOnTheMeasuredWidth)
{
    MainView& view = mainView();
    // Only 1 below the limit, yet the Inbox has no list column, so all its columns fit.
    view.applyColumnVisibility(1143);
    EXPECT_EQ(view.columnVisibility(), MainView::ColumnVisibility::all) << "two columns keep the sidebar";
    view.setSelectedSection(SidebarSection::of(Kind::trash));
    EXPECT_EQ(view.columnVisibility(), MainView::ColumnVisibility::doubleColumn) << "applied at once";
    EXPECT_TRUE(view.sidebar()->isHidden());
    view.applyColumnVisibility(1144);
    EXPECT_EQ(view.columnVisibility(), MainView::ColumnVisibility::all);
    // Trash hides the sidebar again at 1143. The folder section chosen next brings it back at the
    // same width, so the limit of 1144 does not apply there.
    view.applyColumnVisibility(1143);
    view.setSelectedSection(SidebarSection::folder(QStringLiteral("f1")));
    EXPECT_EQ(view.columnVisibility(), MainView::ColumnVisibility::all);
    EXPECT_FALSE(view.sidebar()->isHidden());
    // A width of 0 is not a measurement; it is ignored and 1143 stays the last one.
    view.applyColumnVisibility(0);
    EXPECT_EQ(view.lastMeasuredLayoutWidth(), 1143);
}

// Choosing a recording together with its section has to outlive the clearing that a section change
// brings. The id is therefore held as pending, applied once the section is in place, and then
// dropped.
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
    // The Inbox has no list to select in, so the recording travels as a pending detail and the
    // selection stays empty.
    ASSERT_TRUE(view.pendingInboxDetail());
    EXPECT_EQ(view.pendingInboxDetail()->id, "r3");
    EXPECT_TRUE(view.selectedRecordingIds().isEmpty());
    ASSERT_FALSE(sectionRequests.empty());
    ASSERT_TRUE(sectionRequests.back().pendingDetail);
    EXPECT_EQ(sectionRequests.back().pendingDetail->id, "r3");
    // The pending detail is kept until the page reports that it has used it; without this signal
    // it would still be set.
    Q_EMIT sectionRequests.back().pageEvents->pendingDetailConsumed();
    EXPECT_FALSE(view.pendingInboxDetail());
}

// Without a section, no selection shows the new-recording page, one id the detail page and two or
// more the bulk pane. Trash with nothing selected shows an empty state instead.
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
    // The identity joins the mode and the id, so the same recording counts as a different request
    // in Trash.
    EXPECT_EQ(detailRequests.back().identity(), QStringLiteral("active-r1"));
    view.setSelectedRecordingIds({ QStringLiteral("r1"), QStringLiteral("r2") });
    EXPECT_EQ(view.detailContentKind(), QStringLiteral("bulk"));
    view.setSelectedSection(SidebarSection::of(Kind::trash));
    EXPECT_EQ(view.detailContentKind(), QStringLiteral("empty"));
    EXPECT_EQ(view.listColumn()->title()->text(), QStringLiteral("Trash"));
    // The trash list holds t1 alone, yet r1 is still requested: the page is chosen from the
    // section and the id, without looking the id up in the list.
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

// Each kind of detail page is built once and then reused. The test keeps the pointers and compares
// them, so a page that was rebuilt would fail even if it looked the same.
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
    // The fake page carries the request's identity in its object name, which is how an update in
    // place can be seen from outside.
    EXPECT_EQ(detail->objectName(), QStringLiteral("fake-detail-active-r1"));
    view.setSelectedRecordingIds({ QStringLiteral("r2") });
    EXPECT_EQ(view.detailContent(), detail);
    EXPECT_EQ(detail->objectName(), QStringLiteral("fake-detail-active-r2"));

    // A selection of another size: the same pane counts it.
    view.setSelectedRecordingIds({ QStringLiteral("r1"), QStringLiteral("r2") });
    // The cast also proves that the pane for several recordings is of the right type.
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
    // The detail page is hidden, not deleted, so its pointer can still be used here.
    EXPECT_FALSE(detail->isVisible());
}

// The list column's header (a 22-pt semibold serif title, a 12-pt medium
// count) and its two empty states.
TEST_F(MainViewTest, TheListColumnHeaderAndBothEmptyStates)
{
    MainView& view = mainView();
    // An empty section stands for the Workspace list. No recordings are given to the service in
    // this test, so both lists reach their empty state.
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
        // The empty state comes after loading, so the body state is awaited before any label is
        // read.
        ASSERT_TRUE(waitFor([&] { return column->bodyState() == QLatin1String("empty"); })) << c.title;
        auto* title = column->findChild<QLabel*>(QStringLiteral("library-list-title"));
        auto* count = column->findChild<QLabel*>(QStringLiteral("library-list-count"));
        EXPECT_EQ(title->text(), QLatin1String(c.title));
        EXPECT_EQ(count->text(), QStringLiteral("0"));
        auto* empty = column->findChild<EmptyStateView*>(QStringLiteral("library-list-empty"));
        ASSERT_TRUE(empty);
        // isVisibleTo asks whether the widget would show if the column did, so the answer does not
        // depend on the window around it.
        EXPECT_TRUE(empty->isVisibleTo(column));
        EXPECT_EQ(empty->title(), QLatin1String(c.emptyTitle));
        EXPECT_EQ(empty->description(), QString::fromLatin1(c.description));
        EXPECT_EQ(empty->iconName(), QLatin1String(c.symbol));

        EXPECT_EQ(title->font().pointSize(), 22);
        EXPECT_EQ(title->font().weight(), QFont::DemiBold);
        // Size and weight alone would also fit another face; comparing the whole font settles the
        // family too.
        EXPECT_EQ(title->font(), design::title2()) << "the serif face";
        EXPECT_EQ(count->font().pointSize(), 12);
        EXPECT_EQ(count->font().weight(), QFont::Medium);
        EXPECT_EQ(count->property(design::kTextToneProperty).toString(), design::toneName(design::TextTone::secondary));
    }
}

// Permanent deletion can be started from the list column or from the bulk pane, and both must ask
// first, naming the number of selected recordings.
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
    // A recording in Trash cannot be moved there again, so that button is hidden rather than
    // disabled.
    EXPECT_TRUE(column->moveToTrashButton()->isHidden());
    recordingDialogs.confirm = false;
    column->permanentDeleteButton()->click();
    settle();
    // The dialog was asked with 2 even though the answer was no; the selection must stay as it
    // was.
    EXPECT_EQ(recordingDialogs.permanentDeleteCounts, QList<int> { 2 });
    EXPECT_EQ(view.selectedRecordingIds().size(), 2) << "refused: nothing was deleted";
    recordingDialogs.confirm = true;
    // The second way goes through the bulk pane, which is in the detail column because two
    // recordings are still selected.
    view.detailContent()->findChild<QPushButton*>(QStringLiteral("bulk-selection-delete"))->click();
    EXPECT_TRUE(waitFor([&] { return view.selectedRecordingIds().isEmpty(); }));
    // The parentheses keep the comma inside the braces from splitting the macro's arguments. Two
    // entries mean one question for each way, with the count of 2 both times.
    EXPECT_EQ(recordingDialogs.permanentDeleteCounts, (QList<int> { 2, 2 }));
}

} // namespace vell::test
