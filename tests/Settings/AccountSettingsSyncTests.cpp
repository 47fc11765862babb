#include "Client/APIClient.h"
#include "Settings/AccountSettingsSync.h"
#include "Settings/SettingsTestSupport.h"
#include "support/AwaitTask.h"
#include "support/FakeService.h"

#include <QObject>
#include <QTest>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;
using Field = AccountSettingsSync::Field;

namespace {

class AccountSettingsSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("token"));
        AccountSettingsSync::Operations operations;
        operations.fetch = [this] { return client->getSettings(); };
        operations.update
            = [this](UpdateSettingsRequest request) { return client->updateSettings(std::move(request)); };
        sync = std::make_unique<AccountSettingsSync>(std::move(operations));
        QObject::connect(sync.get(), &AccountSettingsSync::settingsApplied,
            [this](const UserSettings& settings) { ingested.push_back(settings); });
    }
    QList<QByteArray> patchBodies() const
    {
        QList<QByteArray> bodies;
        for (const RecordedRequest& request : fake.requests("PATCH", QStringLiteral("/api/settings")))
            bodies << request.body;
        return bodies;
    }
    bool idle() const
    {
        return FakeService::waitUntil([this] {
            for (std::size_t i = 0; i < AccountSettingsSync::kFieldCount; ++i) {
                if (sync->hasOutstandingSave(static_cast<Field>(i)))
                    return false;
            }
            return true;
        });
    }

    FakeService fake;
    std::unique_ptr<APIClient> client;
    std::vector<UserSettings> ingested;
    std::unique_ptr<AccountSettingsSync> sync;
};

} // namespace

TEST_F(AccountSettingsSyncTest, SavesOfOneFieldGoOutInOrderAndAnOvertakenReplyIsDropped)
{
    auto first = std::make_shared<FakeGate>();
    fake.on("PATCH", QStringLiteral("/api/settings"))
        .reply(FakeResponse::json(200, settingsJson("auto", "brief", "")).after(first))
        .reply(200, settingsJson("auto", "detailed", ""));

    sync->change(Field::summaryStyle, QStringLiteral("brief"));
    sync->change(Field::summaryStyle, QStringLiteral("detailed"));
    EXPECT_EQ(sync->value(Field::summaryStyle), "detailed");
    ASSERT_TRUE(FakeService::waitUntil([this] { return patchBodies().size() == 1; }));
    QTest::qWait(100);
    EXPECT_EQ(patchBodies().size(), 1) << "the second save waits for the first reply";

    first->open();
    ASSERT_TRUE(idle());
    EXPECT_EQ(patchBodies(), (QList<QByteArray> { R"({"summary_style":"brief"})", R"({"summary_style":"detailed"})" }));
    EXPECT_EQ(sync->value(Field::summaryStyle), "detailed");
    ASSERT_EQ(ingested.size(), 1U) << "only the reply to the latest save is applied";
    EXPECT_EQ(ingested.front().summaryStyle, "detailed");
    EXPECT_FALSE(sync->error());
}

TEST_F(AccountSettingsSyncTest, AReplyLeavesAFieldWithItsOwnSaveOutstandingAlone)
{
    // The service stores each save and answers with everything it holds.
    auto stored = std::make_shared<std::pair<QByteArray, QByteArray>>("auto", "medium");
    fake.on("PATCH", QStringLiteral("/api/settings")).handle([stored](const RecordedRequest& request) {
        if (request.body.contains("summary_language"))
            stored->first = "ru";
        if (request.body.contains("summary_style"))
            stored->second = "detailed";
        return FakeResponse::json(200, settingsJson(stored->first.constData(), stored->second.constData(), ""));
    });
    sync->change(Field::summaryStyle, QStringLiteral("detailed"));
    sync->change(Field::summaryLanguage, QStringLiteral("ru"));
    QStringList shownAtEachReply;
    QObject::connect(
        sync.get(), &AccountSettingsSync::changed, [&] { shownAtEachReply << sync->value(Field::summaryLanguage); });
    ASSERT_TRUE(idle());
    EXPECT_EQ(ingested.size(), 2U);
    EXPECT_FALSE(shownAtEachReply.contains(QStringLiteral("auto"))) << shownAtEachReply.join(u',').toStdString();
    EXPECT_EQ(sync->value(Field::summaryLanguage), "ru");
    EXPECT_EQ(sync->value(Field::summaryStyle), "detailed");
}

