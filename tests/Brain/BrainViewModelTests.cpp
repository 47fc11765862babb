/*
 * Drives a view model against a fake HTTP service and checks both its state and the requests it
 * sent. A typical test scripts the routes, awaits a task and compares fields and request counts.
 * Tasks begin when they are called, so a test can hold a reply behind a gate, change the selection
 * or repeat the call meanwhile, then open the gate and see what the late reply does. The last test
 * needs no service and checks plain lookup and text functions.
 */
#include "Brain/BrainPageText.h"
#include "Brain/BrainTestSupport.h"
#include "Brain/BrainViewModel.h"
#include "Client/APIClient.h"
#include "Foundation/Text/LanguageManager.h"
#include "support/AwaitTask.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

class BrainViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LanguageManager::shared().setLanguage(SupportedLanguage::english);
        client = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("token"));
        model = std::make_unique<BrainViewModel>(client.get());
    }
    // Matches on the path without the query string, so requests that differ only in their
    // parameters count together.
    int hits(const char* method, const char* path) const
    {
        return static_cast<int>(fake.requests(method, QString::fromLatin1(path)).size());
    }
    // The order of these fields matters: members are destroyed in reverse, so the model goes
    // first, then the client it points to, then the service.
    FakeService fake;
    std::unique_ptr<APIClient> client;
    std::unique_ptr<BrainViewModel> model;
};

} // namespace

TEST_F(BrainViewModelTest, LoadAsksForGraphSpacesSelectedSpaceAndProposals)
{
    scriptBrain(fake);
    // The model counts as loading from construction, before load() has been called.
    EXPECT_TRUE(model->loading());
    awaitTask(model->load());
    EXPECT_FALSE(model->loading());
    ASSERT_TRUE(model->graph());
    EXPECT_EQ(model->selectedSpaceId(), "s1");
    ASSERT_TRUE(model->spaceHome());
    EXPECT_EQ(model->spaceReviewPacks().size(), 2u);
    EXPECT_EQ(model->proposals().size(), 3u);
    EXPECT_EQ(model->pendingReviewCount(), 5);
    // Adds the two packs of the space to the 5 pending proposals. The three proposals in the list
    // do not enter the sum, which would otherwise be 5.
    EXPECT_EQ(model->suggestionsTotal(), 7);
    EXPECT_EQ(BrainViewModel::approvedClaimTotal(model->spaceHome()), 10);
    EXPECT_EQ(model->sourceCount(), 7);

    const auto& requests = fake.requests();
    // Graph, spaces, the home and packs of s1, and proposals. Nothing is asked for s2, which is
    // not selected. The graph has to come first and the proposals last; the home and packs are not
    // checked for order.
    ASSERT_EQ(requests.size(), 5);
    EXPECT_EQ(requests[0].target, "/api/brain/graph?include_sources=true&limit=200");
    EXPECT_EQ(requests[1].path, "/api/brain/spaces");
    EXPECT_EQ(requests.last().path, "/api/memory/proposals");
    EXPECT_EQ(
        QUrlQuery(QString::fromUtf8(requests.last().rawQuery())).queryItemValue(QStringLiteral("status")), "pending");
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(requests.last().rawQuery())).queryItemValue(QStringLiteral("limit")), "50");
    EXPECT_EQ(hits("GET", "/api/brain/spaces/s1/review-packs"), 1);
}

TEST_F(BrainViewModelTest, FailuresEndInTheirFields)
{
    scriptBrain(fake);
    answer(fake, "GET", "/api/brain/graph", 500, R"({"detail":"down"})");
    awaitTask(model->load());
    ASSERT_TRUE(model->errorMessage());
    EXPECT_FALSE(model->loading());
    // The graph is the gate for everything else: when it fails, load() stops after that one
    // request.
    EXPECT_EQ(fake.requests().size(), 1); // nothing else asked

    answer(fake, "GET", "/api/brain/graph", 200, graphJson());
    answer(fake, "GET", "/api/memory/proposals", 500, R"({"detail":"no"})");
    // A second load clears the earlier error. The failed proposals are reported through
    // reviewError only and do not make the whole load fail.
    awaitTask(model->load());
    EXPECT_FALSE(model->errorMessage());
    EXPECT_EQ(model->reviewError(), BrainViewModel::ReviewError::load);
    EXPECT_FALSE(model->loading());

    // A failing home keeps the previous one and its packs.
    answer(fake, "GET", "/api/brain/spaces/s1/home", 503, R"({"detail":"busy"})");
    awaitTask(model->loadSelectedSpace());
    EXPECT_TRUE(model->spaceError());
    EXPECT_EQ(model->spaceHome()->sourceCount, 7);
    EXPECT_EQ(model->spaceReviewPacks().size(), 2u);

    // A reply that does not decode is an error too.
    answer(fake, "GET", "/api/brain/spaces", 200, R"({"spaces":[{"id":1}]})");
    // The id is a number where a string is expected, so decoding fails despite status 200. The two
    // spaces loaded earlier stay in place.
    awaitTask(model->loadSpaces());
    EXPECT_TRUE(model->spaceError());
    EXPECT_EQ(model->spaces().size(), 2u);
}

