/*
 * Drives a speaker chip and its people popover through loading, searching, assigning, creating,
 * renaming, merging and deleting. Most tests make a chip, click it to load the people from the
 * fake service, act through the popover or the chip's own methods, and then compare the requests
 * sent and the chip's state. Dialogs are answered through the fake presenter, either beforehand or
 * while they are pending. Replies arrive through the event loop, so results are awaited with
 * waitUntil(), while a request that must not happen is given a short wait before the count is
 * checked.
 */
#include "Design/DesignSystem.h"
#include "Design/VellComponents.h"
#include "Recording/PeoplePopover.h"
#include "Recording/RecordingViewFixture.h"
#include "Recording/SpeakerChipView.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <limits>

using namespace vell;
using namespace vell::test;

namespace {

Segment segment(std::optional<std::string> rawLabel, std::optional<std::string> speaker = std::nullopt)
{
    Segment s;
    s.id = "s1";
    s.rawLabel = std::move(rawLabel);
    s.speaker = std::move(speaker);
    s.content = "Hello";
    return s;
}

QStringList rowTexts(const PeoplePopover& popover)
{
    QStringList texts;
    for (QPushButton* row : popover.personRows())
        texts << row->text();
    return texts;
}

QJsonObject bodyOf(const RecordedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Takes over the menu and deletes it whether or not the item is found. A failure here ends only
// this helper, not the calling test, which is also why it returns void: the fatal assertions need
// that.
void trigger(QMenu* menu, const QString& text)
{
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            action->trigger();
            delete menu;
            return;
        }
    }
    delete menu;
    FAIL() << "no menu item " << text.toStdString();
}

} // namespace

class SpeakerChipTest : public RecordingViewFixture {
protected:
    std::unique_ptr<SpeakerChipView> chip;
    int assigned = 0;
    QString assignedId;

    // Replaces the previous chip, so a reference from an earlier call dangles after the next one.
    // The recording id is fixed to "r1", which the request paths in the tests rely on.
    SpeakerChipView& make(Segment s)
    {
        chip = std::make_unique<SpeakerChipView>(std::move(s), QStringLiteral("r1"), environment());
        QObject::connect(chip.get(), &SpeakerChipView::speakerAssigned, [this](const RecordingDetail& detail) {
            ++assigned;
            assignedId = QString::fromStdString(detail.id);
            // The popover is closed and the search cleared before the handler runs.
            EXPECT_FALSE(chip->isPopoverPresented());
            EXPECT_TRUE(chip->filter().isEmpty());
        });
        return *chip;
    }

    // Opens the popover with Anna, Joanne and Bob loaded.
    SpeakerChipView& openWithPeople()
    {
        fake.on("GET", "/api/people").reply(200, peopleJson({ { "a", "Anna" }, { "j", "Joanne" }, { "b", "Bob" } }));
        SpeakerChipView& c = make(segment("speaker_1"));
        c.click();
        // A non-fatal check, because a fatal one cannot be used in a function that returns a
        // value. Callers that go on to use front() depend on the load having succeeded.
        EXPECT_TRUE(FakeService::waitUntil([&] { return c.people().size() == 3; }));
        return c;
    }

    int hits(const QByteArray& method, const QString& path) const
    {
        return static_cast<int>(fake.requests(method, path).size());
    }
};

