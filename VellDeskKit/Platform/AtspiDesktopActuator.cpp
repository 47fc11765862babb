#include "Platform/AtspiDesktopActuator.h"

#include "Agent/DesktopActuationError.h"
#include "Agent/DeterministicDesktopActuator.h"
#include "Platform/AtspiBusCall.h"
#include "Platform/AtspiCalls.h"
#include "Platform/AtspiWorker.h"
#include "Platform/LinuxDesktopWorkspace.h"
#include "Platform/PlatformLog.h"

#include <algorithm>
#include <atspi/atspi.h>
#include <deque>
#include <gio/gio.h>
#include <map>
#include <unistd.h>

namespace vell {

struct AtspiDesktopActuator::ElementMap {
    // The connection the elements' application is reached over.
    DBusConnection* bus = nullptr;
    std::map<std::int64_t, AtspiBusObject> elements;

    ~ElementMap() { clear(); }
    void replace(DBusConnection* freshBus, std::map<std::int64_t, AtspiBusObject> fresh)
    {
        clear();
        bus = freshBus;
        elements = std::move(fresh);
    }
    void clear()
    {
        AtspiBusCall::release(std::exchange(bus, nullptr));
        elements.clear();
    }
};

namespace {

using atspicalls::failed;
using atspicalls::hasState;
using atspicalls::onWorker;
using SteadyClock = std::chrono::steady_clock;
using ActuationErrorKind = DesktopActuationErrorKind;

std::int64_t ownProcessId()
{
    return static_cast<std::int64_t>(::getpid());
}

// org.a11y.Status.IsEnabled on the session bus; false without an answer.
bool busIsEnabled()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (failed(error) || !bus)
        return false;
    GVariant* reply
        = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
            static_cast<int>(AtspiWorker::kCallTimeout.count()), nullptr, &error);
    g_object_unref(bus);
    if (failed(error) || !reply)
        return false;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool enabled = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    if (value)
        g_variant_unref(value);
    g_variant_unref(reply);
    return enabled;
}

// The application of `processId` on the bus, with a reference the caller owns.
AtspiAccessible* applicationOf(std::int64_t processId)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    // Read fresh, with no cache mask set: see forEachApplication in
    // AtspiAccessibilityReader.cpp.
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(desktop, &error);
    AtspiAccessible* found = nullptr;
    for (int i = 0; !failed(error) && i < count && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (failed(error) || !app)
            continue;
        const guint pid = atspi_accessible_get_process_id(app, &error);
        if (!failed(error) && static_cast<std::int64_t>(pid) == processId) {
            found = app;
        } else {
            g_object_unref(app);
        }
    }
    g_object_unref(desktop);
    return found;
}

bool belongsToUs(AtspiAccessible* element)
{
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(element, &error);
    // Unknown counts as ours: nothing is done to an element we cannot place.
    return failed(error) || static_cast<std::int64_t>(pid) == ownProcessId();
}

// The same for an element named on the bus: the process of its bus name.
bool busObjectBelongsToUs(DBusConnection* bus, const AtspiBusObject& element)
{
    AtspiBusCall pid = AtspiBusCall::processOf(bus, element.busName, AtspiWorker::kCallTimeout);
    const std::optional<std::uint32_t> found = pid.uint32();
    return !found || static_cast<std::int64_t>(*found) == ownProcessId();
}

QString takeString(gchar* text)
{
    QString result = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return result;
}

constexpr const char* kActionInterface = "org.a11y.atspi.Action";
constexpr const char* kValueInterface = "org.a11y.atspi.Value";
// How many elements have their calls on the way at once.
constexpr std::size_t kElementsInFlight = 32;

bool isPressName(const QString& name)
{
    const QString lower = name.toLower();
    return lower == QLatin1String("press") || lower == QLatin1String("click") || lower == QLatin1String("activate");
}

// The index of the element's press action (press, click or activate) among
// the actions its GetActions call answered with, or -1. Where none of those
// names is one, each action's own name is asked as well, as a toolkit may
// list its actions by their translated names.
int pressActionIn(DBusConnection* bus, const AtspiBusObject& element, AtspiBusCall& actions)
{
    if (actions.failed())
        return -1;
    const std::vector<std::string> names = actions.leadingStrings();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (isPressName(QString::fromStdString(names[i])))
            return static_cast<int>(i);
    }
    std::vector<AtspiBusCall> ownNames;
    ownNames.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        ownNames.emplace_back(bus, element, kActionInterface, "GetName", AtspiWorker::kCallTimeout,
            std::initializer_list<AtspiBusCall::Argument> { static_cast<std::int32_t>(i) });
    AtspiBusCall::flush(bus);
    for (std::size_t i = 0; i < ownNames.size(); ++i) {
        const std::optional<std::string> name = ownNames[i].string();
        if (!name)
            break;
        if (isPressName(QString::fromStdString(*name)))
            return static_cast<int>(i);
    }
    return -1;
}