TEST_F(BrainViewModelTest, NoSpacesMeansNoSpaceRequests)
{
    scriptBrain(fake);
    answer(fake, "GET", "/api/brain/spaces", 200, R"({"spaces":[]})");
    awaitTask(model->load());
    // With no space to choose, the selection is an empty string, and load() goes straight on to
    // the proposals.
    EXPECT_EQ(model->selectedSpaceId(), "");
    EXPECT_FALSE(model->spaceHome());
    EXPECT_EQ(hits("GET", "/api/brain/spaces/s1/home"), 0);
    awaitTask(model->acceptReviewPack(QStringLiteral("k1")));
    // Still the three requests of load(): graph, spaces and proposals. Accepting a pack without a
    // loaded space sends nothing.
    EXPECT_EQ(fake.requests().size(), 3);
}

TEST_F(BrainViewModelTest, ASlowLoadForASpaceNoLongerSelectedIsDropped)
{
    scriptBrain(fake);
    awaitTask(model->load());
    auto gate = std::make_shared<FakeGate>();
    // The gate holds back the home of s2 until the load for s1 is complete, so the replies arrive
    // in the reverse order of the calls.
    answer(fake, "GET", "/api/brain/spaces/s2/home", FakeResponse::json(200, homeJson("s2", 9)).after(gate));
    model->setSelectedSpaceId(QStringLiteral("s2"));
    // Has to start while s2 is selected, and is deliberately not awaited, since it cannot finish
    // before the gate opens.
    auto slow = model->loadSelectedSpace();
    model->setSelectedSpaceId(QStringLiteral("s1"));
    // A source count of 11 instead of 7 proves that the home was fetched again and is not left
    // from the first load.
    answer(fake, "GET", "/api/brain/spaces/s1/home", 200, homeJson("s1", 11));
    awaitTask(model->loadSelectedSpace());
    EXPECT_EQ(model->spaceHome()->sourceCount, 11);
    gate->open();
    awaitTask(std::move(slow));
    // Had the late reply been stored, the count would now be 9 and the packs of s1 would be gone.
    EXPECT_EQ(model->spaceHome()->sourceCount, 11);
    EXPECT_EQ(model->spaceReviewPacks().size(), 2u);
}

TEST_F(BrainViewModelTest, AChoiceMadeWhileLoadingIsFetchedOnceAtTheEnd)
{
    scriptBrain(fake);
    auto gate = std::make_shared<FakeGate>();
    answer(fake, "GET", "/api/memory/proposals", FakeResponse::json(200, proposalsJson({}, 0)).after(gate));
    auto running = model->load();
    // The proposals are the last request of load(), so once it has arrived the space step is over,
    // and was done for s1. Changing the selection any earlier could let that step pick up s2 by
    // itself.
    ASSERT_TRUE(FakeService::waitUntil([&] { return hits("GET", "/api/memory/proposals") == 1; }));
    model->setSelectedSpaceId(QStringLiteral("s2"));
    gate->open();
    awaitTask(std::move(running));
    // 9 is the source count of s2: before it ends, load() notices the changed selection and
    // fetches the new space.
    EXPECT_EQ(model->spaceHome()->sourceCount, 9);
    EXPECT_EQ(hits("GET", "/api/brain/spaces/s2/home"), 1);
}

