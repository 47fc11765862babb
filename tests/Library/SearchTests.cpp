/*
 * Drives the search view model, and then the whole search screen, against a fake HTTP service,
 * checking which requests go out and what state each reply leaves behind. The fixture owns the
 * service and a client pointed at it. A test registers replies by method and path, starts a
 * search, waits for it, then inspects the recorded requests together with the model or the
 * widgets. Registering a path again replaces its reply for later requests, which is how a search
 * that worked is made to fail or the reverse. The language is shared state outside the fixture, so
 * it is set before any wording is compared.
 */
#include "Client/APIClient.h"
#include "Core/AppEvents.h"
#include "Foundation/Text/LanguageManager.h"
#include "Library/LibraryTestSupport.h"
#include "Library/SearchHitsList.h"
#include "Library/SearchHitsModel.h"
#include "Library/SearchView.h"
#include "Library/SearchViewModel.h"
#include "UI/EmptyStateView.h"
#include "support/AwaitTask.h"
#include "support/FakeService.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

// The body holds a single hit whatever total says, so hitsJson("r1", 57) describes one listed hit
// out of 57 and keeps the list size apart from the reported total. The id is pasted in unescaped,
// so it must need no JSON escaping.
QByteArray hitsJson(const char* recordingId, int total)
{
    return QByteArray(R"({"results":[{"recording_id":")") + recordingId
        + R"(","recording_type":"meeting","segment_id":"s1","content":"hello there","speaker":"you","score":0.5}],"total":)"
        + QByteArray::number(total) + "}";
}

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Built here and not in an initializer because the address comes from the running fake
        // service.
        client = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("token"));
        LanguageManager::shared().setLanguage(SupportedLanguage::english);
    }
    // Declared before the client, so it is destroyed after it and the client never outlives the
    // service it talks to.
    FakeService fake;
    std::unique_ptr<APIClient> client;
};

TEST_F(SearchTest, QueryIsTrimmedAndBlankQueriesSendNothing)
{
    fake.on("GET", "/api/search").reply(200, hitsJson("r1", 57));
    SearchViewModel model;
    // Spaces and a newline trim to nothing, so the search ends without a request and does not
    // count as having searched.
    model.setQuery(QStringLiteral("   \n"));
    awaitTask(model.search(client.get()));
    EXPECT_FALSE(model.hasSearched());
    EXPECT_TRUE(fake.requests().isEmpty());

    model.setQuery(QStringLiteral("  word  "));
    awaitTask(model.search(client.get()));
    // Exactly one request also proves that the blank search did not send one late. The assertion
    // is fatal because the next line indexes the list.
    ASSERT_EQ(fake.requests().size(), 1);
    const auto& request = fake.requests()[0];
    EXPECT_EQ(queryValue(request, "q"), "word");
    EXPECT_EQ(queryValue(request, "limit"), "20");
    EXPECT_EQ(queryValue(request, "offset"), "0");
    // Trimming applies to what is sent, not to what is stored: the request carries "word" while
    // the model keeps the typed spaces.
    EXPECT_EQ(model.query(), "  word  ");
    EXPECT_EQ(model.results().size(), 1u);
    EXPECT_EQ(model.totalResults(), 57);
    EXPECT_FALSE(model.isLoading());
}

TEST_F(SearchTest, ScopesFillTheirOwnListAndFailuresKeepTheOldOutcome)
{
    fake.on("GET", "/api/search").reply(200, hitsJson("r1", 1));
    fake.on("GET", "/api/search/all")
        .reply(200,
            R"({"results":[{"source_kind":"item","parent_id":"i1","chunk_id":"c1","kind":"link",)"
            R"("snippet":"snip","score":1}],"total":1})");
    SearchViewModel model;
    model.setQuery(QStringLiteral("x"));
    awaitTask(model.search(client.get()));
    // On the model a scope change is only a setting here; the test starts the search in the new
    // scope itself, unlike the screen, which does so on a click.
    model.setScope(SearchScope::everything);
    awaitTask(model.search(client.get()));
    // A search in one scope empties the other scope's list, so the hit "r1" found a moment ago is
    // gone.
    EXPECT_TRUE(model.results().empty());
    ASSERT_EQ(model.unifiedResults().size(), 1u);
    EXPECT_EQ(queryValue(fake.requests().last(), "limit"), "20");

    // From here the same path fails. The hit and the total of 1 from the previous reply must
    // survive, with the error set beside them.
    fake.on("GET", "/api/search/all").reply(500, R"({"detail":"down"})");
    awaitTask(model.search(client.get()));
    EXPECT_TRUE(model.error());
    EXPECT_EQ(model.unifiedResults().size(), 1u);
    EXPECT_EQ(model.totalResults(), 1);
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.hasSearched());
}