TEST_F(SpeakerChipTest, HelpTextShowsTheTruncatedMatchPercentageOnlyForAutomaticAssignments)
{
    struct Case {
        std::optional<double> confidence;
        bool autoAssigned;
        const char* english;
    };
    // The percentage is cut, not rounded: 0.876 gives 87.6 and shows 87. In floating point 0.29
    // times 100 comes out just below 29, so it shows 28. NaN, infinity and 1e300 have no usable
    // whole percentage and get the plain text, as a missing confidence does.
    const Case cases[] = {
        { 0.876, true, "Auto-assigned (87% match). Click to override." },
        { 1.0, true, "Auto-assigned (100% match). Click to override." },
        { 0.999, true, "Auto-assigned (99% match). Click to override." },
        { 0.0, true, "Auto-assigned (0% match). Click to override." },
        { 0.29, true, "Auto-assigned (28% match). Click to override." },
        { std::nan(""), true, "Click to assign" },
        { std::numeric_limits<double>::infinity(), true, "Click to assign" },
        { 1e300, true, "Click to assign" },
        { std::nullopt, true, "Click to assign" },
        { 0.9, false, "Click to assign" },
    };
    for (const Case& c : cases) {
        Segment s = segment("speaker_1");
        s.matchConfidence = c.confidence;
        s.autoAssigned = c.autoAssigned;
        SpeakerChipView& view = make(s);
        EXPECT_EQ(view.toolTip(), QString::fromUtf8(c.english)) << c.english;
        // Starts as false so that a chip with no such label counts as not showing the mark. The
        // mark follows autoAssigned alone: it stays visible even where the confidence is unusable
        // and the help text is the plain one.
        bool markShown = false;
        for (QLabel* label : view.findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("✨"))
                markShown = !label->isHidden();
        }
        EXPECT_EQ(markShown, c.autoAssigned) << c.english;
    }

    Segment s = segment("speaker_1");
    s.matchConfidence = 0.876;
    s.autoAssigned = true;
    SpeakerChipView& view = make(s);
    // Changed while the chip exists, to show that its help text is translated again without
    // building a new one.
    language->setLanguage(SupportedLanguage::russian, *defaults);
    EXPECT_EQ(view.toolTip(), QStringLiteral("Назначено автоматически, совпадение 87%. Нажми, чтобы изменить."));
}

TEST_F(SpeakerChipTest, AssignableLabelAndLookFollowTheSegment)
{
    // Without a raw label the transcription label is sent.
    EXPECT_EQ(make(segment(std::nullopt, "speaker_2")).assignableRawLabel(), QStringLiteral("speaker_2"));
    // chip now holds the one made on the line before, since make() stores it there.
    EXPECT_TRUE(chip->isEnabled());
    // An empty raw label does not fall back; nothing at all disables the chip.
    EXPECT_FALSE(make(segment("", "speaker_2")).isEnabled());
    EXPECT_FALSE(make(segment(std::nullopt)).isEnabled());

    // No label to show gives the generic word.
    Segment blank = segment(std::nullopt, "  ");
    // The label consists of spaces only, so it is present but leaves nothing to show.
    EXPECT_EQ(make(blank).speakerLabel(), QStringLiteral("Speaker"));
    language->setLanguage(SupportedLanguage::russian, *defaults);
    EXPECT_EQ(make(blank).speakerLabel(), QStringLiteral("Говорящий"));

    Segment matched = segment("speaker_1");
    matched.personId = "p1";
    matched.displayName = "Anna";
    SpeakerChipView& withPerson = make(matched);
    EXPECT_EQ(withPerson.speakerLabel(), QStringLiteral("Anna"));
    // The first label found is taken to be the name, so the order in which the chip creates its
    // labels matters here.
    const auto* label = withPerson.findChildren<QLabel*>().front();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), design::accent(withPerson.palette()));
    // This call destroys the chip behind withPerson, so all checks on that one have to come before
    // it.
    SpeakerChipView& unmatched = make(segment("speaker_1"));
    EXPECT_EQ(unmatched.findChildren<QLabel*>().front()->palette().color(QPalette::WindowText),
        design::textSecondary(unmatched.palette()));
}

