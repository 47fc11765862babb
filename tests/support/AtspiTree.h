#pragma once

// Reading another process's accessibility tree from outside, as an assistive
// technology does: on the accessibility worker, never from the test's thread.

#include "Platform/AtspiWorker.h"

#include <QtGlobal>
#include <atspi/atspi.h>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell::test {

// One element of an application's accessibility tree.
struct AppElement {
    std::string role;
    std::string name;
    std::string identifier; // the accessible description UI test mode publishes
};

// The text, freed.
inline std::string takenText(gchar* text)
{
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

// Calls `visit` with each child of `node` until it answers true.
inline void forEachChild(AtspiAccessible* node, const std::function<bool(AtspiAccessible*)>& visit)
{
    GError* error = nullptr;
    const int children = atspi_accessible_get_child_count(node, &error);
    g_clear_error(&error);
    for (int index = 0; index < children; ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, index, &error);
        g_clear_error(&error);
        if (!child)
            continue;
        const bool done = visit(child);
        g_object_unref(child);
        if (done)
            return;
    }
}

// Every element below `node`, depth first, at most `limit` of them.
inline void collectElements(AtspiAccessible* node, int depth, std::vector<AppElement>& into, std::size_t limit = 6000)
{
    if (depth > 40 || into.size() > limit)
        return;
    GError* error = nullptr;
    AppElement element;
    element.role = takenText(atspi_accessible_get_role_name(node, &error));
    g_clear_error(&error);
    element.name = takenText(atspi_accessible_get_name(node, &error));
    g_clear_error(&error);
    element.identifier = takenText(atspi_accessible_get_description(node, &error));
    g_clear_error(&error);
    into.push_back(element);
    forEachChild(node, [&](AtspiAccessible* child) {
        collectElements(child, depth + 1, into, limit);
        return false;
    });
}

// The first element below `node` carrying `identifier`, with a reference the
// caller drops; null when there is none.
inline AtspiAccessible* findElement(AtspiAccessible* node, const std::string& identifier, int depth = 0)
{
    GError* error = nullptr;
    if (takenText(atspi_accessible_get_description(node, &error)) == identifier) {
        g_clear_error(&error);
        return static_cast<AtspiAccessible*>(g_object_ref(node));
    }
    g_clear_error(&error);
    AtspiAccessible* found = nullptr;
    if (depth <= 40) {
        forEachChild(node, [&](AtspiAccessible* child) {
            found = findElement(child, identifier, depth + 1);
            return found != nullptr;
        });
    }
    return found;
}

// Runs `job` on the application of process `pid` on the accessibility worker
// and waits for its answer; nothing when no such application answered in time.
template <class T> std::optional<T> onApplication(qint64 pid, std::function<T(AtspiAccessible*)> job)
{
    auto answer = std::make_shared<std::promise<std::optional<T>>>();
    auto future = answer->get_future();
    AtspiWorker::shared().post([answer, pid, job] {
        std::optional<T> result;
        GError* error = nullptr;
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const int count = atspi_accessible_get_child_count(desktop, &error);
        g_clear_error(&error);
        for (int index = 0; index < count && !result; ++index) {
            AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, index, &error);
            g_clear_error(&error);
            if (!application)
                continue;
            if (qint64(atspi_accessible_get_process_id(application, &error)) == pid)
                result = job(application);
            g_clear_error(&error);
            g_object_unref(application);
        }
        g_object_unref(desktop);
        answer->set_value(result);
    });
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

// Presses the element of process `pid` named `identifier` through its first
// accessible action; false when there is no such element or it refused.
inline bool pressElement(qint64 pid, const std::string& identifier)
{
    return onApplication<bool>(pid, [identifier](AtspiAccessible* application) {
        AtspiAccessible* target = findElement(application, identifier, 0);
        if (!target)
            return false;
        GError* error = nullptr;
        AtspiAction* action = atspi_accessible_get_action_iface(target);
        const bool done = action && atspi_action_do_action(action, 0, &error);
        g_clear_error(&error);
        if (action)
            g_object_unref(action);
        g_object_unref(target);
        return done;
    }).value_or(false);
}

} // namespace vell::test
