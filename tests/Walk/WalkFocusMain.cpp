// velldesk-walk-focus PID [IDENTIFIER]: prints the control of process PID
// that has the keyboard focus, as a screen reader finds it over the
// accessibility bus: "identifier<TAB>role<TAB>name" on one line. With
// IDENTIFIER, it prints the first element showing with that identifier
// instead. Ends with 1 when there is none, 2 when no such application is on
// the bus. scripts/walk reads it before each key it presses.

#include "support/AtspiTree.h"

#include <atspi/atspi.h>
#include <cstdio>
#include <cstdlib>
#include <string>

using vell::test::forEachChild;
using vell::test::takenText;

namespace {

// One line, tabs and line breaks read as spaces.
std::string oneLine(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// The focused element below `node` (or, with `identifier`, the one that
// carries it), with a reference the caller drops. Only what shows is
// searched: a page kept off screen holds no focus.
AtspiAccessible* focusedBelow(AtspiAccessible* node, int depth, const char* identifier)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    if (identifier) {
        GError* error = nullptr;
        focused = depth > 0 && states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING)
            && takenText(atspi_accessible_get_description(node, &error)) == identifier;
        g_clear_error(&error);
    }
    const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    const bool application = depth == 0;
    if (states)
        g_object_unref(states);
    // A view's current cell says it is focused whether or not the view has
    // the focus: the view itself tells.
    if (focused && !identifier) {
        GError* error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(node, &error);
        g_clear_error(&error);
        if (role == ATSPI_ROLE_TABLE_CELL || role == ATSPI_ROLE_LIST_ITEM || role == ATSPI_ROLE_TREE_ITEM)
            return nullptr;
    }
    if (focused)
        return static_cast<AtspiAccessible*>(g_object_ref(node));
    if ((!showing && !application) || depth > 60)
        return nullptr;
    AtspiAccessible* found = nullptr;
    forEachChild(node, [&](AtspiAccessible* child) {
        found = focusedBelow(child, depth + 1, identifier);
        return found != nullptr;
    });
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: velldesk-walk-focus PID [IDENTIFIER]\n");
        return 64;
    }
    const long pid = std::strtol(argv[1], nullptr, 10);
    const char* identifier = argc == 3 ? argv[2] : nullptr;
    if (atspi_init() < 0) {
        std::fprintf(stderr, "velldesk-walk-focus: no accessibility bus\n");
        return 2;
    }
    GError* error = nullptr;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int count = atspi_accessible_get_child_count(desktop, &error);
    g_clear_error(&error);
    int status = 2;
    for (int index = 0; index < count && status == 2; ++index) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, index, &error);
        g_clear_error(&error);
        if (!application)
            continue;
        const long owner = long(atspi_accessible_get_process_id(application, &error));
        g_clear_error(&error);
        if (owner == pid) {
            status = 1;
            if (AtspiAccessible* found = focusedBelow(application, 0, identifier)) {
                const std::string carried = takenText(atspi_accessible_get_description(found, &error));
                g_clear_error(&error);
                const std::string role = takenText(atspi_accessible_get_role_name(found, &error));
                g_clear_error(&error);
                const std::string name = takenText(atspi_accessible_get_name(found, &error));
                g_clear_error(&error);
                std::printf("%s\t%s\t%s\n", oneLine(carried).c_str(), oneLine(role).c_str(), oneLine(name).c_str());
                g_object_unref(found);
                status = 0;
            }
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    return status;
}