int pressActionOf(DBusConnection* bus, const AtspiBusObject& element)
{
    AtspiBusCall actions(bus, element, kActionInterface, "GetActions", AtspiWorker::kCallTimeout);
    return pressActionIn(bus, element, actions);
}

bool hasInterface(const std::vector<std::string>& interfaces, const char* name)
{
    return std::find(interfaces.begin(), interfaces.end(), name) != interfaces.end();
}

// Name, else text or value contents (never a password field's), else
// description.
QString titleOf(DBusConnection* bus, const AtspiBusObject& element, AtspiRole role, AtspiBusCall& name)
{
    QString title = QString::fromStdString(name.string().value_or(std::string()));
    if (!title.isEmpty())
        return title;
    const auto timeout = AtspiWorker::kCallTimeout;
    if (role != ATSPI_ROLE_PASSWORD_TEXT) {
        const std::vector<std::string> interfaces
            = AtspiBusCall(bus, element, kAccessibleInterface, "GetInterfaces", timeout).strings();
        if (hasInterface(interfaces, kTextInterface)) {
            const std::int64_t count
                = AtspiBusCall::property(bus, element, kTextInterface, "CharacterCount", timeout).integer().value_or(0);
            if (count > 0) {
                const auto end = static_cast<std::int32_t>(
                    std::min<std::int64_t>(count, AtspiDesktopActuator::kMaxTitleCharacters));
                title = QString::fromStdString(
                    AtspiBusCall(bus, element, kTextInterface, "GetText", timeout, { std::int32_t(0), end })
                        .string()
                        .value_or(std::string()));
            }
            if (!title.isEmpty())
                return title;
        }
        if (hasInterface(interfaces, kValueInterface)) {
            if (const auto current
                = AtspiBusCall::property(bus, element, kValueInterface, "CurrentValue", timeout).number())
                return QString::number(*current);
        }
    }
    return QString::fromStdString(AtspiBusCall::property(bus, element, kAccessibleInterface, "Description", timeout)
                                      .string()
                                      .value_or(std::string()));
}

bool isMultiLine(DBusConnection* bus, const AtspiBusObject& element)
{
    const std::vector<std::uint32_t> states
        = AtspiBusCall(bus, element, kAccessibleInterface, "GetState", AtspiWorker::kCallTimeout).uint32s();
    constexpr auto state = static_cast<std::size_t>(ATSPI_STATE_MULTI_LINE);
    return states.size() > state / 32 && (states[state / 32] >> (state % 32) & 1u) != 0;
}

// What the walk asks of each element, sent together.
struct ElementCalls {
    AtspiBusObject object;
    AtspiBusCall role;
    AtspiBusCall name;
    AtspiBusCall actions;
    AtspiBusCall children;

    ElementCalls(DBusConnection* bus, AtspiBusObject element)
        : object(std::move(element))
        , role(bus, object, kAccessibleInterface, "GetRole", AtspiWorker::kCallTimeout)
        , name(AtspiBusCall::property(bus, object, kAccessibleInterface, "Name", AtspiWorker::kCallTimeout))
        , actions(bus, object, kActionInterface, "GetActions", AtspiWorker::kCallTimeout)
        , children(bus, object, kAccessibleInterface, "GetChildren", AtspiWorker::kCallTimeout)
    {
    }
};

struct Walk {
    DesktopUISnapshot snapshot;
    DBusConnection* bus = nullptr; // retained
    std::map<std::int64_t, AtspiBusObject> elements;
    std::optional<ActuationErrorKind> error;
};

