/*
 * Drives the brain screen through its real widgets and a real API client against a scripted fake
 * HTTP service, then checks what the user would read and which requests went out. A fixture owns
 * the service, the client and a recording clipboard. A test scripts the replies first, then builds
 * and shows the view and waits for its model to stop loading. Replies arrive through the event
 * loop, so state that depends on one is polled for before it is asserted. Widgets are found by
 * object name, which makes those names part of the contract between the view and these tests.
 */
#include "Brain/BrainGraphView.h"
#include "Brain/BrainTestSupport.h"
#include "Brain/BrainView.h"
#include "Client/APIClient.h"
#include "Core/ClipboardWriter.h"
#include "Foundation/Text/LanguageManager.h"
#include "UI/EmptyStateView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

// Keeps copied texts in order instead of touching the system clipboard, so a test can check both
// what was copied and how often.
class KeptClipboard final : public ClipboardWriter {
public:
    void setText(const QString& text) override { texts << text; }
    QStringList texts;
};

// The page the stack shows now. The root must contain a QStackedWidget, since the lookup is used
// without a null check.
QWidget* shown(QWidget& root)
{
    return root.findChild<QStackedWidget*>()->currentWidget();
}

// Reads one figure card, so "sources" looks for "brain-figure-sources". A missing card gives a
// null string, which lets waitUntil poll this before the card exists and turns an absent card into
// a failed comparison.
QString figure(QWidget& view, const char* name)
{
    auto* card = view.findChild<QWidget*>(QStringLiteral("brain-figure-") + QLatin1String(name));
    return card ? card->findChild<QLabel*>(QStringLiteral("brain-figure-value"))->text() : QString();
}

class BrainScreenTest : public ::testing::Test {
protected:
    // The language lives in a shared manager and tests here change it, so it is set again before
    // each one; the expected texts depend on it.
    void SetUp() override
    {
        LanguageManager::shared().setLanguage(SupportedLanguage::english);
        client = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("token"));
    }
    // The view gets the client as a raw pointer. Tests hold the view in a local variable, which
    // goes away before the fixture does, so the client outlives it.
    std::unique_ptr<BrainView> makeView()
    {
        auto view = std::make_unique<BrainView>(client.get());
        QObject::connect(
            view.get(), &BrainView::openSourceRequested, [this](const InboxDetailRef& ref) { opened.push_back(ref); });
        QObject::connect(view.get(), &BrainView::openInboxRequested, [this] { ++inboxOpened; });
        view->setClipboard(&clipboard);
        view->resize(1200, 800);
        return view;
    }
    // True once loading has ended, whether it succeeded or not: the failed graph test waits on
    // this too. A caller still has to check the page or the error.
    bool settled(BrainView& view) const
    {
        return FakeService::waitUntil([&] { return !view.model().loading(); });
    }
    // Counts the requests received so far for exactly this method and path, which is how the tests
    // prove that something was sent once and not twice.
    int hits(const char* method, const char* path) const
    {
        return static_cast<int>(fake.requests(method, QString::fromLatin1(path)).size());
    }
    // Declared before the client so that it is destroyed after it: members go in reverse order,
    // and the client must not outlast the service it talks to.
    FakeService fake;
    std::unique_ptr<APIClient> client;
    KeptClipboard clipboard;
    std::vector<InboxDetailRef> opened;
    int inboxOpened = 0;
};

} // namespace