TEST_F(SpeakerChipTest, SearchFiltersByNameAndOffersToCreateAMissingOne)
{
    SpeakerChipView& c = openWithPeople();
    PeoplePopover& popover = *c.popover();
    EXPECT_EQ(presenter.shownPopover, &popover);
    EXPECT_EQ(rowTexts(popover), (QStringList { "Anna", "Joanne", "Bob" }));
    // With no search text there is no name to create.
    EXPECT_EQ(popover.createRow(), nullptr);

    // The no-break space and the tab are trimmed too, leaving "ann". It matches anywhere in a name
    // and regardless of case, so it finds Anna and also Joanne. Nobody is called exactly "ann", so
    // creating is still offered.
    popover.searchField()->setText(QStringLiteral("\u00a0 ann\t"));
    EXPECT_EQ(rowTexts(popover), (QStringList { "Anna", "Joanne" }));
    ASSERT_NE(popover.createRow(), nullptr);
    EXPECT_EQ(popover.createRow()->findChildren<QLabel*>().back()->property("fullText").toString(),
        QStringLiteral("Create “ann”"));

    // A full match that differs only in case counts as an existing person, so there is no create
    // row.
    popover.searchField()->setText(QStringLiteral("ANNA"));
    EXPECT_EQ(rowTexts(popover), (QStringList { "Anna" }));
    EXPECT_EQ(popover.createRow(), nullptr);

    // Trims to nothing and therefore acts as no search: all three people and no create row.
    popover.searchField()->setText(QStringLiteral("   "));
    EXPECT_EQ(rowTexts(popover).size(), 3);
    EXPECT_EQ(popover.createRow(), nullptr);
    EXPECT_EQ(popover.emptyText(), nullptr);

    // A search that matches nobody offers only the create row.
    popover.searchField()->setText(QStringLiteral("zed"));
    EXPECT_TRUE(rowTexts(popover).isEmpty());
    EXPECT_NE(popover.createRow(), nullptr);
    EXPECT_EQ(popover.emptyText(), nullptr);
}

TEST_F(SpeakerChipTest, EmptyListShowsItsTextAndAFailedLoadIsTriedAgainOnTheNextOpening)
{
    // The replies are used in order: the first load fails, the second succeeds with an empty list.
    fake.on("GET", "/api/people").reply(500, R"({"detail":"boom"})").reply(200, "[]");
    SpeakerChipView& c = make(segment("speaker_1"));
    c.click();
    ASSERT_TRUE(FakeService::waitUntil([&] { return c.loadError().has_value(); }));
    PeoplePopover& popover = *c.popover();
    EXPECT_TRUE(popover.isErrorShown());
    EXPECT_EQ(popover.errorText()->text(), *c.loadError());
    EXPECT_FALSE(c.loadError()->isEmpty());

    c.click(); // closes
    EXPECT_EQ(presenter.shownPopover, nullptr);
    c.click(); // opens again: the list is still empty, so it loads
    ASSERT_TRUE(FakeService::waitUntil([&] { return !c.loadError().has_value(); }));
    // One request for each opening; closing the popover in between sends none.
    EXPECT_EQ(hits("GET", "/api/people"), 2);
    EXPECT_FALSE(popover.isErrorShown());
    ASSERT_NE(popover.emptyText(), nullptr);
    EXPECT_EQ(popover.emptyText()->text(), QStringLiteral("No people yet. Type a name above."));
}