TEST_F(BrainViewModelTest, DecisionsAreGuardedAndNameTheShownSpace)
{
    scriptBrain(fake);
    awaitTask(model->load());
    answer(fake, "POST", "/api/brain/spaces/s1/review-packs/k1/accept", 200, packJson("k1"));
    answer(fake, "GET", "/api/brain/spaces/s1/review-packs", 200, packsJson({ "k2" }));
    // Left unawaited so that the second call meets it in progress. The second returns without a
    // request, and k1 stays marked as acting until the first has finished.
    auto first = model->acceptReviewPack(QStringLiteral("k1"));
    awaitTask(model->acceptReviewPack(QStringLiteral("k1"))); // the double click
    EXPECT_EQ(model->actingSpaceReviewPackIds().count("k1"), 1u);
    awaitTask(std::move(first));
    EXPECT_EQ(hits("POST", "/api/brain/spaces/s1/review-packs/k1/accept"), 1);
    EXPECT_TRUE(model->actingSpaceReviewPackIds().empty());
    ASSERT_EQ(model->spaceReviewPacks().size(), 1u);

    // The picker moved on but the list still shows s1's packs.
    auto gate = std::make_shared<FakeGate>();
    answer(fake, "GET", "/api/brain/spaces/s2/home", FakeResponse::json(200, homeJson("s2", 9)).after(gate));
    model->setSelectedSpaceId(QStringLiteral("s2"));
    // While this load waits at the gate, s2 is selected but the home and packs shown are those of
    // s1. A decision must go to the space whose packs are shown, so the reject below is expected
    // under s1, where k2 belongs.
    auto pending = model->loadSelectedSpace();
    answer(fake, "POST", "/api/brain/spaces/s1/review-packs/k2/reject", 500, R"({"detail":"x"})");
    awaitTask(model->rejectReviewPack(QStringLiteral("k2")));
    EXPECT_EQ(hits("POST", "/api/brain/spaces/s1/review-packs/k2/reject"), 1);
    EXPECT_TRUE(model->spaceError());
    // The rejected pack stays in the list, because the service refused the decision.
    EXPECT_EQ(model->spaceReviewPacks().size(), 1u);
    gate->open();
    awaitTask(std::move(pending));

    // Memory proposals.
    answer(fake, "POST", "/api/memory/proposals/m1/accept", 200, proposalJson("m1"));
    auto accept = model->acceptProposal(QStringLiteral("m1"));
    awaitTask(model->acceptProposal(QStringLiteral("m1")));
    awaitTask(std::move(accept));
    EXPECT_EQ(hits("POST", "/api/memory/proposals/m1/accept"), 1);
    EXPECT_EQ(model->proposals().size(), 2u);
    // Accepting m1 takes one off both numbers: the list goes from 3 to 2, the pending count from 5
    // to 4.
    EXPECT_EQ(model->pendingReviewCount(), 4);
    answer(fake, "POST", "/api/memory/proposals/m2/reject", 500, R"({"detail":"x"})");
    awaitTask(model->rejectProposal(QStringLiteral("m2")));
    EXPECT_EQ(model->reviewError(), BrainViewModel::ReviewError::action);
    EXPECT_EQ(model->proposals().size(), 2u);
    // The mark is removed after a failure too; otherwise the guard would block another attempt at
    // m2.
    EXPECT_TRUE(model->actingProposalIds().empty());
}

TEST_F(BrainViewModelTest, AnEntityPageNeverShowsUnderAnotherName)
{
    auto gate = std::make_shared<FakeGate>();
    answer(fake, "GET", "/api/entities/a/page", FakeResponse::json(200, entityPageJson("a", "Ann")).after(gate));
    auto secondGate = std::make_shared<FakeGate>();
    answer(fake, "GET", "/api/entities/b/page", FakeResponse::json(200, entityPageJson("b", "Bo")).after(secondGate));
    model->openEntity(QStringLiteral("a"), QStringLiteral("Ann"));
    EXPECT_EQ(model->tab(), BrainTab::wiki);
    // openEntity() hands back no task to await, so the test waits until the request has reached
    // the service. Only then is the page of a really under way when b is opened.
    ASSERT_TRUE(fake.waitForRequests(1));
    model->openEntity(QStringLiteral("b"), QStringLiteral("Bo"));
    ASSERT_TRUE(fake.waitForRequests(2));
    gate->open();
    // The condition is never true, so this just keeps events running for 200 ms, time for the late
    // page of a to arrive and be handled.
    FakeService::waitUntil([] { return false; }, 200);
    EXPECT_FALSE(model->entityPage());
    // The reply for a must not end the loading state either, since the page of b is still awaited.
    EXPECT_TRUE(model->pageLoading());
    secondGate->open();
    ASSERT_TRUE(FakeService::waitUntil([&] { return model->entityPage().has_value(); }));
    EXPECT_EQ(model->entityPage()->id, "b");
    EXPECT_FALSE(model->pageLoading());

    // Opening this organization node leaves the selected entity as it was.
    model->openGraphEntity(BrainGraphNode { "o", "Org", "organization", 1 });
    EXPECT_EQ(model->selectedEntity()->id, "b");
}

