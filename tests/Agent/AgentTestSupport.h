/*
 * Stands in for the desktop in agent tests, so that no real window is read or operated. A test
 * sets the public fields before it runs the code under test, then compares the recorded calls with
 * the actions it expected. Each call is written down before its failure is decided, so a failed
 * attempt shows in the list too.
 */
#pragma once

#include "Agent/DesktopActuationError.h"
#include "Agent/DesktopActuator.h"
#include "Models/CompanionJSONValue.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vell::test {

using Arguments = std::map<std::string, CompanionJSONValue>;

inline CompanionJSONValue str(std::string text)
{
    return CompanionJSONValue::string(std::move(text));
}

// An actuator that records its calls and answers as scripted.
class ScriptedActuator final : public DesktopActuator {
public:
    std::optional<std::string> frontmost = std::string("org.example.Editor");
    // Separate from `fails`: a test can let the front application be named while the action after
    // it fails, or the reverse.
    bool frontmostFails = false;
    bool fails = false; // every action fails with axActionFailed
    DesktopUISnapshot screen { "Editor", { { 0, "AXButton", "Save", true } } };
    std::vector<std::string> calls;

    QCoro::Task<std::optional<std::string>> frontmostBundleId() override
    {
        calls.push_back("frontmost");
        // The body is a coroutine because of its co_return, so this exception is kept in the task
        // and reaches whoever awaits it.
        if (frontmostFails)
            throw DesktopActuationError(DesktopActuationErrorKind::axActionFailed);
        std::optional<std::string> answer = frontmost; // co_return moves from what it is given
        co_return answer;
    }
    QCoro::Task<void> open(QUrl url) override
    {
        calls.push_back("open " + url.toString().toStdString());
        failIfAsked();
        co_return;
    }
    QCoro::Task<void> openApp(QString name) override
    {
        calls.push_back("openApp " + name.toStdString());
        failIfAsked();
        co_return;
    }
    QCoro::Task<void> typeText(QString text) override
    {
        calls.push_back("type " + text.toStdString());
        failIfAsked();
        co_return;
    }
    QCoro::Task<void> click(std::int64_t index) override
    {
        calls.push_back("click " + std::to_string(index));
        failIfAsked();
        co_return;
    }
    QCoro::Task<DesktopUISnapshot> snapshot() override
    {
        calls.push_back("snapshot");
        failIfAsked();
        // Returns a copy, so that `screen` answers the next snapshot too and can still be compared
        // with the outcome.
        DesktopUISnapshot answer = screen;
        co_return answer;
    }

private:
    void failIfAsked() const
    {
        if (fails)
            throw DesktopActuationError(DesktopActuationErrorKind::axActionFailed);
    }
};

} // namespace vell::test
