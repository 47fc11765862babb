/*
 * Checks that stream events compare by case as well as by content, and that an event gives back
 * its payload only when asked for the type it holds.
 */
#include "Foundation/Json/JsonCodec.h"
#include "Models/CompanionStreamEvent.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using Event = CompanionStreamEvent;

TEST(CompanionStreamEventTest, EqualityIsByCaseAndEveryValue)
{
    EXPECT_EQ(Event(Event::Token { "hi" }), Event(Event::Token { "hi" }));
    EXPECT_NE(Event(Event::Token { "hi" }), Event(Event::Narration { "hi" }));
    // An unset last value and an empty text count as different.
    EXPECT_NE(
        Event(Event::ActionResult { "a", "ok", "d", std::nullopt }), Event(Event::ActionResult { "a", "ok", "d", "" }));

    const CompanionStreamCitation cited { 1, "s", "r", std::nullopt, 20, 0, 4 };
    auto timed = cited;
    timed.startMs = 10;
    EXPECT_EQ(Event(cited), Event(cited));
    EXPECT_NE(Event(cited), Event(timed));

    // The payloads compare as free-form values, so integer 1 and double 1.0 make the events
    // unequal.
    EXPECT_NE(Event(Event::DesktopAction { "a", CompanionJSONValue::int_(1), std::nullopt }),
        Event(Event::DesktopAction { "a", CompanionJSONValue::double_(1.0), std::nullopt }));
    EXPECT_NE(Event(Event::Error { "c", "m" }), Event(Event::Error { "c", "n" }));
}

TEST(CompanionStreamEventTest, ProposalKeepsTheExpiryTextUnparsed)
{
    const CompanionActionProposal proposal { "a", "send", "email", "Send it", "not a date", std::nullopt };
    const Event event(proposal);
    // as() returns a null pointer for another type, so this must stop the test before the
    // dereference below.
    ASSERT_NE(event.as<CompanionActionProposal>(), nullptr);
    EXPECT_EQ(event.as<CompanionActionProposal>()->expiresAt, "not a date");
    EXPECT_EQ(event.as<Event::Token>(), nullptr);
}

} // namespace
} // namespace vell
