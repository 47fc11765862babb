/*
 * Checks the way of an agent's tool call from name and arguments to an outcome. The router turns a
 * call into a plan or a refusal, the safety policy judges a verb together with a target
 * application, and the executor combines them with an actuator. Tables of cases state the exact
 * refusal texts. The executor table also compares the calls that reached a scripted actuator,
 * which shows what was held back.
 */
#include "Agent/DesktopActionExecutor.h"
#include "Agent/DesktopActionRouter.h"
#include "Agent/DesktopActuationError.h"
#include "Agent/DesktopAgentRunner.h"
#include "AgentTestSupport.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

using namespace vell;
using test::Arguments;
using test::str;
using Plan = DesktopExecutionPlan;

namespace {

// The values are matched by position: own application id, blocked ids, refused verbs. The policy
// and executor tables rely on org.example.Bank being blocked and on org.example.Editor being in
// neither place.
DesktopSafetyPolicy defaultPolicy()
{
    return { DesktopAgentRunner::kOwnBundleId, { "org.example.Bank" }, DesktopSafetyPolicy::defaultRefusedVerbs() };
}

DesktopActionRouter defaultRouter()
{
    return { defaultPolicy(), DesktopActionRouter::defaultAllowedURLSchemes() };
}

} // namespace

// A target is read as a URL when the part before its colon looks like a scheme, otherwise as an
// application name. Example.com:8080 is therefore refused for the scheme 'example.com', lowercased
// in the message, while 1password:x starts with a digit and goes on as a name.
TEST(DesktopActionRouter, ToolCallsBecomePlans)
{
    struct Case {
        const char* name;
        std::string tool;
        Arguments args;
        Plan plan;
    };
    // An index loses its fraction toward zero, so 3.9 gives 3 and -2.5 gives -2; the router does
    // not reject a negative one. A number such as 1e30, too large for an integer, counts as
    // missing, as do text and booleans. Open targets are trimmed but typed text is kept as it is,
    // so two blanks are typed while a blank target is refused.
    const Case cases[] = {
        { "snapshot", "desktop_snapshot", {}, Plan::snapshot() },
        { "click", "desktop_click", { { "index", CompanionJSONValue::int_(3) } }, Plan::click(3) },
        { "click fraction", "desktop_click", { { "index", CompanionJSONValue::double_(3.9) } }, Plan::click(3) },
        { "click negative fraction", "desktop_click", { { "index", CompanionJSONValue::double_(-2.5) } },
            Plan::click(-2) },
        { "click as text", "desktop_click", { { "index", str("3") } }, Plan::refuse("missing element index") },
        { "click without index", "desktop_click", {}, Plan::refuse("missing element index") },
        { "click huge fraction", "desktop_click", { { "index", CompanionJSONValue::double_(1e30) } },
            Plan::refuse("missing element index") },
        { "click bool", "desktop_click", { { "index", CompanionJSONValue::bool_(true) } },
            Plan::refuse("missing element index") },
        { "type", "desktop_type", { { "text", str("hello") } }, Plan::typeText("hello") },
        { "type blanks verbatim", "desktop_type", { { "text", str("  ") } }, Plan::typeText("  ") },
        { "type empty", "desktop_type", { { "text", str("") } }, Plan::refuse("missing text to type") },
        { "type missing", "desktop_type", {}, Plan::refuse("missing text to type") },
        { "type number", "desktop_type", { { "text", CompanionJSONValue::int_(5) } },
            Plan::refuse("missing text to type") },
        { "open app", "desktop_open", { { "target", str("  firefox\n") } }, Plan::openApp("firefox") },
        { "open mailto", "desktop_open", { { "target", str("mailto:a@example.com") } },
            Plan::openURL(QUrl(QStringLiteral("mailto:a@example.com"))) },
        { "open capital https", "desktop_open", { { "target", str("HTTPS://example.com/A") } },
            Plan::openURL(QUrl(QStringLiteral("HTTPS://example.com/A"))) },
        { "open blank", "desktop_open", { { "target", str(" \t\n") } }, Plan::refuse("missing open target") },
        { "open missing", "desktop_open", {}, Plan::refuse("missing open target") },
        { "open not text", "desktop_open", { { "target", CompanionJSONValue::null() } },
            Plan::refuse("missing open target") },
        { "file scheme", "desktop_open", { { "target", str("file:///etc/passwd") } },
            Plan::refuse("URL scheme 'file' is not permitted") },
        { "javascript", "desktop_open", { { "target", str("JavaScript:alert(1)") } },
            Plan::refuse("URL scheme 'javascript' is not permitted") },
        { "tel", "desktop_open", { { "target", str("tel:+123") } }, Plan::refuse("URL scheme 'tel' is not permitted") },
        { "host and port", "desktop_open", { { "target", str("Example.com:8080") } },
            Plan::refuse("URL scheme 'example.com' is not permitted") },
        { "digit first", "desktop_open", { { "target", str("1password:x") } }, Plan::openApp("1password:x") },
        { "unicode scheme letters", "desktop_open", { { "target", str("схема:x") } },
            Plan::refuse("URL scheme 'схема' is not permitted") },
        { "malformed", "desktop_open", { { "target", str("http://exa mple.com") } }, Plan::refuse("malformed URL") },
        { "path is a name", "desktop_open", { { "target", str("/usr/bin/xterm") } }, Plan::openApp("/usr/bin/xterm") },
        { "mis-cased tool", "Desktop_Snapshot", {}, Plan::refuse("unknown desktop tool 'Desktop_Snapshot'") },
        { "unknown tool", "desktop_drag", {}, Plan::refuse("unknown desktop tool 'desktop_drag'") },
    };
    const DesktopActionRouter router = defaultRouter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fields are compared one at a time so that a failure names the one that differs.
        const Plan plan = router.plan(c.tool, c.args);
        EXPECT_EQ(plan.kind, c.plan.kind);
        EXPECT_EQ(plan.text, c.plan.text);
        EXPECT_EQ(plan.index, c.plan.index);
        EXPECT_EQ(plan.url, c.plan.url);
    }
}

