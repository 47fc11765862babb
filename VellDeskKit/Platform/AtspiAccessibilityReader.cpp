#include "Platform/AtspiAccessibilityReader.h"

#include "Platform/AtspiCalls.h"
#include "Platform/AtspiWorker.h"
#include "Platform/PlatformLog.h"
#include "Platform/SplitRead.h"

#include <algorithm>
#include <atspi/atspi.h>
#include <cstring>

namespace vell {

namespace {

using atspicalls::failed;
using atspicalls::hasState;
using atspicalls::onWorker;
using SteadyClock = std::chrono::steady_clock;

struct Search {
    SteadyClock::time_point deadline;
    int visited = 0;

    bool exhausted() const
    {
        return visited >= AtspiAccessibilityReader::kMaxVisited || SteadyClock::now() >= deadline;
    }
};

// The focused element at or below `node`, with a reference the caller owns.
// `known` is the node's state set when the caller has read it already (each
// read is a round trip to the application).
AtspiAccessible* findFocused(AtspiAccessible* node, int depth, Search& search, AtspiStateSet* known = nullptr)
{
    if (search.exhausted())
        return nullptr;
    ++search.visited;
    AtspiStateSet* states
        = known ? static_cast<AtspiStateSet*>(g_object_ref(known)) : atspi_accessible_get_state_set(node);
    bool focused = false, managesChildren = false;
    if (states) {
        focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        managesChildren = atspi_state_set_contains(states, ATSPI_STATE_MANAGES_DESCENDANTS);
        g_object_unref(states);
    }
    if (focused)
        return static_cast<AtspiAccessible*>(g_object_ref(node));
    // Lists and tables that manage their children may hold thousands of them.
    if (depth >= AtspiAccessibilityReader::kMaxDepth || managesChildren)
        return nullptr;
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(node, &error);
    if (failed(error))
        return nullptr;
    for (int i = 0; i < count && !search.exhausted(); ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
        if (failed(error) || !child)
            continue;
        AtspiAccessible* found = findFocused(child, depth + 1, search);
        g_object_unref(child);
        if (found)
            return found;
    }
    return nullptr;
}

// Calls `visit` with each application on the bus (of `processId` when given)
// until it answers true.
template <class Visit> void forEachApplication(std::optional<std::int64_t> processId, Visit visit)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return;
    // Nothing here listens to the bus's change events, so a cached state
    // (focused, active) would be stale. libatspi caches nothing while no
    // cache mask is set and its own event loop does not run: every read asks
    // the application. A mask of "none" must not be set either: libatspi then
    // forgets the states a GTK 3 application's cache reply carries, and asks
    // for them again from inside that reply's dispatch, on the same
    // connection, which waits on itself for good.
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(desktop, &error);
    if (failed(error)) {
        g_object_unref(desktop);
        return;
    }
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (failed(error) || !app)
            continue;
        bool done = false;
        const guint pid = atspi_accessible_get_process_id(app, &error);
        if (!failed(error) && (!processId || static_cast<std::int64_t>(pid) == *processId))
            done = visit(app, static_cast<std::int64_t>(pid));
        g_object_unref(app);
        if (done)
            break;
    }
    g_object_unref(desktop);
}

// The focused element in the application's active windows. A toolkit may
// keep its focus state in a window that lost activation: the keyboard's focus
// is then elsewhere.
AtspiAccessible* focusedIn(AtspiAccessible* app, Search& search)
{
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(app, &error);
    if (failed(error))
        return nullptr;
    for (int i = 0; i < count && !search.exhausted(); ++i) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, i, &error);
        if (failed(error) || !window)
            continue;
        AtspiAccessible* found = nullptr;
        if (AtspiStateSet* states = atspi_accessible_get_state_set(window)) {
            if (atspi_state_set_contains(states, ATSPI_STATE_ACTIVE))
                found = findFocused(window, 1, search, states);
            g_object_unref(states);
        }
        g_object_unref(window);
        if (found)
            return found;
    }
    return nullptr;
}

QString textBetween(AtspiText* text, std::int64_t start, std::int64_t end)
{
    if (end <= start)
        return {};
    GError* error = nullptr;
    gchar* chars = atspi_text_get_text(text, static_cast<gint>(start), static_cast<gint>(end), &error);
    QString result;
    if (!failed(error) && chars)
        result = QString::fromUtf8(chars);
    g_free(chars);
    return result;
}