TEST_F(SpeakerChipTest, AssigningAPersonClosesThePopoverAndHandsOnTheDetailOnce)
{
    SpeakerChipView& c = openWithPeople();
    // Holds the reply back so that the state during the request can be checked before the gate
    // opens.
    auto gate = std::make_shared<FakeGate>();
    fake.on("POST", "/api/recordings/r1/assign-speaker").reply(FakeResponse::json(200, detailJson("r1")).after(gate));
    c.popover()->searchField()->setText(QStringLiteral("jo"));
    c.popover()->personRows().front()->click();
    // The first request was the load of the people, the second is the assignment.
    ASSERT_TRUE(fake.waitForRequests(2));
    EXPECT_TRUE(c.isWorking());
    // While it runs the rows do not react.
    for (QPushButton* row : c.popover()->personRows())
        EXPECT_FALSE(row->isEnabled());
    // A direct call bypasses the disabled rows. It must be ignored while the first assignment
    // runs, which the single POST below confirms.
    c.assignPerson(c.people().front());
    gate->open();
    ASSERT_TRUE(FakeService::waitUntil([&] { return assigned == 1; }));
    EXPECT_EQ(assignedId, QStringLiteral("r1"));
    EXPECT_FALSE(c.isWorking());
    EXPECT_EQ(presenter.shownPopover, nullptr);
    const auto sent = fake.requests("POST", "/api/recordings/r1/assign-speaker");
    ASSERT_EQ(sent.size(), 1);
    // The search "jo" leaves Joanne as the front row, hence person "j". Comparing parsed objects
    // makes the order of the keys irrelevant.
    EXPECT_EQ(bodyOf(sent.front()), QJsonDocument::fromJson(R"({"raw_label":"speaker_1","person_id":"j"})").object());

    // The people are kept: the next opening does not load again.
    c.click();
    // Gives an unwanted reload time to reach the service; without the wait the count would pass
    // too early.
    QTest::qWait(50);
    EXPECT_EQ(hits("GET", "/api/people"), 1);
    EXPECT_EQ(assigned, 1);
}

TEST_F(SpeakerChipTest, CreateAndAssignSendsTheTrimmedNameAndReloadsOnTheNextOpening)
{
    SpeakerChipView& c = openWithPeople();
    fake.on("POST", "/api/recordings/r1/assign-speaker").reply(200, detailJson("r1"));
    c.popover()->searchField()->setText(QStringLiteral("  Dana "));
    c.popover()->createRow()->click();
    ASSERT_TRUE(FakeService::waitUntil([&] { return assigned == 1; }));
    // A new person is sent by name instead of by person_id, and the spaces around "Dana" are gone.
    EXPECT_EQ(bodyOf(fake.requests("POST", "/api/recordings/r1/assign-speaker").front()),
        QJsonDocument::fromJson(R"({"raw_label":"speaker_1","new_display_name":"Dana"})").object());
    // The loaded list does not contain the new person, so it is emptied, and an empty list is what
    // makes the next opening load again.
    EXPECT_TRUE(c.people().empty());
    c.click();
    ASSERT_TRUE(FakeService::waitUntil([&] { return hits("GET", "/api/people") == 2; }));
    // The reload ends before the chip goes.
    EXPECT_TRUE(FakeService::waitUntil([&] { return c.people().size() == 3; }));
}

TEST_F(SpeakerChipTest, FailedAssignmentKeepsThePopoverOpenWithItsSearch)
{
    SpeakerChipView& c = openWithPeople();
    fake.on("POST", "/api/recordings/r1/assign-speaker").reply(500, R"({"detail":"no"})");
    c.popover()->searchField()->setText(QStringLiteral("Bo"));
    // The front row is Bob, the only one left by the search "Bo".
    c.popover()->personRows().front()->click();
    ASSERT_TRUE(FakeService::waitUntil([&] { return c.loadError().has_value(); }));
    EXPECT_FALSE(c.isWorking());
    // The popover and the search survive the error, so the user can try again without typing anew.
    // On success both would have been reset.
    EXPECT_TRUE(c.isPopoverPresented());
    EXPECT_EQ(c.filter(), QStringLiteral("Bo"));
    EXPECT_EQ(assigned, 0);
    EXPECT_TRUE(c.popover()->isErrorShown());
}