TEST_F(SearchTest, OnlyTheNewestSearchApplies)
{
    // The first reply is held back until the second search has finished.
    auto gate = std::make_shared<FakeGate>();
    fake.on("GET", "/api/search").handle([gate](const RecordedRequest& request) {
        if (queryValue(request, "q") == "old")
            return FakeResponse::json(500, R"({"detail":"late failure"})").after(gate);
        return FakeResponse::json(200, hitsJson("new", 1));
    });
    SearchViewModel model;
    model.setQuery(QStringLiteral("old"));
    // The task is kept and not awaited, so that the search stays in flight while the next one
    // starts.
    auto first = model.search(client.get());
    ASSERT_TRUE(fake.waitForRequests(1));
    model.setQuery(QStringLiteral("new"));
    auto second = model.search(client.get());
    // Waiting for each request to be recorded fixes the order: "old" has reached the service
    // before "new" is answered.
    ASSERT_TRUE(fake.waitForRequests(2));
    awaitTask(std::move(second));
    EXPECT_FALSE(model.isLoading());

    // A third search is running when the stale reply arrives: it must not
    // end the third's loading state nor touch the hits.
    auto thirdGate = std::make_shared<FakeGate>();
    fake.on("GET", "/api/search").handle([gate, thirdGate](const RecordedRequest& request) {
        if (queryValue(request, "q") == "old")
            return FakeResponse::json(500, R"({"detail":"late failure"})").after(gate);
        return FakeResponse::json(200, hitsJson("third", 3)).after(thirdGate);
    });
    model.setQuery(QStringLiteral("third"));
    auto third = model.search(client.get());
    ASSERT_TRUE(fake.waitForRequests(3));
    // Releases the failure of "old" while "third" is still held, so anything that changes now can
    // only come from the stale reply.
    gate->open();
    awaitTask(std::move(first));
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(model.error());
    ASSERT_EQ(model.results().size(), 1u);
    // Starting a search does not clear the list: the hits of "new" stay until the reply for
    // "third" replaces them.
    EXPECT_EQ(model.results()[0].recordingId, "new");
    thirdGate->open();
    awaitTask(std::move(third));
    EXPECT_EQ(model.results()[0].recordingId, "third");
    EXPECT_EQ(model.totalResults(), 3);
}