TEST(DesktopActionRouter, RefusedRouterVerbsAreTestedAfterTheArgument)
{
    DesktopActionRouter router = defaultRouter();
    // The verbs are the tool names without their prefix, and a URL and an application name are
    // both judged as 'open'.
    router.safety.refusedVerbs = { "click", "open", "type", "snapshot" };
    EXPECT_EQ(router.plan("desktop_click", { { "index", CompanionJSONValue::int_(1) } }),
        Plan::refuse("verb 'click' is not permitted"));
    // The verb is refused here as well, but the missing index is what gets reported.
    EXPECT_EQ(router.plan("desktop_click", {}), Plan::refuse("missing element index"));
    EXPECT_EQ(router.plan("desktop_type", { { "text", str("x") } }), Plan::refuse("verb 'type' is not permitted"));
    EXPECT_EQ(router.plan("desktop_snapshot", {}), Plan::refuse("verb 'snapshot' is not permitted"));
    EXPECT_EQ(router.plan("desktop_open", { { "target", str("https://example.com") } }),
        Plan::refuse("verb 'open' is not permitted"));
    EXPECT_EQ(
        router.plan("desktop_open", { { "target", str("gedit") } }), Plan::refuse("verb 'open' is not permitted"));
    // The scheme is tested before the verb.
    EXPECT_EQ(router.plan("desktop_open", { { "target", str("ftp://x") } }),
        Plan::refuse("URL scheme 'ftp' is not permitted"));
}

// The own application is tested before the verb, so 'delete' on it gives the own-UI reason. Verbs
// are compared without regard to case but quoted as they came, and are refused even when no
// application is given. Application ids are compared exactly, which is why the own id in capitals
// is allowed.
TEST(DesktopSafetyPolicy, RefusesOwnBlockedAndRefusedVerbsInThatOrder)
{
    struct Case {
        const char* name;
        DesktopCommandRequest request;
        DesktopDecision decision;
    };
    const Case cases[] = {
        { "own app, refused verb too", { "delete", "is.dumari.velldesk" },
            DesktopDecision::refuse("own UI is excluded from actuation") },
        { "blocked app", { "click", "org.example.Bank" }, DesktopDecision::refuse("target app is blocked") },
        { "verb in capitals", { "DeLeTe", "org.example.Editor" },
            DesktopDecision::refuse("verb 'DeLeTe' is not permitted") },
        { "refused verb, no app", { "pay", std::nullopt }, DesktopDecision::refuse("verb 'pay' is not permitted") },
        { "own id differs in case", { "click", "IS.DUMARI.VELLDESK" }, DesktopDecision::allow() },
        { "allowed", { "type", "org.example.Editor" }, DesktopDecision::allow() },
    };
    const DesktopSafetyPolicy policy = defaultPolicy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(policy.evaluate(c.request), c.decision);
    }
}

