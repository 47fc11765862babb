#include "Platform/AtspiAccessibilityReader.h"

#include "Platform/AtspiBusCall.h"
#include "Platform/AtspiCalls.h"
#include "Platform/AtspiWorker.h"
#include "Platform/PlatformLog.h"
#include "Platform/SplitRead.h"

#include <algorithm>
#include <atspi/atspi.h>
#include <iterator>

namespace vell {

namespace {

using atspicalls::onWorker;
using SteadyClock = std::chrono::steady_clock;

// How many elements have their calls on the way at once.
constexpr std::size_t kSearchInFlight = 64;
constexpr std::chrono::milliseconds kTimeout = AtspiWorker::kCallTimeout;

struct Search {
    SteadyClock::time_point deadline;
    int visited = 0;

    bool exhausted() const
    {
        return visited >= AtspiAccessibilityReader::kMaxVisited || SteadyClock::now() >= deadline;
    }
};

bool contains(const std::vector<std::uint32_t>& states, AtspiStateType state)
{
    const auto bit = static_cast<std::size_t>(state);
    return states.size() > bit / 32 && (states[bit / 32] >> (bit % 32) & 1u) != 0;
}

// An element met on the way down, with its state set as it answered.
struct Element {
    AtspiBusObject object;
    std::vector<std::uint32_t> states;
    // Its children, when they were asked with the state set.
    std::vector<AtspiBusObject> children;
};

// The state sets of `objects`, asked together, in their order (and their
// children with them when `withChildren`); an element that does not answer
// has none. False when the application answered none of them in time
// (stopped or hung: one call's timeout, not one per element).
bool statesOf(DBusConnection* bus, std::vector<AtspiBusObject> objects, bool withChildren, std::vector<Element>& into)
{
    std::vector<AtspiBusCall> calls;
    calls.reserve(objects.size() * (withChildren ? 2 : 1));
    for (const AtspiBusObject& object : objects) {
        calls.emplace_back(bus, object, kAccessibleInterface, "GetState", kTimeout);
        if (withChildren)
            calls.emplace_back(bus, object, kAccessibleInterface, "GetChildren", kTimeout);
    }
    AtspiBusCall::flush(bus);
    bool answered = objects.empty();
    const std::size_t step = withChildren ? 2 : 1;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        AtspiBusCall& states = calls[i * step];
        answered = answered || !states.unanswered();
        into.push_back({ std::move(objects[i]), states.uint32s(), {} });
        if (withChildren)
            into.back().children = calls[i * step + 1].objects();
    }
    return answered;
}

// The children of `parents`, asked together, in the parents' order.
std::vector<AtspiBusObject> childrenOf(DBusConnection* bus, const std::vector<const Element*>& parents)
{
    std::vector<AtspiBusCall> calls;
    calls.reserve(parents.size());
    for (const Element* parent : parents)
        calls.emplace_back(bus, parent->object, kAccessibleInterface, "GetChildren", kTimeout);
    AtspiBusCall::flush(bus);
    std::vector<AtspiBusObject> children;
    for (AtspiBusCall& call : calls) {
        for (AtspiBusObject& child : call.objects())
            children.push_back(std::move(child));
    }
    return children;
}

// The focused element in the application's active windows, the first in
// the order of a walk down each window before the next (toolkits may leave
// a stale focus state on a second element, such as a browser's page behind
// its focused address bar). The tree is read a level at a time: each
// level's state sets are asked together, and then the children of those
// that may hold the focus, so that a level costs two round trips whatever
// its width (a window's children come with its state set). Once a level
// holds a focused element, only the elements before it on that level can
// still lead to one that comes first. A toolkit may keep its focus state in
// a window that lost activation: the keyboard's focus is then elsewhere.
// Lists and tables that manage their children (thousands of them, made on
// demand) are not entered, and their children are never asked for.
std::optional<Element> focusedIn(DBusConnection* bus, const AtspiBusObject& application, Search& search)
{
    AtspiBusCall windows(bus, application, kAccessibleInterface, "GetChildren", kTimeout);
    std::vector<AtspiBusObject> next = windows.objects();
    std::optional<Element> found;
    for (int depth = 1; !next.empty() && depth <= AtspiAccessibilityReader::kMaxDepth; ++depth) {
        std::vector<Element> level;
        level.reserve(next.size());
        std::optional<std::size_t> focusedAt;
        for (std::size_t from = 0; from < next.size() && !focusedAt; from += kSearchInFlight) {
            if (search.exhausted())
                return found;
            const auto begin = next.begin() + static_cast<std::ptrdiff_t>(from);
            const auto end = next.begin() + static_cast<std::ptrdiff_t>(std::min(next.size(), from + kSearchInFlight));
            std::vector<AtspiBusObject> batch(std::make_move_iterator(begin), std::make_move_iterator(end));
            const std::size_t firstNew = level.size();
            // A window's children are asked with its state set: windows do
            // not manage theirs, and they are few.
            if (!statesOf(bus, std::move(batch), depth == 1, level))
                return found;
            for (std::size_t i = firstNew; i < level.size() && !focusedAt; ++i) {
                ++search.visited;
                // Of the windows, only the active ones count.
                if (depth == 1 && !contains(level[i].states, ATSPI_STATE_ACTIVE))
                    continue;
                if (contains(level[i].states, ATSPI_STATE_FOCUSED))
                    focusedAt = i;
            }
        }
        if (focusedAt) {
            found = std::move(level[*focusedAt]);
            level.resize(*focusedAt);
        }
        if (depth == AtspiAccessibilityReader::kMaxDepth)
            break;
        std::vector<const Element*> parents;
        for (const Element& element : level) {
            if ((depth > 1 || contains(element.states, ATSPI_STATE_ACTIVE))
                && !contains(element.states, ATSPI_STATE_MANAGES_DESCENDANTS))
                parents.push_back(&element);
        }
        next.clear();
        if (depth == 1) {
            for (const Element* window : parents)
                next.insert(next.end(), window->children.begin(), window->children.end());
            continue;
        }
        for (std::size_t from = 0; from < parents.size() && !search.exhausted(); from += kSearchInFlight) {
            const std::vector<const Element*> batch(parents.begin() + static_cast<std::ptrdiff_t>(from),
                parents.begin() + static_cast<std::ptrdiff_t>(std::min(parents.size(), from + kSearchInFlight)));
            for (AtspiBusObject& child : childrenOf(bus, batch))
                next.push_back(std::move(child));
        }
    }
    return found;
}

// The applications on the bus (of `processId` when given), in the
// registry's order, each with its process id, asked of the bus together.
std::vector<std::pair<AtspiBusObject, std::int64_t>> applications(
    DBusConnection* bus, std::optional<std::int64_t> processId)
{
    const AtspiBusObject desktop { ATSPI_DBUS_NAME_REGISTRY, ATSPI_DBUS_PATH_ROOT };
    std::vector<AtspiBusObject> apps
        = AtspiBusCall(bus, desktop, kAccessibleInterface, "GetChildren", kTimeout).objects();
    std::vector<AtspiBusCall> pids;
    pids.reserve(apps.size());
    for (const AtspiBusObject& app : apps)
        pids.push_back(AtspiBusCall::processOf(bus, app.busName, kTimeout));
    AtspiBusCall::flush(bus);
    std::vector<std::pair<AtspiBusObject, std::int64_t>> result;
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const std::optional<std::uint32_t> pid = pids[i].uint32();
        if (pid && (!processId || static_cast<std::int64_t>(*pid) == *processId))
            result.emplace_back(std::move(apps[i]), static_cast<std::int64_t>(*pid));
    }
    return result;
}