TEST_F(SpeakerChipTest, UserDismissalClosesThePopoverButADialogDoesNot)
{
    SpeakerChipView& c = openWithPeople();
    PeoplePopover& popover = *c.popover();
    // Shown by hand because the presenter only records the popover, and hiding has an effect only
    // on a widget that is visible.
    popover.show();
    // A dialog over the popover takes its window away for a while.
    trigger(popover.contextMenuFor(QStringLiteral("a")), QStringLiteral("Delete"));
    ASSERT_EQ(presenter.pending(), 1);
    // The delete question is still open at this point, so the hiding is put down to the dialog and
    // the chip stays presented.
    popover.hide();
    EXPECT_TRUE(c.isPopoverPresented());
    // Taken before the answer, as the popover is presented once more when the dialog ends, even
    // after a "no".
    const int shows = presenter.popoverShows;
    presenter.confirm(false);
    EXPECT_TRUE(FakeService::waitUntil([&] { return presenter.popoverShows == shows + 1; }));
    EXPECT_EQ(hits("DELETE", "/api/people/a"), 0);

    // The user's own dismissal closes it.
    popover.show();
    // The same two calls as before, but with no question pending, so now they count as a
    // dismissal.
    popover.hide();
    EXPECT_FALSE(c.isPopoverPresented());
}

TEST_F(SpeakerChipTest, RenameSendsOnlyAFreeChangedName)
{
    SpeakerChipView& c = openWithPeople();
    fake.on("PATCH", "/api/people/a").reply(200, personJson("a", "Annie"));
    // A copy, because the reload after a rename replaces the list that front() refers to.
    const Person anna = c.people().front();
    // Trims to "anna", which equals the current name apart from case, so it counts as unchanged
    // and nothing is sent.
    presenter.autoText = std::optional<QString>(QStringLiteral("  anna\t"));
    trigger(c.popover()->contextMenuFor(QStringLiteral("a")), QStringLiteral("Rename…"));
    // The em space is trimmed as well, which leaves an empty name, and that is not sent either.
    presenter.autoText = std::optional<QString>(QStringLiteral(" \u2003 "));
    c.renamePerson(anna);
    // Both levels are written out so that the outer optional is set. If it were unset, the
    // question would stay pending instead of being cancelled.
    presenter.autoText = std::optional<std::optional<QString>>(std::optional<QString>()); // cancelled
    c.renamePerson(anna);
    EXPECT_EQ(presenter.asked, (QStringList { "rename Anna", "rename Anna", "rename Anna" }));
    QTest::qWait(50);
    EXPECT_EQ(hits("PATCH", "/api/people/a"), 0);
    // Each "Rename…" starts from the person's name.
    EXPECT_EQ(c.renameDraft(), QStringLiteral("Anna"));

    presenter.autoText = std::optional<QString>(QStringLiteral(" Annie "));
    c.renamePerson(anna);
    // The second GET is the reload that follows a successful rename; the first came from opening
    // the popover.
    ASSERT_TRUE(FakeService::waitUntil([&] { return hits("GET", "/api/people") == 2 && !c.isWorking(); }));
    const auto sent = fake.requests("PATCH", "/api/people/a");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(bodyOf(sent.front()), QJsonDocument::fromJson(R"({"display_name":"Annie"})").object());
    EXPECT_TRUE(c.isPopoverPresented());
    EXPECT_EQ(assigned, 0);
}

