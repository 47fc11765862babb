/*
 * Checks how account settings are loaded, changed and saved when replies come late, out of order,
 * broken or not at all as hoped. A change or load runs through the two operations given to
 * AccountSettingsSync, a real APIClient and a fake HTTP service, and settings that are applied
 * come back through a signal into a list. The fixture scripts its replies beforehand, while
 * HeldReplies keeps a small service state and holds each reply behind a gate. Tests wait until no
 * save is outstanding before they read the requests sent.
 */
#include "Client/AccountClient.h"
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

// The members are destroyed in reverse order: the sync goes first, while the list its signal
// fills, the client its operations use and the service behind them still exist. Keep that order
// when adding members.
class AccountSettingsSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("token"));
        AccountSettingsSync::Operations operations;
        operations.fetch = [this] { return client->account().getSettings(); };
        operations.update
            = [this](UpdateSettingsRequest request) { return client->account().updateSettings(std::move(request)); };
        sync = std::make_unique<AccountSettingsSync>(std::move(operations));
        // Each set of settings the sync applies is recorded, so a test can tell a reply that was
        // applied from one that was dropped, even where both leave the same value showing.
        QObject::connect(sync.get(), &AccountSettingsSync::settingsApplied,
            [this](const UserSettings& settings) { ingested.push_back(settings); });
    }
    // The bodies are compared as raw bytes, in the order the service lists its requests. An
    // expected body therefore also proves that a save carries its one field and nothing else.
    QList<QByteArray> patchBodies() const
    {
        QList<QByteArray> bodies;
        for (const RecordedRequest& request : fake.requests("PATCH", QStringLiteral("/api/settings")))
            bodies << request.body;
        return bodies;
    }
    // Waits until no field has a save outstanding and returns false if that does not happen in
    // time. The cast relies on the fields being numbered from 0 to kFieldCount - 1. With nothing
    // being saved it returns true at once, so it cannot show by itself that no request will
    // follow.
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
    fake.on("GET", QStringLiteral("/api/settings")).reply(200, settingsJson("auto", "medium", "", "light"));
    awaitTask(sync->load());
    // The load has applied settings once already. Clearing the list leaves just what the saves
    // apply to be counted at the end.
    ingested.clear();
    auto first = std::make_shared<FakeGate>();
    // The first reply is held by the gate and says "none"; the second is free to go at once and
    // says "high". If both saves went out together, the older reply would arrive last and could
    // undo the newer choice.
    fake.on("PATCH", QStringLiteral("/api/settings"))
        .reply(FakeResponse::json(200, settingsJson("auto", "medium", "", "none")).after(first))
        .reply(200, settingsJson("auto", "medium", "", "high"));

    sync->change(Field::dictationCleanupLevel, QStringLiteral("none"));
    sync->change(Field::dictationCleanupLevel, QStringLiteral("high"));
    // The latest choice shows at once, before the service has answered either save.
    EXPECT_EQ(sync->value(Field::dictationCleanupLevel), "high");
    ASSERT_TRUE(FakeService::waitUntil([this] { return patchBodies().size() == 1; }));
    // That a request is not sent cannot be waited for, so the second save gets 100 ms in which it
    // would show up if it did not wait its turn.
    QTest::qWait(100);
    EXPECT_EQ(patchBodies().size(), 1) << "the second save waits for the first reply";

    first->open();
    ASSERT_TRUE(idle());
    // Both values are sent, one after the other: the waiting save does not replace the one already
    // on its way.
    EXPECT_EQ(patchBodies(),
        (QList<QByteArray> { R"({"dictation_cleanup_level":"none"})", R"({"dictation_cleanup_level":"high"})" }));
    EXPECT_EQ(sync->value(Field::dictationCleanupLevel), "high");
    ASSERT_EQ(ingested.size(), 1U) << "only the reply to the latest save is applied";
    EXPECT_EQ(ingested.front().dictationCleanupLevel, "high");
    EXPECT_FALSE(sync->error());
}