TEST_F(BrainScreenTest, ShowsTheSpinnerThenTheHomePageWithItsFigures)
{
    scriptBrain(fake);
    auto view = makeView();
    view->show();
    // Checked straight after show(), without waiting: the replies need the event loop, so the
    // spinner page is still the current one.
    EXPECT_EQ(shown(*view)->findChild<QProgressBar*>(QStringLiteral("brain-loading")) != nullptr, true);
    ASSERT_TRUE(settled(*view));
    EXPECT_EQ(shown(*view)->objectName(), "brain-home");
    EXPECT_EQ(figure(*view, "sources"), "7");
    EXPECT_EQ(figure(*view, "knowledge"), "10");
    EXPECT_EQ(figure(*view, "suggestions"), "7");
    // The same count appears twice on the page, in the figure card and beside the suggestions, and
    // both must say 7.
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("brain-suggestions-total"))->text(), "7");
    EXPECT_EQ(figure(*view, "recordings"), "4 / 4");
    EXPECT_EQ(figure(*view, "materials"), "0 / 0");
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("brain-knowledge-none")));
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("brain-advanced")));

    // Choosing another space after loading loads it once.
    auto* picker = view->findChild<QComboBox*>(QStringLiteral("brain-space-picker"));
    ASSERT_TRUE(picker);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it by hand to stand for that choice.
    picker->setCurrentIndex(1);
    Q_EMIT picker->activated(1);
    ASSERT_TRUE(FakeService::waitUntil([&] { return figure(*view, "sources") == "9"; }));
    // One request for s2 means the choice was not handled twice, and s1 staying at one means the
    // switch did not reload the space being left.
    EXPECT_EQ(hits("GET", "/api/brain/spaces/s2/home"), 1);
    EXPECT_EQ(hits("GET", "/api/brain/spaces/s1/home"), 1);

    // With no selected entity the wiki tab shows its placeholder, Knowledge selected.
    view->model().setTab(BrainTab::wiki);
    EXPECT_EQ(shown(*view)->objectName(), "brain-wiki-placeholder");
    EXPECT_TRUE(view->findChild<QPushButton*>(QStringLiteral("brain-tab-knowledge"))->property("selected").toBool());
    view->findChild<QPushButton*>(QStringLiteral("brain-tab-map"))->click();
    ASSERT_TRUE(view->graphView());
    EXPECT_EQ(view->graphView()->presentation().visibleNodes().size(), 3u);
    // The map's controls wrap: it fits the detail column of the smallest window.
    EXPECT_LE(view->graphView()->minimumSizeHint().width(), 640);
}

TEST_F(BrainScreenTest, AFailedGraphShowsTheErrorAndRetryLoadsAgain)
{
    scriptBrain(fake);
    // Scripted after scriptBrain so that this failure takes the place of the graph reply set
    // there.
    answer(fake, "GET", "/api/brain/graph", 500, R"({"detail":"down"})");
    auto view = makeView();
    view->show();
    ASSERT_TRUE(settled(*view));
    EXPECT_EQ(
        shown(*view)->findChild<EmptyStateView*>(QStringLiteral("brain-error"))->title(), "Couldn't load your brain");
    // One request in total: when the graph fails, the load stops there and asks for nothing that
    // would build on it.
    EXPECT_EQ(fake.requests().size(), 1);
    answer(fake, "GET", "/api/brain/graph", 200, graphJson());
    view->findChild<QPushButton*>(QStringLiteral("brain-retry"))->click();
    // Waits for the page and not for settled(), which would also be true if the retry had not
    // begun yet.
    ASSERT_TRUE(FakeService::waitUntil([&] { return shown(*view)->objectName() == "brain-home"; }));
    EXPECT_FALSE(view->model().errorMessage());
}