// The text before, in and after [start, end) in one read of [from, to); false
// when it cannot be cut where the offsets fall (see splitRead).
bool readAround(
    AtspiText* text, std::int64_t from, std::int64_t start, std::int64_t end, std::int64_t to, FocusedText& result)
{
    if (to <= from)
        return true;
    GError* error = nullptr;
    gchar* chars = atspi_text_get_text(text, static_cast<gint>(from), static_cast<gint>(to), &error);
    if (failed(error) || !chars) {
        g_free(chars);
        return true; // nothing to read, as separate reads would find
    }
    auto parts = splitRead(chars, std::strlen(chars), to - from, start - from, end - from);
    g_free(chars);
    if (!parts)
        return false;
    result.before = std::move((*parts)[0]);
    result.selected = std::move((*parts)[1]);
    result.after = std::move((*parts)[2]);
    return true;
}

FocusedText readFocused(AtspiAccessible* element, std::int64_t processId, TextWindow window)
{
    FocusedText result;
    result.processId = processId;
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(element, &error);
    if (!failed(error) && role == ATSPI_ROLE_PASSWORD_TEXT) {
        // What a password field holds never leaves it.
        result.isPassword = true;
        return result;
    }
    // Asked directly: an element without text answers the first call with
    // an error, which costs no more than asking which interfaces it has.
    AtspiText* text = ATSPI_TEXT(element);
    const gint count = atspi_text_get_character_count(text, &error);
    if (failed(error) || count < 0)
        return result;
    result.hasText = true;
    result.isEditable = role != ATSPI_ROLE_TERMINAL && hasState(element, ATSPI_STATE_EDITABLE);
    result.characterCount = count;
    std::optional<std::int64_t> start;
    std::int64_t end = 0;
    // The first selection asked for directly: without one, toolkits answer
    // an empty range (or an error), and the caret is read instead. (Asking
    // how many there are first would cost a round trip more.)
    AtspiRange* range = atspi_text_get_selection(text, 0, &error);
    if (!failed(error) && range && range->start_offset != range->end_offset) {
        start = std::min(range->start_offset, range->end_offset);
        end = std::max(range->start_offset, range->end_offset);
    }
    g_free(range);
    if (!start) {
        const gint caret = atspi_text_get_caret_offset(text, &error);
        if (!failed(error) && caret >= 0)
            start = end = caret;
    }
    const std::int64_t total = count;
    if (start) {
        *start = std::clamp<std::int64_t>(*start, 0, total);
        end = std::clamp<std::int64_t>(end, *start, total);
        result.selectionStart = *start;
        result.selectionLength = end - *start;
        const std::int64_t from = std::max<std::int64_t>(0, *start - window.before);
        const std::int64_t to = std::min(total, end + window.after);
        // When the whole selection fits the window, one read.
        if (end - *start > window.selected || !readAround(text, from, *start, end, to, result)) {
            result.before = textBetween(text, from, *start);
            result.selected = textBetween(text, *start, std::min(end, *start + window.selected));
            result.after = textBetween(text, end, to);
        }
    } else {
        result.before = textBetween(text, std::max<std::int64_t>(0, total - window.before), total);
    }
    return result;
}

} // namespace

AtspiAccessibilityReader::AtspiAccessibilityReader(AtspiWorker& worker)
    : m_worker(worker)
{
}

QCoro::Task<std::optional<FocusedText>> AtspiAccessibilityReader::focusedText(
    std::optional<std::int64_t> processId, TextWindow window)
{
    // Named first: g++ 12 mishandles a temporary in the arguments of an awaited call.
    auto job = [&worker = m_worker, processId, window]() -> std::optional<FocusedText> {
        if (!worker.isConnected())
            return std::nullopt;
        Search search { SteadyClock::now() + kSearchBudget };
        std::optional<FocusedText> result;
        forEachApplication(processId, [&](AtspiAccessible* app, std::int64_t pid) {
            AtspiAccessible* focused = focusedIn(app, search);
            if (!focused)
                return search.exhausted();
            result = readFocused(focused, pid, window);
            g_object_unref(focused);
            return true;
        });
        if (!result && search.exhausted())
            qCInfo(loggers::accessibility, "Focused element search stopped after %d elements", search.visited);
        return result;
    };
    co_return co_await onWorker<std::optional<FocusedText>>(m_worker, std::move(job));
}

QCoro::Task<std::optional<QString>> AtspiAccessibilityReader::applicationName(std::int64_t processId)
{
    // Named first: g++ 12 mishandles a temporary in the arguments of an awaited call.
    auto job = [&worker = m_worker, processId]() -> std::optional<QString> {
        if (!worker.isConnected())
            return std::nullopt;
        std::optional<QString> result;
        forEachApplication(processId, [&](AtspiAccessible* app, std::int64_t) {
            GError* error = nullptr;
            gchar* name = atspi_accessible_get_name(app, &error);
            if (!failed(error) && name && *name)
                result = QString::fromUtf8(name);
            g_free(name);
            return result.has_value();
        });
        return result;
    };
    co_return co_await onWorker<std::optional<QString>>(m_worker, std::move(job));
}

} // namespace vell