namespace {

// One settings window's sync against a service whose replies are held: each
// request's reply is the service's state as the request found it, let go by
// the test in the order it chooses.
struct HeldReplies {
    HeldReplies()
    {
        // The JSON is built when the request arrives, not when its gate opens. A load that arrives
        // before the language save thus still says "auto" when it is let go after it.
        fake.on("GET", QStringLiteral("/api/settings")).handle([this](const RecordedRequest&) {
            return hold(QStringLiteral("load"), settingsJson(language, style, "", cleanup));
        });
        fake.on("PATCH", QStringLiteral("/api/settings")).handle([this](const RecordedRequest& request) {
            // The service stores the save and answers with all it holds.
            QString name;
            // The field is recognised by its name in the body, and anything else counts as the
            // clean-up level. The value stored is fixed, not read from the request, so tests must
            // choose "ru", "detailed" and "high" for the replies to agree with them.
            if (request.body.contains("summary_language")) {
                language = "ru";
                name = QStringLiteral("language");
            } else if (request.body.contains("summary_style")) {
                style = "detailed";
                name = QStringLiteral("style");
            } else {
                cleanup = "high";
                name = QStringLiteral("cleanup");
            }
            return hold(name, settingsJson(language, style, "", cleanup));
        });
        AccountSettingsSync::Operations operations;
        operations.fetch = [this] { return client.account().getSettings(); };
        operations.update
            = [this](UpdateSettingsRequest request) { return client.account().updateSettings(std::move(request)); };
        sync = std::make_unique<AccountSettingsSync>(std::move(operations));
        QObject::connect(sync.get(), &AccountSettingsSync::settingsApplied,
            [this](const UserSettings& settings) { ingested.push_back(settings); });
        // The language is noted at every change signal, so a brief return to the old value is
        // caught even if the final value is right.
        QObject::connect(sync.get(), &AccountSettingsSync::changed,
            [this] { shownLanguages << sync->value(Field::summaryLanguage); });
    }
    FakeResponse hold(const QString& name, QByteArray json)
    {
        auto gate = std::make_shared<FakeGate>();
        // A second request of the same name would replace the gate of the first, which release()
        // could then no longer open. Each case therefore makes at most one request of each name.
        gates[name] = gate;
        return FakeResponse::json(200, std::move(json)).after(gate);
    }
    // Lets the reply to `name` go and waits until the sync has taken it.
    bool release(const QString& name)
    {
        // The gate exists only once the request has reached the handler, so its arrival is awaited
        // first. False means that the request never came.
        if (!FakeService::waitUntil([&] { return gates.count(name) > 0; }))
            return false;
        gates[name]->open();
        const std::map<QString, Field> saves { { QStringLiteral("language"), Field::summaryLanguage },
            { QStringLiteral("style"), Field::summaryStyle },
            { QStringLiteral("cleanup"), Field::dictationCleanupLevel } };
        // A save counts as taken when its field has nothing outstanding. "load" is not in the map,
        // so for it the end of the wait is isLoaded().
        return FakeService::waitUntil([&] {
            const auto save = saves.find(name);
            return save == saves.end() ? sync->isLoaded() : !sync->hasOutstandingSave(save->second);
        });
    }
    int patches() const { return int(fake.requests("PATCH", QStringLiteral("/api/settings")).size()); }

    FakeService fake;
    APIClient client { fake.baseUrl(), QStringLiteral("token") };
    const char* language = "auto";
    const char* style = "medium";
    const char* cleanup = "light";
    std::map<QString, std::shared_ptr<FakeGate>> gates;
    std::unique_ptr<AccountSettingsSync> sync;
    std::vector<UserSettings> ingested;
    QStringList shownLanguages;
};

} // namespace