TEST_F(SpeakerChipTest, RenameToATakenNameOffersAMergeIntoTheFirstHolder)
{
    // The second list lacks Anna, as after a merge. It is used up only if a reload happens, so its
    // size of two later proves the reload.
    fake.on("GET", "/api/people")
        .reply(200, peopleJson({ { "a", "Anna" }, { "b", "bob" }, { "c", "BOB" } }))
        .reply(200, peopleJson({ { "b", "bob" }, { "c", "BOB" } }));
    fake.on("POST", "/api/people/a/merge").reply(200, personJson("b", "bob"));
    SpeakerChipView& c = make(segment("speaker_1"));
    c.click();
    ASSERT_TRUE(FakeService::waitUntil([&] { return c.people().size() == 3; }));
    const Person anna = c.people().front();

    // Compared without case, "Bob" is held by both "bob" and "BOB". The first in list order is
    // offered, which is why the question names "bob" and the merge goes into "b".
    presenter.autoText = std::optional<QString>(QStringLiteral("Bob"));
    c.renamePerson(anna);
    // Can be checked without waiting, since the automatic name is returned without suspending and
    // the merge question follows in the same call.
    ASSERT_EQ(presenter.asked.last(), QStringLiteral("merge bob"));
    presenter.confirm(false);
    QTest::qWait(50);
    // Declining drops the whole rename: no merge, and no second person with the same name either.
    EXPECT_EQ(hits("POST", "/api/people/a/merge"), 0);
    EXPECT_EQ(hits("PATCH", "/api/people/a"), 0);

    // autoText is still set, so the same name is entered again and only the merge question needs
    // an answer.
    c.renamePerson(anna);
    presenter.confirm(true);
    ASSERT_TRUE(FakeService::waitUntil([&] { return c.people().size() == 2 && !c.isWorking(); }));
    const auto sent = fake.requests("POST", "/api/people/a/merge");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(bodyOf(sent.front()), QJsonDocument::fromJson(R"({"into_person_id":"b"})").object());
    EXPECT_EQ(hits("PATCH", "/api/people/a"), 0);
}

TEST_F(SpeakerChipTest, DeleteAsksFirstAndAFailureKeepsThePerson)
{
    SpeakerChipView& c = openWithPeople();
    // The first delete fails and the second succeeds; 204 comes with no body.
    fake.on("DELETE", "/api/people/a").reply(500, R"({"detail":"no"})").reply(204, "");
    trigger(c.popover()->contextMenuFor(QStringLiteral("a")), QStringLiteral("Delete"));
    EXPECT_EQ(presenter.asked, (QStringList { "deletePerson Anna" }));
    presenter.confirm(true);
    ASSERT_TRUE(FakeService::waitUntil([&] { return c.loadError().has_value() && !c.isWorking(); }));
    EXPECT_EQ(c.people().size(), 3);
    // The count is still the one from opening: a failed delete does not load the list again.
    EXPECT_EQ(hits("GET", "/api/people"), 1);

    // The reload after a successful delete clears the banner.
    fake.on("GET", "/api/people").reply(200, peopleJson({ { "j", "Joanne" }, { "b", "Bob" } }));
    trigger(c.popover()->contextMenuFor(QStringLiteral("a")), QStringLiteral("Delete"));
    presenter.confirm(true);
    ASSERT_TRUE(FakeService::waitUntil([&] { return c.people().size() == 2 && !c.isWorking(); }));
    EXPECT_FALSE(c.loadError().has_value());
    EXPECT_EQ(rowTexts(*c.popover()), (QStringList { "Joanne", "Bob" }));
}

TEST_F(SpeakerChipTest, AHandlerThatDestroysTheChipIsSafe)
{
    fake.on("GET", "/api/people").reply(200, peopleJson({ { "a", "Anna" } }));
    fake.on("POST", "/api/recordings/r1/assign-speaker").reply(200, detailJson("r1"));
    SpeakerChipView* view = nullptr;
    // Not created with make(), whose unique_ptr would delete the chip a second time.
    view = new SpeakerChipView(segment("speaker_1"), QStringLiteral("r1"), environment());
    QObject::connect(view, &SpeakerChipView::speakerAssigned, [&](const RecordingDetail&) {
        ++assigned;
        // The chip goes while its own signal is being emitted, so the code that emits it must not
        // use the chip afterwards.
        delete view;
    });
    view->click();
    ASSERT_TRUE(FakeService::waitUntil([&] { return view->people().size() == 1; }));
    view->assignPerson(view->people().front());
    // Looks only at the counter, because view dangles once the handler has run.
    ASSERT_TRUE(FakeService::waitUntil([&] { return assigned == 1; }));
}