TEST_F(BrainViewModelTest, ContextShareAndTheirGuards)
{
    scriptBrain(fake);
    awaitTask(model->load());
    fake.on("POST", "/api/brain/spaces/s1/context")
        .reply(200, QByteArray(R"({"space":)") + spaceJson("s1", "Work") + R"(,"markdown":"# Work","claim_count":3})");
    awaitTask(model->spaceActions().prepareAssistantContext());
    EXPECT_EQ(model->spaceActions().contextPreview(), QStringLiteral("# Work"));
    EXPECT_EQ(model->spaceActions().contextMessage(), QStringLiteral("3 approved items ready for Vell."));
    // The body is compared byte for byte, so the key order and the compact form without spaces are
    // part of the check.
    EXPECT_EQ(fake.requests("POST", "/api/brain/spaces/s1/context")[0].body,
        R"({"task":"Use this Brain as the source of truth.","limit":80})");
    answer(fake, "POST", "/api/brain/spaces/s1/context", 500, R"({"detail":"x"})");
    awaitTask(model->spaceActions().prepareAssistantContext());
    // A failure keeps the text prepared before but removes the message, which would otherwise
    // still announce success.
    EXPECT_EQ(model->spaceActions().contextPreview(), QStringLiteral("# Work"));
    EXPECT_FALSE(model->spaceActions().contextMessage());
    EXPECT_TRUE(model->spaceError());

    answer(fake, "POST", "/api/brain/spaces/s1/members", 200, memberJson());
    // Not awaited, so that the next call finds a share in progress. The spaces around the address
    // are trimmed before sending, as the body below shows.
    auto share = model->spaceActions().addMember(QStringLiteral("  a@b.c  "), QStringLiteral("editor"));
    awaitTask(
        model->spaceActions().addMember(QStringLiteral("x@y.z"), QStringLiteral("viewer"))); // refused while sharing
    awaitTask(std::move(share));
    const auto members = fake.requests("POST", "/api/brain/spaces/s1/members");
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members[0].body, R"({"email":"a@b.c","role":"editor"})");
    EXPECT_EQ(model->spaceActions().shareMessage(), QStringLiteral("Shared with a@b.c as editor."));
    // The error left by the failed context request is cleared by the successful share.
    EXPECT_FALSE(model->spaceError());
}

TEST_F(BrainViewModelTest, SpaceActionsAskForTheSpaceSelectedWhenTheyStart)
{
    QString space;
    std::vector<std::optional<QString>> outcomes;
    // The first callback is asked for the space when an action starts, the second receives its
    // outcome. Both refer to locals declared above, which therefore outlive this object.
    BrainSpaceActions actions(
        client.get(), [&space] { return space; },
        [&outcomes](std::optional<QString> error) { outcomes.push_back(error); });
    // space is still empty here. The action ends without a request and without reporting an
    // outcome, not even an empty one.
    awaitTask(actions.exportSpace(QStringLiteral("obsidian")));
    EXPECT_EQ(fake.requests().size(), 0) << "no space selected, nothing asked";
    EXPECT_TRUE(outcomes.empty());

    answer(fake, "POST", "/api/brain/spaces/s2/members", 500, R"({"detail":"Not an owner"})");
    space = QStringLiteral("s2");
    QSignalSpy changes(&actions, &BrainSpaceActions::changed);
    awaitTask(actions.addMember(QStringLiteral("a@b.c"), QStringLiteral("viewer")));
    EXPECT_EQ(fake.requests("POST", "/api/brain/spaces/s2/members").size(), 1);
    ASSERT_EQ(outcomes.size(), 1);
    // The outcome is the detail text from the service's reply, not the status code.
    EXPECT_EQ(outcomes[0], QStringLiteral("Not an owner"));
    EXPECT_FALSE(actions.shareMessage());
    EXPECT_FALSE(actions.sharing());
    EXPECT_EQ(changes.count(), 2) << "once as it starts, once as it ends";

    // The model's own part announces itself as the model's change.
    QSignalSpy modelChanges(model.get(), &BrainViewModel::changed);
    model->spaceActions().setContextMessage(QStringLiteral("Context copied."));
    EXPECT_EQ(modelChanges.count(), 1);
}