// Two requests in flight, the summary language chosen after the first went
// out, and their replies let go in both orders: the reply to a summary save
// changes nothing, and the replies that are applied (the load, a clean-up
// save) never turn the language back or send the old value again.
TEST(AccountSettingsSyncOrderTest, NoReplyOrderTurnsBackALanguageChosenAfterTheRequest)
{
    // The last number is how many PATCH requests are expected in all: two where a style or
    // clean-up save goes with the language save, one where the other request is the load. The
    // clean-up cases load first, because a clean-up change made before the load is not sent.
    const struct {
        const char* first; // the request in flight before the language is chosen
        bool needsLoad;
        QStringList order;
        int patches;
    } cases[] = {
        { "style", false, { QStringLiteral("style"), QStringLiteral("language") }, 2 },
        { "style", false, { QStringLiteral("language"), QStringLiteral("style") }, 2 },
        { "load", false, { QStringLiteral("load"), QStringLiteral("language") }, 1 },
        { "load", false, { QStringLiteral("language"), QStringLiteral("load") }, 1 },
        { "cleanup", true, { QStringLiteral("cleanup"), QStringLiteral("language") }, 2 },
        { "cleanup", true, { QStringLiteral("language"), QStringLiteral("cleanup") }, 2 },
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.first) + ", then " + c.order.join(u',').toStdString();
        SCOPED_TRACE(name);
        HeldReplies service;
        AccountSettingsSync& sync = *service.sync;
        // Holds the load's task while the test goes on without awaiting it, since its reply stays
        // behind a gate until release().
        std::optional<QCoro::Task<void>> load;
        if (c.needsLoad) {
            load.emplace(sync.load());
            ASSERT_TRUE(service.release(QStringLiteral("load")));
            ASSERT_TRUE(sync.isLoaded());
            service.ingested.clear();
        }
        if (QLatin1String(c.first) == QLatin1String("style"))
            sync.change(Field::summaryStyle, QStringLiteral("detailed"));
        else if (QLatin1String(c.first) == QLatin1String("cleanup"))
            sync.change(Field::dictationCleanupLevel, QStringLiteral("high"));
        else
            load.emplace(sync.load());
        // The first request must have reached the service before the language is chosen, so that
        // its reply carries the old "auto". The gate of an earlier load stays in the map, which is
        // why the clean-up cases wait for two gates and the others for one.
        ASSERT_TRUE(FakeService::waitUntil([&] { return service.gates.size() == (c.needsLoad ? 2U : 1U); }));
        sync.change(Field::summaryLanguage, QStringLiteral("ru"));
        // From here the chosen "ru" is showing, so any "auto" noted later means that a reply
        // turned it back.
        service.shownLanguages.clear();
        for (const QString& reply : c.order)
            ASSERT_TRUE(service.release(reply)) << reply.toStdString();
        ASSERT_TRUE(FakeService::waitUntil([&] {
            return !sync.hasOutstandingSave(Field::summaryLanguage) && !sync.hasOutstandingSave(Field::summaryStyle)
                && !sync.hasOutstandingSave(Field::dictationCleanupLevel);
        }));
        // The condition is never true, so this just lets 50 ms pass, time for a save wrongly sent
        // back to reach the service and be counted.
        FakeService::waitUntil([] { return false; }, 50);

        EXPECT_EQ(sync.value(Field::summaryLanguage), "ru");
        EXPECT_FALSE(service.shownLanguages.contains(QStringLiteral("auto")))
            << service.shownLanguages.join(u',').toStdString();
        EXPECT_EQ(service.patches(), c.patches) << "nothing is sent back";
        if (QLatin1String(c.first) == QLatin1String("style")) {
            EXPECT_EQ(sync.value(Field::summaryStyle), "detailed");
            EXPECT_TRUE(service.ingested.empty()) << "a summary save's reply is dropped";
        }
        if (QLatin1String(c.first) == QLatin1String("load")) {
            EXPECT_TRUE(sync.isLoaded());
        }
        if (QLatin1String(c.first) == QLatin1String("cleanup")) {
            EXPECT_EQ(sync.value(Field::dictationCleanupLevel), "high");
            // Of the two replies only the clean-up one is applied. It was built before the
            // language save and still says "auto", yet the language stays "ru".
            ASSERT_EQ(service.ingested.size(), 1U);
            EXPECT_EQ(service.ingested.front().dictationCleanupLevel, "high");
        }
    }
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
    // The "none" chosen before the load gives way to the service's "high".
    EXPECT_EQ(sync->value(Field::dictationCleanupLevel), "high");
    ASSERT_TRUE(idle());
    // Of the loaded values only the language differs from what the sync held, so it alone is sent
    // back. The clean-up level changed too, from "none" to "high", but is not echoed.
    EXPECT_EQ(patchBodies(), (QList<QByteArray> { R"({"summary_language":"ru"})" }));

    awaitTask(sync->load());
    EXPECT_EQ(fake.requests("GET", QStringLiteral("/api/settings")).size(), 1) << "loaded once per screen";

    // A reply without instructions empties them.
    UserSettings withText;
    withText.summaryLanguage = "ru";
    withText.summaryStyle = "medium";
    withText.summaryInstructions = "Bullets";
    withText.dictationCleanupLevel = "high";
    // Settings are handed over directly here, since another load() would send no request.
    sync->applyLoadedSettings(withText);
    EXPECT_EQ(sync->value(Field::summaryInstructions), "Bullets");
    ASSERT_TRUE(idle());
    withText.summaryInstructions.reset();
    sync->applyLoadedSettings(withText);
    EXPECT_EQ(sync->value(Field::summaryInstructions), "");
    ASSERT_TRUE(idle());

    // The same kind of change that only showed before the load is now sent. Its body is the last
    // one, because the echoes above came before it.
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
    // idle() is true at once when nothing was sent, so another 50 ms are given for an unwanted
    // save to appear.
    QTest::qWait(50);
    EXPECT_TRUE(patchBodies().isEmpty()) << patchBodies().value(0).toStdString();

    sync->change(Field::summaryLanguage, QStringLiteral("en"));
    ASSERT_TRUE(idle());
    // Picking a language sends that field alone; the style "verbose" is still not sent.
    EXPECT_EQ(patchBodies(), (QList<QByteArray> { R"({"summary_language":"en"})" }));
}

TEST_F(AccountSettingsSyncTest, FailedLoadsAndSavesShowTheirSentenceAndKeepTheChosenValue)
{
    // The two loads fail in different ways: the first body is not JSON at all, the second is valid
    // JSON without the settings in it.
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

    // A summary field is saved even though no load has succeeded, unlike the clean-up level.
    sync->change(Field::summaryInstructions, QStringLiteral("Short"));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(sync->error());
    EXPECT_TRUE(sync->error()->startsWith("Couldn't save account settings: ")) << sync->error()->toStdString();
    EXPECT_EQ(sync->value(Field::summaryInstructions), "Short");

    // Choosing the same text again after a failure must send it again. The second scripted reply
    // accepts it, and that success clears the message.
    sync->change(Field::summaryInstructions, QStringLiteral("Short"));
    ASSERT_TRUE(idle());
    EXPECT_FALSE(sync->error());
}