// The application's elements breadth first. libatspi finds the application;
// it and its elements are read on the bus itself, the calls of
// the next elements in line sent together, each element's role, name,
// actions and children at once, and taken in the order of the walk.
Walk walkApplication(std::int64_t processId, int maxElements, std::chrono::milliseconds budget)
{
    Walk walk;
    AtspiAccessible* root = applicationOf(processId);
    if (!root) {
        walk.error = ActuationErrorKind::noFrontmostApp;
        return walk;
    }
    if (!root->parent.app || !root->parent.app->bus_name || !root->parent.path) {
        g_object_unref(root);
        walk.error = ActuationErrorKind::axActionFailed;
        return walk;
    }
    walk.bus = AtspiBusCall::retain(root->parent.app->bus);
    const AtspiBusObject application { root->parent.app->bus_name, root->parent.path };
    std::deque<AtspiBusObject> queue { application };
    g_object_unref(root);
    if (!walk.bus) {
        walk.error = ActuationErrorKind::axActionFailed;
        return walk;
    }
    DBusConnection* bus = walk.bus;
    const auto deadline = SteadyClock::now() + budget;
    std::int64_t next = 0;
    while (!queue.empty() && static_cast<int>(walk.snapshot.elements.size()) < maxElements && !walk.error) {
        if (SteadyClock::now() >= deadline) {
            qCInfo(loggers::accessibility, "Snapshot stopped at its time budget after %lld elements",
                static_cast<long long>(next));
            break;
        }
        // Each element in line gives at most one entry: no more are asked
        // than the snapshot can still take.
        const std::size_t room = static_cast<std::size_t>(maxElements) - walk.snapshot.elements.size();
        const std::size_t count = std::min({ queue.size(), room, kElementsInFlight });
        std::vector<ElementCalls> batch;
        batch.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            batch.emplace_back(bus, std::move(queue.front()));
            queue.pop_front();
        }
        AtspiBusCall::flush(bus);
        for (ElementCalls& element : batch) {
            const std::optional<std::uint32_t> answered = element.role.uint32();
            if (!answered && element.role.unanswered()) {
                // The application does not answer (stopped, or hung): one
                // call's timeout, not one per element.
                walk.error = ActuationErrorKind::axActionFailed;
                break;
            }
            if (element.object == application && next == 0) {
                // The application's own name names the snapshot; without
                // one, the application is not there to read.
                const std::optional<std::string> name = element.name.string();
                if (!name) {
                    walk.error = ActuationErrorKind::axActionFailed;
                    break;
                }
                if (!name->empty())
                    walk.snapshot.app = *name;
            }
            const auto role = static_cast<AtspiRole>(answered.value_or(ATSPI_ROLE_INVALID));
            QString roleName = AtspiDesktopActuator::roleName(static_cast<int>(role));
            // Toolkits give single-line fields the role of any text.
            if (role == ATSPI_ROLE_TEXT && !isMultiLine(bus, element.object))
                roleName = QStringLiteral("AXTextField");
            if (!roleName.isEmpty() && role != ATSPI_ROLE_APPLICATION) {
                DesktopUIElement entry;
                entry.index = next;
                entry.role = roleName.toStdString();
                entry.title = titleOf(bus, element.object, role, element.name).toStdString();
                entry.actionable = pressActionIn(bus, element.object, element.actions) >= 0;
                walk.snapshot.elements.push_back(std::move(entry));
                walk.elements.emplace(next, element.object);
                ++next;
            }
            for (AtspiBusObject& child : element.children.objects())
                queue.push_back(std::move(child));
        }
    }
    return walk;
}

// The focused descendant of the application, breadth first, with a reference
// the caller owns.
AtspiAccessible* focusedElementOf(AtspiAccessible* app, std::chrono::milliseconds budget)
{
    const auto deadline = SteadyClock::now() + budget;
    std::deque<AtspiAccessible*> queue { static_cast<AtspiAccessible*>(g_object_ref(app)) };
    AtspiAccessible* found = nullptr;
    GError* error = nullptr;
    int visited = 0;
    while (!queue.empty() && !found && visited < 4000 && SteadyClock::now() < deadline) {
        AtspiAccessible* node = queue.front();
        queue.pop_front();
        ++visited;
        if (node != app && hasState(node, ATSPI_STATE_FOCUSED)) {
            found = node;
            break;
        }
        const int count = atspi_accessible_get_child_count(node, &error);
        for (int i = 0; !failed(error) && i < count; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
            if (!failed(error) && child)
                queue.push_back(child);
        }
        g_object_unref(node);
    }
    for (AtspiAccessible* left : queue)
        g_object_unref(left);
    return found;
}

} // namespace

AtspiDesktopActuator::AtspiDesktopActuator(AtspiWorker& worker, std::shared_ptr<DesktopWorkspace> workspace,
    std::shared_ptr<DeterministicDesktopActuator> tierA, int maxElements, std::chrono::milliseconds walkBudget)
    : m_worker(worker)
    , m_workspace(std::move(workspace))
    , m_tierA(std::move(tierA))
    , m_maxElements(maxElements)
    , m_walkBudget(walkBudget)
    , m_elements(std::make_shared<ElementMap>())
{
}