TEST_F(BrainScreenTest, DoubleClicksContextCopyShareAndEntityPages)
{
    scriptBrain(fake);
    // Holds back the accept reply, so the second click is sure to land while the first request is
    // still in flight.
    auto gate = std::make_shared<FakeGate>();
    answer(fake, "POST", "/api/brain/spaces/s1/review-packs/k1/accept",
        FakeResponse::json(200, packJson("k1")).after(gate));
    answer(fake, "POST", "/api/brain/spaces/s1/context", 200,
        QByteArray(R"({"space":)") + spaceJson("s1", "Work") + R"(,"markdown":"<b>ctx</b>","claim_count":0})");
    answer(fake, "POST", "/api/brain/spaces/s1/members", 200, memberJson());
    answer(fake, "GET", "/api/entities/t1/page", 200, entityPageJson("t1", "Tea"));
    auto view = makeView();
    view->show();
    ASSERT_TRUE(settled(*view));

    // A pack's risk reads as the service sent it, in either interface language.
    for (const auto language : { SupportedLanguage::english, SupportedLanguage::russian }) {
        LanguageManager::shared().setLanguage(language);
        // Looked up again on each pass, so the check does not depend on the card surviving a
        // language change.
        const auto* pack = view->findChild<QWidget*>(QStringLiteral("brain-pack-k1"));
        ASSERT_TRUE(pack);
        const auto* risk = pack->findChild<QLabel*>(QStringLiteral("brain-pack-risk"));
        ASSERT_TRUE(risk);
        EXPECT_EQ(risk->text(), QStringLiteral("low"));
    }
    LanguageManager::shared().setLanguage(SupportedLanguage::english);

    auto* approve = view->findChild<QPushButton*>(QStringLiteral("brain-pack-approve-k1"));
    ASSERT_TRUE(approve);
    approve->click();
    // Found again and not reused from above, so the second click goes to whichever button the page
    // holds now.
    view->findChild<QPushButton*>(QStringLiteral("brain-pack-approve-k1"))->click();
    ASSERT_TRUE(
        FakeService::waitUntil([&] { return hits("POST", "/api/brain/spaces/s1/review-packs/k1/accept") == 1; }));
    // The reply is still held by the gate here, so this sees the button in its busy state; after
    // the gate opens it would be too late.
    EXPECT_FALSE(view->findChild<QPushButton*>(QStringLiteral("brain-pack-approve-k1"))->isEnabled());
    gate->open();
    ASSERT_TRUE(FakeService::waitUntil([&] { return view->model().actingSpaceReviewPackIds().empty(); }));
    // Counted again after the action has finished, to catch a second accept that was only queued
    // behind the first.
    EXPECT_EQ(hits("POST", "/api/brain/spaces/s1/review-packs/k1/accept"), 1);

    view->findChild<QPushButton*>(QStringLiteral("brain-context-button"))->click();
    ASSERT_TRUE(FakeService::waitUntil([&] { return view->model().spaceActions().contextPreview().has_value(); }));
    // The reply does carry markdown, but its claim_count is 0, and that is what selects this
    // message.
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("brain-context-message"))->text(),
        "No approved knowledge yet. Approve suggestions first, then Vell can use them.");
    // Copying under another language shows two things: the confirmation follows the current
    // language, while the copied markdown is passed on as received, with its tags intact.
    LanguageManager::shared().setLanguage(SupportedLanguage::russian);
    view->findChild<QPushButton*>(QStringLiteral("brain-context-copy"))->click();
    EXPECT_EQ(clipboard.texts, QStringList { QStringLiteral("<b>ctx</b>") });
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("brain-context-message"))->text(), "Контекст скопирован.");
    EXPECT_FALSE(view->findChild<QPushButton*>(QStringLiteral("brain-context-open"))->isEnabled());
    LanguageManager::shared().setLanguage(SupportedLanguage::english);

    auto* email = view->findChild<QLineEdit*>(QStringLiteral("brain-share-email"));
    auto* share = view->findChild<QPushButton*>(QStringLiteral("brain-share-button"));
    // Typed spaces alone must not enable sharing, so the check works on the trimmed address.
    QTest::keyClicks(email, QStringLiteral("   "));
    EXPECT_FALSE(share->isEnabled());
    email->setText(QStringLiteral("  ann@example.com  "));
    view->findChild<QComboBox*>(QStringLiteral("brain-share-role"))->setCurrentIndex(1);
    share->click();
    // The field is emptied once sharing succeeds, which makes it the signal to wait for. The body
    // then shows the address without its padding, and role index 1 sent as "editor".
    ASSERT_TRUE(FakeService::waitUntil([&] { return email->text().isEmpty(); }));
    EXPECT_EQ(fake.requests("POST", "/api/brain/spaces/s1/members")[0].body,
        R"({"email":"ann@example.com","role":"editor"})");
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("brain-share-message"))->text(),
        "Shared with ann@example.com as editor.");

    view->findChild<QPushButton*>(QStringLiteral("brain-tab-knowledge"))->click();
    EXPECT_EQ(shown(*view)->objectName(), "brain-index");
    view->findChild<QPushButton*>(QStringLiteral("brain-index-node-t1"))->click();
    // Neither this page nor the name below is waited for: both must come from what is already
    // loaded. Only the sections need the entity page reply.
    EXPECT_EQ(shown(*view)->objectName(), "brain-wiki");
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("brain-wiki-name"))->text(), "Tea");
    ASSERT_TRUE(
        FakeService::waitUntil([&] { return view->findChild<QWidget*>(QStringLiteral("brain-wiki-sections")); }));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("brain-wiki-type"))->text(), "Person · 1 mention");
    // Six sections of this entity page have nothing to list, and each one shows its own empty
    // label.
    EXPECT_EQ(view->findChildren<QLabel*>(QStringLiteral("brain-wiki-empty")).size(), 6);
}