AtspiBusCall textBetween(DBusConnection* bus, const AtspiBusObject& element, std::int64_t start, std::int64_t end)
{
    return AtspiBusCall(bus, element, kTextInterface, "GetText", kTimeout,
        { static_cast<std::int32_t>(start), static_cast<std::int32_t>(end) });
}

QString textOf(AtspiBusCall& call)
{
    const std::optional<std::string> text = call.string();
    return text ? QString::fromStdString(*text) : QString();
}

// The text before, in and after [start, end) in one read of [from, to); false
// when it cannot be cut where the offsets fall (see splitRead).
bool readAround(DBusConnection* bus, const AtspiBusObject& element, std::int64_t from, std::int64_t start,
    std::int64_t end, std::int64_t to, FocusedText& result)
{
    if (to <= from)
        return true;
    AtspiBusCall read = textBetween(bus, element, from, to);
    const std::optional<std::string> chars = read.string();
    if (!chars)
        return true; // nothing to read, as separate reads would find
    auto parts = splitRead(chars->data(), chars->size(), to - from, start - from, end - from);
    if (!parts)
        return false;
    result.before = std::move((*parts)[0]);
    result.selected = std::move((*parts)[1]);
    result.after = std::move((*parts)[2]);
    return true;
}

// What the focused element holds. Its role, character count, first
// selection and caret are asked together, and then the text around the
// selection, in one read where it can be cut.
FocusedText readFocused(DBusConnection* bus, const Element& focused, std::int64_t processId, TextWindow window)
{
    FocusedText result;
    result.processId = processId;
    const AtspiBusObject& element = focused.object;
    AtspiBusCall roleCall(bus, element, kAccessibleInterface, "GetRole", kTimeout);
    // Asked directly: an element without text answers with an error, which
    // costs no more than asking which interfaces it has.
    AtspiBusCall countCall = AtspiBusCall::property(bus, element, kTextInterface, "CharacterCount", kTimeout);
    // Without a selection, toolkits answer an empty range (or an error), and
    // the caret counts.
    AtspiBusCall selectionCall(bus, element, kTextInterface, "GetSelection", kTimeout, { std::int32_t(0) });
    AtspiBusCall caretCall = AtspiBusCall::property(bus, element, kTextInterface, "CaretOffset", kTimeout);
    AtspiBusCall::flush(bus);
    const auto role = static_cast<AtspiRole>(roleCall.uint32().value_or(ATSPI_ROLE_INVALID));
    if (role == ATSPI_ROLE_PASSWORD_TEXT) {
        // What a password field holds never leaves it.
        result.isPassword = true;
        return result;
    }
    const std::optional<std::int64_t> count = countCall.integer();
    if (!count || *count < 0)
        return result;
    result.hasText = true;
    result.isTerminal = role == ATSPI_ROLE_TERMINAL;
    result.isEditable = !result.isTerminal && contains(focused.states, ATSPI_STATE_EDITABLE);
    result.characterCount = *count;
    std::optional<std::int64_t> start;
    std::int64_t end = 0;
    if (const std::vector<std::int64_t> range = selectionCall.integers(); range.size() >= 2 && range[0] != range[1]) {
        start = std::min(range[0], range[1]);
        end = std::max(range[0], range[1]);
    } else if (const std::optional<std::int64_t> caret = caretCall.integer(); caret && *caret >= 0) {
        start = end = *caret;
    }
    const std::int64_t total = *count;
    if (start) {
        *start = std::clamp<std::int64_t>(*start, 0, total);
        end = std::clamp<std::int64_t>(end, *start, total);
        result.selectionStart = *start;
        result.selectionLength = end - *start;
        const std::int64_t from = std::max<std::int64_t>(0, *start - window.before);
        const std::int64_t to = std::min(total, end + window.after);
        // When the whole selection fits the window, one read; else three, together.
        if (end - *start > window.selected || !readAround(bus, element, from, *start, end, to, result)) {
            const std::int64_t selectedEnd = std::min(end, *start + window.selected);
            std::optional<AtspiBusCall> before, selected, after;
            if (*start > from)
                before.emplace(textBetween(bus, element, from, *start));
            if (selectedEnd > *start)
                selected.emplace(textBetween(bus, element, *start, selectedEnd));
            if (to > end)
                after.emplace(textBetween(bus, element, end, to));
            AtspiBusCall::flush(bus);
            result.before = before ? textOf(*before) : QString();
            result.selected = selected ? textOf(*selected) : QString();
            result.after = after ? textOf(*after) : QString();
        }
    } else if (total > 0) {
        AtspiBusCall tail = textBetween(bus, element, std::max<std::int64_t>(0, total - window.before), total);
        result.before = textOf(tail);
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
        DBusConnection* bus = atspi_get_a11y_bus();
        if (!bus)
            return std::nullopt;
        // Read on the bus itself: libatspi would ask one thing at a time, and
        // nothing here keeps what an element answered (the focus moves).
        Search search { SteadyClock::now() + kSearchBudget };
        for (const auto& [app, pid] : applications(bus, processId)) {
            if (std::optional<Element> focused = focusedIn(bus, app, search))
                return readFocused(bus, *focused, pid, window);
            if (search.exhausted()) {
                qCInfo(loggers::accessibility, "Focused element search stopped after %d elements", search.visited);
                break;
            }
        }
        return std::nullopt;
    };
    co_return co_await onWorker<std::optional<FocusedText>>(m_worker, std::move(job));
}

QCoro::Task<std::optional<QString>> AtspiAccessibilityReader::applicationName(std::int64_t processId)
{
    // Named first: g++ 12 mishandles a temporary in the arguments of an awaited call.
    auto job = [&worker = m_worker, processId]() -> std::optional<QString> {
        if (!worker.isConnected())
            return std::nullopt;
        DBusConnection* bus = atspi_get_a11y_bus();
        if (!bus)
            return std::nullopt;
        for (const auto& [app, pid] : applications(bus, processId)) {
            const std::optional<std::string> name
                = AtspiBusCall::property(bus, app, kAccessibleInterface, "Name", kTimeout).string();
            if (name && !name->empty())
                return QString::fromStdString(*name);
        }
        return std::nullopt;
    };
    co_return co_await onWorker<std::optional<QString>>(m_worker, std::move(job));
}

} // namespace vell