TEST_F(SearchTest, ScreenStatesFailureRetryAndScopeSwitch)
{
    AppEvents events;
    SearchView view(client.get(), &events);
    view.resize(900, 600);
    view.show();
    auto* field = view.findChild<QLineEdit*>("search-field");
    auto* submit = view.findChild<QPushButton*>("search-submit-button");
    auto* content = view.findChild<QStackedWidget*>();
    ASSERT_TRUE(field && submit && content);
    EXPECT_EQ(content->currentWidget()->objectName(), "search-empty-state");

    // Changing the scope before any search sends nothing.
    QTest::mouseClick(view.findChild<QPushButton*>("search-scope-everything"), Qt::LeftButton);
    EXPECT_TRUE(fake.requests().isEmpty());
    auto* idle = view.findChild<EmptyStateView*>("search-empty-state");
    EXPECT_EQ(idle->title(), "Search Everything");
    QTest::mouseClick(view.findChild<QPushButton*>("search-scope-recordings"), Qt::LeftButton);

    // The two buttons follow different rules: submitting needs text that is not blank, while
    // clearing is offered as soon as the field holds anything, spaces included.
    QTest::keyClicks(field, "   ");
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_TRUE(view.findChild<QWidget*>("search-clear-button")->isVisible());

    fake.on("GET", "/api/search").reply(500, R"({"detail":"down"})");
    field->clear();
    QTest::keyClicks(field, " nothing ");
    QTest::keyClick(field, Qt::Key_Return);
    // Waiting for the end of loading alone could pass before the search has begun, so the error is
    // required too.
    ASSERT_TRUE(FakeService::waitUntil([&] { return !view.viewModel().isLoading() && view.viewModel().error(); }));
    // A failure is not "No Results": it says so and offers the search again.
    EXPECT_EQ(content->currentWidget()->objectName(), "search-error-state");
    fake.on("GET", "/api/search").reply(200, R"({"results":[],"total":0})");
    QTest::mouseClick(view.findChild<QPushButton*>("search-retry-button"), Qt::LeftButton);
    // The request count tells the finished retry from the state before the click, when nothing was
    // loading either.
    ASSERT_TRUE(FakeService::waitUntil([&] { return fake.requests().size() == 2 && !view.viewModel().isLoading(); }));
    ASSERT_EQ(content->currentWidget()->objectName(), "search-no-results");
    // The message quotes the query as typed, with its spaces, although the request carries it
    // trimmed.
    EXPECT_EQ(view.findChild<EmptyStateView*>("search-no-results")->description(),
        QStringLiteral("Nothing matches \" nothing \"."));

    // After a search the scope switch searches again in the new scope.
    fake.on("GET", "/api/search/all")
        .reply(200,
            R"({"results":[{"source_kind":"recording","parent_id":"r9","chunk_id":"c1","kind":"note",)"
            R"("snippet":"s","score":1},{"source_kind":"item","parent_id":"i","chunk_id":"c2","kind":"link","snippet":"t","score":1}],)"
            R"("total":2})");
    QTest::mouseClick(view.findChild<QPushButton*>("search-scope-everything"), Qt::LeftButton);
    EXPECT_EQ(content->currentWidget()->objectName(), "search-loading");
    EXPECT_EQ(view.findChild<QLabel*>("search-loading-text")->text(), "Searching...");
    ASSERT_TRUE(FakeService::waitUntil([&] { return fake.requests().size() == 3 && !view.viewModel().isLoading(); }));
    // The third request overall: the failed search, its retry and this one. The scope clicks
    // before the first search added none.
    EXPECT_EQ(queryValue(fake.requests().last(), "q"), "nothing");
    QSignalSpy opened(&view, &SearchView::openRecordingRequested);
    QSignalSpy navigated(&events, &AppEvents::navigateTo);
    SearchHitsList* hits = view.hitsList();
    QAbstractItemModelTester tester(view.hitsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(hits->isVisible());
    // Finds a row by its key, "unified:" plus the chunk id, and waits until the list has laid it
    // out, since a click needs a valid rectangle. A failed assertion leaves only this lambda, not
    // the test.
    auto clickHit = [&](const char* chunk) {
        const int row = view.hitsModel()->rowOf(std::string("unified:") + chunk);
        ASSERT_GE(row, 0) << chunk;
        ASSERT_TRUE(QTest::qWaitFor([&] { return hits->visualRect(view.hitsModel()->index(row)).isValid(); }));
        QTest::mouseClick(
            hits->viewport(), Qt::LeftButton, {}, hits->visualRect(view.hitsModel()->index(row)).center());
    };
    // Each row carries its identifier, as the UI test mode publishes it.
    EXPECT_EQ(view.hitsModel()->index(view.hitsModel()->rowOf("unified:c1")).data(SearchHitsModel::kIdentifierRole),
        QStringLiteral("unified-result-c1"));
    // The hit's source decides where it leads: c1 is a recording and asks to open its parent "r9",
    // while c2 is an item and navigates to "content". One signal of each kind shows that neither
    // click did both.
    clickHit("c1");
    clickHit("c2");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toString(), "r9");
    ASSERT_EQ(navigated.size(), 1);
    EXPECT_EQ(navigated[0][0].toString(), "content");

    // Clearing in the everything scope keeps its hits listed.
    view.clearSearch();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_GE(view.hitsModel()->rowOf("unified:c1"), 0);
    EXPECT_TRUE(hits->isVisible());

    // Return on the current hit opens it as a click does.
    hits->setFocus();
    // Making the row current sends nothing by itself; the second opening comes from the key press.
    hits->setCurrentIndex(view.hitsModel()->index(view.hitsModel()->rowOf("unified:c1")));
    QTest::keyClick(hits, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 2);
}

TEST(SearchTexts, CountLineAndRussian)
{
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
    // In English only 1 takes the singular; 0 is worded as a plural like 20.
    EXPECT_EQ(SearchView::countText(1), "1 result");
    EXPECT_EQ(SearchView::countText(0), "0 results");
    EXPECT_EQ(SearchView::countText(20), "20 results");
    LanguageManager::shared().setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(SearchView::countText(1), QStringLiteral("Найдено: 1"));
    EXPECT_EQ(
        SearchView::noResultsDescription(QStringLiteral("x")), QStringLiteral("По запросу \"x\" ничего не найдено."));
    // The language is shared by the whole process, so it is put back for tests that run later. The
    // checks above are non-fatal, so this line is reached even when one fails.
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
}

} // namespace
