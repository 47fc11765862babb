/*
 * Carries out a queued desktop action in three steps: the router turns it into a plan,
 * checkTarget() vets the application in front where the plan acts on it, and the actuator does the
 * work. Exceptions from the actuator are caught here and become fixed failure reasons, so their
 * details do not reach the outcome. Refused means a rule or a missing target stopped the action,
 * failed that an attempt went wrong.
 */
#include "Agent/DesktopActionExecutor.h"

namespace vell {

DesktopActionExecutor::DesktopActionExecutor(DesktopActionRouter router, std::shared_ptr<DesktopActuator> actuator)
    : m_router(std::move(router))
    , m_actuator(std::move(actuator))
{
}

// Both coroutines read members after suspending, so the executor must outlive the tasks it
// returns.
QCoro::Task<std::optional<DesktopActuationOutcome>> DesktopActionExecutor::checkTarget(std::string verb) const
{
    std::optional<std::string> bundleId;
    try {
        bundleId = co_await m_actuator->frontmostBundleId();
    } catch (...) {
        co_return DesktopActuationOutcome::failed("could not verify target app");
    }
    // An unknown application cannot be judged by the policy, so a missing or empty identifier
    // refuses the action.
    if (!bundleId || bundleId->empty())
        co_return DesktopActuationOutcome::refused("target app unavailable");
    // The router has asked the policy about the verb alone; here it is judged together with the
    // application.
    const DesktopDecision decision = m_router.safety.evaluate({ std::move(verb), bundleId });
    if (!decision.isAllowed())
        co_return DesktopActuationOutcome::refused(*decision.refusal);
    // No outcome means the action may go ahead.
    co_return std::nullopt;
}

QCoro::Task<DesktopActuationOutcome> DesktopActionExecutor::execute(DesktopActionItem item) const
{
    const DesktopExecutionPlan plan = m_router.plan(item.tool, item.args);
    using K = DesktopExecutionPlan::Kind;
    // Opening a URL or an application does not act on the one in front, so those plans skip the
    // check, as do refusals.
    if (plan.kind == K::typeText || plan.kind == K::click || plan.kind == K::snapshot) {
        // Named first: g++ 12 mishandles a temporary in the arguments of an awaited call.
        std::string verb = plan.kind == K::typeText ? "type" : plan.kind == K::click ? "click" : "snapshot";
        std::optional<DesktopActuationOutcome> refusal = co_await checkTarget(std::move(verb));
        if (refusal)
            co_return std::move(*refusal);
    }
    switch (plan.kind) {
    case K::refuse:
        co_return DesktopActuationOutcome::refused(plan.text);
    case K::openURL:
        try {
            co_await m_actuator->open(plan.url);
            co_return DesktopActuationOutcome::executed();
        } catch (...) {
            co_return DesktopActuationOutcome::failed("could not open target");
        }
    case K::openApp:
        try {
            co_await m_actuator->openApp(QString::fromStdString(plan.text));
            co_return DesktopActuationOutcome::executed();
        } catch (...) {
            co_return DesktopActuationOutcome::failed("could not open app");
        }
    case K::typeText:
        try {
            co_await m_actuator->typeText(QString::fromStdString(plan.text));
            co_return DesktopActuationOutcome::executed();
        } catch (...) {
            co_return DesktopActuationOutcome::failed("could not type");
        }
    case K::click:
        try {
            co_await m_actuator->click(plan.index);
            co_return DesktopActuationOutcome::executed();
        } catch (...) {
            co_return DesktopActuationOutcome::failed("could not click");
        }
    case K::snapshot:
        try {
            DesktopUISnapshot snapshot = co_await m_actuator->snapshot();
            co_return DesktopActuationOutcome::observed(std::move(snapshot));
        } catch (...) {
            co_return DesktopActuationOutcome::failed("could not read the screen");
        }
    }
    // Each enumerator returns above; this covers a kind outside them.
    co_return DesktopActuationOutcome::failed("could not open target");
}

} // namespace vell