TEST_F(AccountSettingsSyncTest, LoadAppliesTheReplyOnceAndEchoesChangedSummaryFieldsButNotTheCleanupLevel)
{
    fake.on("GET", QStringLiteral("/api/settings")).reply(200, settingsJson("ru", "medium", nullptr, "high"));
    fake.on("PATCH", QStringLiteral("/api/settings")).reply(200, settingsJson("ru", "medium", nullptr, "high"));
    // Before the load a clean-up change only shows.
    sync->change(Field::dictationCleanupLevel, QStringLiteral("none"));
    awaitTask(sync->load());
    ASSERT_TRUE(sync->isLoaded());
    EXPECT_EQ(sync->value(Field::summaryLanguage), "ru");
    EXPECT_EQ(sync->value(Field::summaryInstructions), "");
    EXPECT_EQ(sync->value(Field::dictationCleanupLevel), "high");
    ASSERT_TRUE(idle());
    EXPECT_EQ(patchBodies(), (QList<QByteArray> { R"({"summary_language":"ru"})" }));

    awaitTask(sync->load());
    EXPECT_EQ(fake.requests("GET", QStringLiteral("/api/settings")).size(), 1) << "loaded once per screen";

    // A reply without instructions empties them.
    UserSettings withText;
    withText.summaryLanguage = "ru";
    withText.summaryStyle = "medium";
    withText.summaryInstructions = "Bullets";
    withText.dictationCleanupLevel = "high";
    sync->applyLoadedSettings(withText);
    EXPECT_EQ(sync->value(Field::summaryInstructions), "Bullets");
    ASSERT_TRUE(idle());
    withText.summaryInstructions.reset();
    sync->applyLoadedSettings(withText);
    EXPECT_EQ(sync->value(Field::summaryInstructions), "");
    ASSERT_TRUE(idle());

    sync->change(Field::dictationCleanupLevel, QStringLiteral("medium"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(patchBodies().last(), R"({"dictation_cleanup_level":"medium"})");
}

TEST_F(AccountSettingsSyncTest, AValueNoPickerRowOffersIsKeptButNotSavedUntilARowIsPicked)
{
    fake.on("GET", QStringLiteral("/api/settings")).reply(200, settingsJson("pt", "verbose", nullptr, "high"));
    fake.on("PATCH", QStringLiteral("/api/settings")).reply(200, settingsJson("en", "verbose", nullptr, "high"));
    awaitTask(sync->load());
    EXPECT_EQ(sync->value(Field::summaryLanguage), "pt");
    EXPECT_EQ(sync->value(Field::summaryStyle), "verbose");
    ASSERT_TRUE(idle());
    QTest::qWait(50);
    EXPECT_TRUE(patchBodies().isEmpty()) << patchBodies().value(0).toStdString();

    sync->change(Field::summaryLanguage, QStringLiteral("en"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(patchBodies(), (QList<QByteArray> { R"({"summary_language":"en"})" }));
}

TEST_F(AccountSettingsSyncTest, FailedLoadsAndSavesShowTheirSentenceAndKeepTheChosenValue)
{
    fake.on("GET", QStringLiteral("/api/settings")).reply(FakeResponse::garbage("not json")).reply(200, "{\"oops\":1}");
    fake.on("PATCH", QStringLiteral("/api/settings"))
        .reply(500, R"({"detail":"down"})")
        .reply(200, settingsJson("auto", "medium", "Short"));
    awaitTask(sync->load());
    EXPECT_FALSE(sync->isLoaded());
    ASSERT_TRUE(sync->error());
    EXPECT_TRUE(sync->error()->startsWith("Couldn't load account settings: ")) << sync->error()->toStdString();
    awaitTask(sync->load());
    EXPECT_FALSE(sync->isLoaded()) << "a reply that does not decode is a failure";

    sync->change(Field::summaryInstructions, QStringLiteral("Short"));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(sync->error());
    EXPECT_TRUE(sync->error()->startsWith("Couldn't save account settings: ")) << sync->error()->toStdString();
    EXPECT_EQ(sync->value(Field::summaryInstructions), "Short");

    sync->change(Field::summaryInstructions, QStringLiteral("Short"));
    ASSERT_TRUE(idle());
    EXPECT_FALSE(sync->error());
}