AtspiDesktopActuator::~AtspiDesktopActuator()
{
    // The references are released where they were taken; a worker that
    // never started took none.
    if (m_worker.hasStarted())
        m_worker.post([elements = m_elements] { elements->clear(); });
}

std::shared_ptr<DesktopActuator> AtspiDesktopActuator::create(std::shared_ptr<DesktopSession> session)
{
    auto workspace = std::make_shared<LinuxDesktopWorkspace>(std::move(session));
    auto tierA = std::make_shared<DeterministicDesktopActuator>(workspace);
    return std::make_shared<AtspiDesktopActuator>(AtspiWorker::shared(), workspace, tierA);
}

QString AtspiDesktopActuator::roleName(int atspiRole)
{
    static const std::map<int, const char*> names {
        { ATSPI_ROLE_APPLICATION, "AXApplication" },
        { ATSPI_ROLE_FRAME, "AXWindow" },
        { ATSPI_ROLE_WINDOW, "AXWindow" },
        { ATSPI_ROLE_DIALOG, "AXWindow" },
        { ATSPI_ROLE_PUSH_BUTTON, "AXButton" },
        { ATSPI_ROLE_TOGGLE_BUTTON, "AXCheckBox" },
        { ATSPI_ROLE_CHECK_BOX, "AXCheckBox" },
        { ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton" },
        { ATSPI_ROLE_ENTRY, "AXTextField" },
        { ATSPI_ROLE_PASSWORD_TEXT, "AXTextField" },
        { ATSPI_ROLE_TEXT, "AXTextArea" },
        { ATSPI_ROLE_LABEL, "AXStaticText" },
        { ATSPI_ROLE_STATIC, "AXStaticText" },
        { ATSPI_ROLE_COMBO_BOX, "AXPopUpButton" },
        { ATSPI_ROLE_MENU_BAR, "AXMenuBar" },
        { ATSPI_ROLE_MENU, "AXMenu" },
        { ATSPI_ROLE_MENU_ITEM, "AXMenuItem" },
        { ATSPI_ROLE_LIST, "AXList" },
        { ATSPI_ROLE_LIST_BOX, "AXList" },
        { ATSPI_ROLE_TABLE, "AXTable" },
        { ATSPI_ROLE_TREE, "AXOutline" },
        { ATSPI_ROLE_SCROLL_PANE, "AXScrollArea" },
        { ATSPI_ROLE_SCROLL_BAR, "AXScrollBar" },
        { ATSPI_ROLE_SLIDER, "AXSlider" },
        { ATSPI_ROLE_PAGE_TAB_LIST, "AXTabGroup" },
        { ATSPI_ROLE_PAGE_TAB, "AXRadioButton" },
        { ATSPI_ROLE_TOOL_BAR, "AXToolbar" },
        { ATSPI_ROLE_IMAGE, "AXImage" },
        { ATSPI_ROLE_LINK, "AXLink" },
        { ATSPI_ROLE_PANEL, "AXGroup" },
        { ATSPI_ROLE_FILLER, "AXGroup" },
        { ATSPI_ROLE_GROUPING, "AXGroup" },
        { ATSPI_ROLE_PROGRESS_BAR, "AXProgressIndicator" },
        { ATSPI_ROLE_SPIN_BUTTON, "AXIncrementor" },
        { ATSPI_ROLE_HEADING, "AXHeading" },
        { ATSPI_ROLE_DOCUMENT_WEB, "AXWebArea" },
    };
    if (atspiRole == ATSPI_ROLE_INVALID)
        return {};
    if (const auto found = names.find(atspiRole); found != names.end())
        return QString::fromLatin1(found->second);
    return takeString(atspi_role_get_name(static_cast<AtspiRole>(atspiRole)));
}

QCoro::Task<std::optional<std::string>> AtspiDesktopActuator::frontmostBundleId()
{
    co_return co_await m_tierA->frontmostBundleId();
}

QCoro::Task<void> AtspiDesktopActuator::open(QUrl url)
{
    co_await m_tierA->open(std::move(url));
}

QCoro::Task<void> AtspiDesktopActuator::openApp(QString name)
{
    co_await m_tierA->openApp(std::move(name));
}

namespace {

void throwIf(std::optional<ActuationErrorKind> error)
{
    if (error)
        throw DesktopActuationError(*error);
}

} // namespace

QCoro::Task<void> AtspiDesktopActuator::typeText(QString text)
{
    auto trust = [&worker = m_worker] { return worker.isConnected() && busIsEnabled(); };
    if (!co_await onWorker<bool>(m_worker, std::move(trust)))
        throw DesktopActuationError(ActuationErrorKind::accessibilityNotTrusted);
    const std::optional<FrontApplication> front = co_await m_workspace->frontmostApplication();
    if (!front || !front->processId || *front->processId == ownProcessId())
        throw DesktopActuationError(ActuationErrorKind::noFocusedElement);
    const std::int64_t processId = *front->processId;
    const QByteArray bytes = text.toUtf8();
    const auto budget = m_walkBudget;
    auto job = [processId, bytes, budget]() -> std::optional<ActuationErrorKind> {
        AtspiAccessible* app = applicationOf(processId);
        if (!app)
            return ActuationErrorKind::noFocusedElement;
        AtspiAccessible* element = focusedElementOf(app, budget);
        g_object_unref(app);
        if (!element)
            return ActuationErrorKind::noFocusedElement;
        std::optional<ActuationErrorKind> result;
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(element);
        if (belongsToUs(element) || !editable) {
            result = ActuationErrorKind::axActionFailed;
        } else {
            GError* error = nullptr;
            const gboolean set = atspi_editable_text_set_text_contents(editable, bytes.constData(), &error);
            if (failed(error) || !set)
                result = ActuationErrorKind::axActionFailed;
        }
        if (editable)
            g_object_unref(editable);
        g_object_unref(element);
        return result;
    };
    throwIf(co_await onWorker<std::optional<ActuationErrorKind>>(m_worker, std::move(job)));
}

QCoro::Task<void> AtspiDesktopActuator::click(std::int64_t index)
{
    auto elements = m_elements;
    auto job = [&worker = m_worker, elements, index]() -> std::optional<ActuationErrorKind> {
        if (!worker.isConnected() || !busIsEnabled())
            return ActuationErrorKind::accessibilityNotTrusted;
        const auto found = elements->elements.find(index);
        if (found == elements->elements.end())
            return ActuationErrorKind::elementNotInSnapshot;
        const AtspiBusObject& element = found->second;
        DBusConnection* bus = elements->bus;
        if (busObjectBelongsToUs(bus, element))
            return ActuationErrorKind::axActionFailed;
        const int press = pressActionOf(bus, element);
        if (press < 0)
            return ActuationErrorKind::axActionFailed;
        AtspiBusCall done(bus, element, kActionInterface, "DoAction", AtspiWorker::kCallTimeout,
            { static_cast<std::int32_t>(press) });
        if (!done.boolean().value_or(false))
            return ActuationErrorKind::axActionFailed;
        return std::nullopt;
    };
    throwIf(co_await onWorker<std::optional<ActuationErrorKind>>(m_worker, std::move(job)));
}

QCoro::Task<DesktopUISnapshot> AtspiDesktopActuator::snapshot()
{
    auto trust = [&worker = m_worker] { return worker.isConnected() && busIsEnabled(); };
    if (!co_await onWorker<bool>(m_worker, std::move(trust)))
        throw DesktopActuationError(ActuationErrorKind::accessibilityNotTrusted);
    const std::optional<FrontApplication> front = co_await m_workspace->frontmostApplication();
    if (!front || !front->processId)
        throw DesktopActuationError(ActuationErrorKind::noFrontmostApp);
    // Our own window is never read, whatever the policy decided before.
    if (*front->processId == ownProcessId())
        throw DesktopActuationError(ActuationErrorKind::noFrontmostApp);
    const std::int64_t processId = *front->processId;
    const int maxElements = m_maxElements;
    const auto budget = m_walkBudget;
    auto elements = m_elements;
    auto job = [processId, maxElements, budget,
                   elements]() -> std::pair<std::optional<ActuationErrorKind>, DesktopUISnapshot> {
        Walk walk = walkApplication(processId, maxElements, budget);
        if (walk.error) {
            AtspiBusCall::release(walk.bus);
            return { walk.error, {} };
        }
        elements->replace(walk.bus, std::move(walk.elements));
        return { std::nullopt, std::move(walk.snapshot) };
    };
    auto [error, result]
        = co_await onWorker<std::pair<std::optional<ActuationErrorKind>, DesktopUISnapshot>>(m_worker, std::move(job));
    throwIf(error);
    if (!result.app && !front->className.isEmpty())
        result.app = front->className.toStdString();
    co_return result;
}

} // namespace vell