TEST_F(BrainViewModelTest, ExportShowsHowManyFilesAreReadyAndWritesNone)
{
    scriptBrain(fake);
    awaitTask(model->load());
    // The data folder is the test's temporary XDG_DATA_HOME: nothing may appear there.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Taken before the exports, so that what was already in the folder does not count.
    const QStringList before = QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Builds an export reply with the given number of files, named People/N0.md, People/N1.md and
    // so on. For 0 the list is empty but the reply is still valid.
    const auto exportOf = [](int files) {
        QByteArray list;
        for (int i = 0; i < files; ++i)
            list += (i ? "," : "") + QByteArray(R"({"path":"People/N)") + QByteArray::number(i)
                + R"(.md","markdown":"# N"})";
        return QByteArray(R"({"space":)") + spaceJson("s1", "Work") + R"(,"profile":"obsidian","files":[)" + list
            + "]}";
    };
    // Each case has wording of its own: plural, singular, and a hint in place of a count when
    // there is nothing to export.
    const std::vector<std::pair<int, QString>> cases {
        { 5, QStringLiteral("5 Markdown files are ready.") },
        { 1, QStringLiteral("1 Markdown file is ready.") },
        { 0, QStringLiteral("Nothing to export yet. Approved knowledge notes will appear here.") },
    };
    for (const auto& [files, shown] : cases) {
        SCOPED_TRACE(files);
        answer(fake, "GET", "/api/brain/spaces/s1/export", 200, exportOf(files));
        awaitTask(model->spaceActions().exportSpace(QStringLiteral("obsidian")));
        EXPECT_EQ(model->spaceActions().exportMessage(), shown);
        EXPECT_FALSE(model->spaceError());
    }
    EXPECT_EQ(fake.requests("GET", "/api/brain/spaces/s1/export").last().target,
        "/api/brain/spaces/s1/export?profile=obsidian");
    EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // The paths in the reply are relative, so a file written by mistake could also land in the
    // working directory.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("People/N0.md"))));

    // A failure keeps the last message away and names itself where the page shows errors.
    answer(fake, "GET", "/api/brain/spaces/s1/export", 500, R"({"detail":"Export is busy"})");
    awaitTask(model->spaceActions().exportSpace(QStringLiteral("obsidian")));
    EXPECT_FALSE(model->spaceActions().exportMessage());
    EXPECT_EQ(model->spaceError(), QStringLiteral("Export is busy"));
}

TEST(BrainViewModelTables, GroupsCitationsAndActionLines)
{
    BrainGraph graph;
    // Works without a client because nothing here sends a request. With no graph loaded there are
    // no groups.
    BrainViewModel empty(nullptr);
    EXPECT_TRUE(empty.entityGroups().empty());

    EntityPage page;
    page.citations = { { "c1", "recording", "1", "One", {}, {} }, { "c2", "item", "2", "Two", {}, {} },
        { "c3", "item", "3", "Three", {}, {} }, { "c4", "item", "4", "Four", {}, {} } };
    // The unknown id zz is skipped and takes up no place: three known titles follow each other,
    // and the fourth, Four, is cut off.
    EXPECT_EQ(citationTitles({ "c1", "zz", "c2", "c3", "c4" }, page), QStringLiteral("One, Two, Three"));
    EXPECT_FALSE(citationTitles({ "zz" }, page));
    EntityPageAction action { "a", "Do", std::string("Ann"), {}, std::string("open"), {} };
    EXPECT_EQ(actionDetailLine(action, page), QStringLiteral("Ann · Open"));
    // An owner that is set but empty still counts as a part, so the separator stays. Only when the
    // parts are absent, as in the last action below, is there no line at all.
    action.owner = std::string();
    EXPECT_EQ(actionDetailLine(action, page), QStringLiteral(" · Open"));
    EXPECT_FALSE(actionDetailLine(EntityPageAction { "a", "Do", {}, {}, {}, {} }, page));
    EXPECT_EQ(brainTabFromRawValue(QStringLiteral("wiki")), BrainTab::wiki);
    // Raw values must match exactly, including case.
    EXPECT_FALSE(brainTabFromRawValue(QStringLiteral("Wiki")));
}