// Snapshot, click and type act on whatever is in front, so the executor asks for the frontmost
// application first and stops when it is refused, absent or unreadable. Opening does not depend on
// it: the open rows list no frontmost call, even with the own application in front. A router
// refusal leaves the call list empty.
TEST(DesktopActionExecutor, GuardsWhatActsOnTheFrontApplicationAndMapsFailures)
{
    using O = DesktopActuationOutcome;
    struct Case {
        const char* name;
        std::string tool;
        Arguments args;
        // No value and an empty string both count as an unavailable target, and neither lets the
        // action through.
        std::optional<std::string> frontmost;
        // Separate switches: the first makes reading the frontmost id fail, the second makes the
        // action itself fail. With the second set, a click still shows a successful frontmost call
        // before it.
        bool frontmostFails, actuatorFails;
        O outcome;
        // Compared whole and in order, so an extra call fails the case as surely as a missing one.
        std::vector<std::string> calls;
    };
    const std::string editor = "org.example.Editor";
    // The failure text depends on what was attempted: a URL gives 'could not open target', an
    // application 'could not open app'. An unreadable front application is reported as failed, an
    // absent one as refused.
    const Case cases[] = {
        { "snapshot", "desktop_snapshot", {}, editor, false, false,
            O::observed({ "Editor", { { 0, "AXButton", "Save", true } } }), { "frontmost", "snapshot" } },
        { "own app in front", "desktop_snapshot", {}, "is.dumari.velldesk", false, false,
            O::refused("own UI is excluded from actuation"), { "frontmost" } },
        { "blocked app", "desktop_click", { { "index", CompanionJSONValue::int_(0) } }, "org.example.Bank", false,
            false, O::refused("target app is blocked"), { "frontmost" } },
        { "nothing in front", "desktop_type", { { "text", str("hi") } }, std::nullopt, false, false,
            O::refused("target app unavailable"), { "frontmost" } },
        { "empty id", "desktop_type", { { "text", str("hi") } }, "", false, false, O::refused("target app unavailable"),
            { "frontmost" } },
        { "front unreadable", "desktop_click", { { "index", CompanionJSONValue::int_(0) } }, editor, true, false,
            O::failed("could not verify target app"), { "frontmost" } },
        { "open while we are in front", "desktop_open", { { "target", str("https://example.com") } },
            "is.dumari.velldesk", false, false, O::executed(), { "open https://example.com" } },
        { "router refusal", "desktop_open", { { "target", str("file:///x") } }, editor, false, false,
            O::refused("URL scheme 'file' is not permitted"), {} },
        { "open fails", "desktop_open", { { "target", str("https://example.com") } }, editor, false, true,
            O::failed("could not open target"), { "open https://example.com" } },
        { "open app fails", "desktop_open", { { "target", str("gedit") } }, editor, false, true,
            O::failed("could not open app"), { "openApp gedit" } },
        { "type fails", "desktop_type", { { "text", str("hi") } }, editor, false, true, O::failed("could not type"),
            { "frontmost", "type hi" } },
        { "click fails", "desktop_click", { { "index", CompanionJSONValue::int_(7) } }, editor, false, true,
            O::failed("could not click"), { "frontmost", "click 7" } },
        { "snapshot fails", "desktop_snapshot", {}, editor, false, true, O::failed("could not read the screen"),
            { "frontmost", "snapshot" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh actuator per case, since its call list grows with use and the next case would
        // otherwise start with old entries.
        auto actuator = std::make_shared<test::ScriptedActuator>();
        actuator->frontmost = c.frontmost;
        actuator->frontmostFails = c.frontmostFails;
        actuator->fails = c.actuatorFails;
        const DesktopActionExecutor executor(defaultRouter(), actuator);
        DesktopActionItem item;
        item.actionId = "a1";
        item.tool = c.tool;
        item.args = c.args;
        EXPECT_EQ(test::awaitTask(executor.execute(item)), c.outcome);
        EXPECT_EQ(actuator->calls, c.calls);
    }
}
