#pragma once

#include "Agent/DesktopActuator.h"

#include <chrono>
#include <memory>

namespace vell {

class AtspiWorker;
class DesktopSession;
class DesktopWorkspace;
class DeterministicDesktopActuator;

// The accessibility actuator over AT-SPI2: reads the front application as a
// numbered list of elements (breadth first, at most maxElements), presses an
// element by its number in the last snapshot and sets the focused element's
// text. Every call runs on the accessibility worker, where the element map
// lives, each bounded by the worker's call timeout. It never reads, presses or
// types into an element of our own process, and never reads what a password
// field holds. Trusted = the accessibility bus is there and says it is enabled
// (org.a11y.Status.IsEnabled); it is only checked, never turned on.
class AtspiDesktopActuator final : public DesktopActuator {
public:
    // The most one walk may take, whatever the application answers.
    static constexpr std::chrono::milliseconds kWalkBudget { 3000 };
    // The most text one element's title reads, in code points.
    static constexpr int kMaxTitleCharacters = 2000;

    AtspiDesktopActuator(AtspiWorker& worker, std::shared_ptr<DesktopWorkspace> workspace,
        std::shared_ptr<DeterministicDesktopActuator> tierA, int maxElements = 200,
        std::chrono::milliseconds walkBudget = kWalkBudget);
    ~AtspiDesktopActuator() override;

    // The actuator of this session: the shared worker, the X session's front window.
    static std::shared_ptr<DesktopActuator> create(std::shared_ptr<DesktopSession> session);

    // The role name an AT-SPI role is reported with ("AXButton"); the AT-SPI
    // name for roles without an equivalent, empty for an invalid role.
    static QString roleName(int atspiRole);

    QCoro::Task<std::optional<std::string>> frontmostBundleId() override;
    QCoro::Task<void> open(QUrl url) override;
    QCoro::Task<void> openApp(QString name) override;
    QCoro::Task<void> typeText(QString text) override;
    QCoro::Task<void> click(std::int64_t index) override;
    QCoro::Task<DesktopUISnapshot> snapshot() override;

    struct ElementMap;

private:
    AtspiWorker& m_worker;
    std::shared_ptr<DesktopWorkspace> m_workspace;
    std::shared_ptr<DeterministicDesktopActuator> m_tierA;
    int m_maxElements;
    std::chrono::milliseconds m_walkBudget;
    std::shared_ptr<ElementMap> m_elements; // touched only on the worker
};

} // namespace vell
