// The route test's calls for the brain, memory proposals and the assistant chat.
#include "Client/AssistantClient.h"
#include "Client/BrainClient.h"
#include "ServiceRouteCalls.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QUrlQuery>

namespace vell::test::service_routes {

// Builds the ordered calls for spaces, review packs, proposals and chat, with ids passed from one
// lambda to the next through the shared Ids struct. A listing call stores the first id it gets,
// and the calls after it act on that id, so moving a listing behind its users would send them an
// empty id. Accepting and rejecting use up pending entries, which is why the listings ask for two
// or more. The chat calls build on each other too: create, send a message, then read the messages
// back.
std::vector<Call> brainAndChatCalls()
{
    return {
        // The Brain.
        { "getBrain", [](APIClient& c, Ids&, DevService&) { run(c.brain().getBrain()); } },
        { "getBrainGraph",
            [](APIClient& c, Ids&, DevService&) { run(c.brain().getBrainGraph(std::nullopt, true, 200)); } },
        { "listEntities",
            [](APIClient& c, Ids& ids, DevService&) {
                const auto entities = run(c.brain().listEntities(std::nullopt));
                // Calling front() on an empty vector is undefined, so the assertion must leave the
                // lambda before the next line. ids.entity then serves getEntity and getEntityPage.
                ASSERT_FALSE(entities.empty());
                ids.entity = q(entities.front().id);
            } },
        { "getEntity", [](APIClient& c, Ids& ids, DevService&) { run(c.brain().getEntity(ids.entity)); } },
        { "getEntityPage", [](APIClient& c, Ids& ids, DevService&) { run(c.brain().getEntityPage(ids.entity)); } },
        { "listBrainSpaces",
            [](APIClient& c, Ids& ids, DevService&) {
                const auto spaces = run(c.brain().listBrainSpaces()).spaces;
                ASSERT_FALSE(spaces.empty());
                // This existing space is the one the later space calls work in; the one made by
                // createBrainSpace does not replace it.
                ids.space = q(spaces.front().id);
            } },
        { "createBrainSpace",
            [](APIClient& c, Ids&, DevService&) {
                BrainSpaceCreateRequest space;
                space.name = "Research";
                // The new space's id is not kept, so ids.space still names the space found by
                // listBrainSpaces.
                run(c.brain().createBrainSpace(space));
            } },
        { "addBrainSpaceMember",
            [](APIClient& c, Ids& ids, DevService&) {
                run(c.brain().addBrainSpaceMember(
                    ids.space, QStringLiteral("ann@velldesk.test"), QStringLiteral("editor")));
            } },
        { "getBrainSpaceHome",
            [](APIClient& c, Ids& ids, DevService&) { run(c.brain().getBrainSpaceHome(ids.space)); } },
        { "listBrainSpacePages",
            [](APIClient& c, Ids& ids, DevService&) { run(c.brain().listBrainSpacePages(ids.space)); } },
        { "createBrainSpacePage",
            [](APIClient& c, Ids& ids, DevService&) {
                BrainSpacePageCreateRequest page;
                page.title = "Launch plan";
                // Pages are created after listBrainSpacePages has run, so that listing does not
                // depend on this one.
                run(c.brain().createBrainSpacePage(ids.space, page));
            } },
        { "listBrainReviewPacks",
            [](APIClient& c, Ids& ids, DevService&) {
                const auto packs
                    = run(c.brain().listBrainReviewPacks(ids.space, QStringLiteral("pending"))).reviewPacks;
                // Two packs are needed because accepting and rejecting take one each. With exactly
                // two pending, acceptBrainReviewPack uses the first and one is left for
                // rejectBrainReviewPack.
                ASSERT_GE(packs.size(), 2U);
                ids.pack = q(packs.front().id);
            } },
        { "acceptBrainReviewPack",
            [](APIClient& c, Ids& ids, DevService&) { run(c.brain().acceptBrainReviewPack(ids.space, ids.pack)); } },
        { "rejectBrainReviewPack",
            [](APIClient& c, Ids& ids, DevService&) {
                // The pending packs are listed again instead of reusing ids.pack, which the call
                // before has already accepted.
                const auto packs
                    = run(c.brain().listBrainReviewPacks(ids.space, QStringLiteral("pending"))).reviewPacks;
                ASSERT_FALSE(packs.empty());
                run(c.brain().rejectBrainReviewPack(ids.space, q(packs.front().id), QStringLiteral("Not now")));
            } },
        { "matchBrainSpace",
            [](APIClient& c, Ids& ids, DevService&) {
                BrainSpaceMatchRequest match;
                // The space is matched against itself, so one known id is enough. Ids holds
                // QString while the request holds std::string, hence the conversion.
                match.otherSpaceId = ids.space.toStdString();
                run(c.brain().matchBrainSpace(ids.space, match));
            } },
        { "getBrainSpaceContext",
            [](APIClient& c, Ids& ids, DevService&) {
                BrainSpaceContextRequest context;
                context.task = "Brief me";
                run(c.brain().getBrainSpaceContext(ids.space, context));
            } },
        { "exportBrainSpace",
            [](APIClient& c, Ids& ids, DevService&) {
                run(c.brain().exportBrainSpace(ids.space, QStringLiteral("default")));
            } },

        // Memory proposals.
        { "listMemoryProposals",
            [](APIClient& c, Ids& ids, DevService&) {
                const auto proposals = run(c.brain().listMemoryProposals(QStringLiteral("pending"), 50)).proposals;
                // As with the review packs, one proposal is accepted and another rejected, so a
                // single pending proposal would not be enough.
                ASSERT_GE(proposals.size(), 2U);
                ids.proposal = q(proposals.front().id);
            } },
        { "acceptMemoryProposal",
            [](APIClient& c, Ids& ids, DevService&) { run(c.brain().acceptMemoryProposal(ids.proposal)); } },
        { "rejectMemoryProposal",
            [](APIClient& c, Ids&, DevService&) {
                // A fresh listing supplies a proposal that is still pending, because ids.proposal
                // was accepted just before.
                const auto proposals = run(c.brain().listMemoryProposals(QStringLiteral("pending"), 50)).proposals;
                ASSERT_FALSE(proposals.empty());
                run(c.brain().rejectMemoryProposal(q(proposals.front().id), std::nullopt));
            } },

        // The assistant chat and its streams.
        { "createCompanionChat",
            [](APIClient& c, Ids& ids, DevService&) {
                // The chat made here is used by the message, read and update calls below, and
                // later by submitChatDesktopResult and deleteCompanionChat.
                ids.chat = q(run(c.assistant().createCompanionChat(std::nullopt)).id);
            } },
        { "listCompanionChats",
            [](APIClient& c, Ids&, DevService&) { run(c.assistant().listCompanionChats(20, std::nullopt)); } },
        { "sendCompanionMessage",
            [](APIClient& c, Ids& ids, DevService&) {
                // Two waits are nested here: the inner run() awaits the stream itself, and drain()
                // then reads it until next() yields nothing, so the checks see the complete list
                // of events. ids.recording must be filled before this call, as no lambda in this
                // list sets it.
                const auto events
                    = drain(run(c.assistant().sendCompanionMessage(ids.chat, QStringLiteral("What is planned?"),
                        ids.recording, std::nullopt, {}, QDateTime::currentDateTimeUtc(), QTimeZone::utc())));
                // back() needs at least one event, so an empty stream has to end the lambda here.
                ASSERT_FALSE(events.empty());
                // Done must be the last event. A stream that stops early, or sends something after
                // Done, fails even if the earlier events were right.
                EXPECT_TRUE(events.back().as<CompanionStreamEvent::Done>());
            } },
        { "getCompanionChat",
            [](APIClient& c, Ids& ids, DevService&) {
                // The messages expected here come from sendCompanionMessage, so this call has to
                // stay behind it.
                EXPECT_FALSE(run(c.assistant().getCompanionChat(ids.chat, 50, std::nullopt)).messages.empty());
            } },
        { "updateCompanionChat",
            [](APIClient& c, Ids& ids, DevService&) {
                run(c.assistant().updateCompanionChat(
                    ids.chat, QStringLiteral("Plans"), std::nullopt, true, std::nullopt));
            } },
    };
}

} // namespace vell::test::service_routes
