#include "Platform/AtspiBusCall.h"

#include "Foundation/LazyLibrary.h"
#include "Platform/PlatformLog.h"

#include <cstring>
#include <dbus/dbus.h>
#include <utility>

namespace vell {

namespace {

// libdbus is the library libatspi speaks to the bus with: it is there
// whenever libatspi could be opened, and opened here on the first call.
constinit LazyLibrary busCallLibrary { "libdbus-1.so.3", &loggers::accessibility };

template <class Function> Function busCallFunction(const char* name)
{
    return reinterpret_cast<Function>(busCallLibrary.symbol(name));
}

} // namespace

// The type codes of the values read and written; libdbus's macros for them
// are written with casts the warnings refuse.
namespace busType {
constexpr int kInt32 = 'i';
constexpr int kUint32 = 'u';
constexpr int kString = 's';
constexpr int kObjectPath = 'o';
constexpr int kArray = 'a';
constexpr int kStruct = 'r';
constexpr int kVariant = 'v';
constexpr int kBoolean = 'b';
constexpr int kDouble = 'd';
} // namespace busType

// Each libdbus function, resolved once where it is first called.
#define VELL_DBUS(name)                                                                                                \
    ([] {                                                                                                              \
        static const auto function = busCallFunction<decltype(&::name)>(#name);                                        \
        return function;                                                                                               \
    }())

AtspiBusCall::AtspiBusCall(DBusConnection* bus, const AtspiBusObject& object, const char* interface, const char* method,
    std::chrono::milliseconds timeout, std::initializer_list<Argument> arguments)
{
    if (!bus || !busCallLibrary.open())
        return;
    DBusMessage* message
        = VELL_DBUS(dbus_message_new_method_call)(object.busName.c_str(), object.path.c_str(), interface, method);
    if (!message)
        return;
    DBusMessageIter iter;
    VELL_DBUS(dbus_message_iter_init_append)(message, &iter);
    bool appended = true;
    for (const Argument& argument : arguments) {
        if (const auto* integer = std::get_if<std::int32_t>(&argument)) {
            const dbus_int32_t value = *integer;
            appended = appended && VELL_DBUS(dbus_message_iter_append_basic)(&iter, busType::kInt32, &value);
        } else {
            const char* text = std::get<std::string>(argument).c_str();
            appended = appended && VELL_DBUS(dbus_message_iter_append_basic)(&iter, busType::kString, &text);
        }
    }
    if (appended
        && !VELL_DBUS(dbus_connection_send_with_reply)(bus, message, &m_pending, static_cast<int>(timeout.count())))
        m_pending = nullptr;
    VELL_DBUS(dbus_message_unref)(message);
}

AtspiBusCall::AtspiBusCall(AtspiBusCall&& other) noexcept
    : m_pending(std::exchange(other.m_pending, nullptr))
    , m_reply(std::exchange(other.m_reply, nullptr))
    , m_waited(other.m_waited)
{
}

AtspiBusCall::~AtspiBusCall()
{
    if (m_pending) {
        // A reply still on its way is dropped when it comes.
        VELL_DBUS(dbus_pending_call_cancel)(m_pending);
        VELL_DBUS(dbus_pending_call_unref)(m_pending);
    }
    if (m_reply)
        VELL_DBUS(dbus_message_unref)(m_reply);
}

AtspiBusCall AtspiBusCall::property(DBusConnection* bus, const AtspiBusObject& object, const char* interface,
    const char* name, std::chrono::milliseconds timeout)
{
    return AtspiBusCall(
        bus, object, DBUS_INTERFACE_PROPERTIES, "Get", timeout, { std::string(interface), std::string(name) });
}

AtspiBusCall AtspiBusCall::processOf(DBusConnection* bus, const std::string& busName, std::chrono::milliseconds timeout)
{
    return AtspiBusCall(bus, AtspiBusObject { DBUS_SERVICE_DBUS, DBUS_PATH_DBUS }, DBUS_INTERFACE_DBUS,
        "GetConnectionUnixProcessID", timeout, { busName });
}

void AtspiBusCall::flush(DBusConnection* bus)
{
    if (bus)
        VELL_DBUS(dbus_connection_flush)(bus);
}

DBusMessage* AtspiBusCall::reply()
{
    if (!m_waited) {
        m_waited = true;
        if (m_pending) {
            VELL_DBUS(dbus_pending_call_block)(m_pending);
            m_reply = VELL_DBUS(dbus_pending_call_steal_reply)(m_pending);
            VELL_DBUS(dbus_pending_call_unref)(m_pending);
            m_pending = nullptr;
        }
    }
    return m_reply;
}

bool AtspiBusCall::failed()
{
    DBusMessage* message = reply();
    return !message || VELL_DBUS(dbus_message_get_type)(message) != DBUS_MESSAGE_TYPE_METHOD_RETURN;
}

bool AtspiBusCall::unanswered()
{
    DBusMessage* message = reply();
    if (!message)
        return false;
    const char* name = VELL_DBUS(dbus_message_get_type)(message) == DBUS_MESSAGE_TYPE_ERROR
        ? VELL_DBUS(dbus_message_get_error_name)(message)
        : nullptr;
    return name && (std::strcmp(name, DBUS_ERROR_NO_REPLY) == 0 || std::strcmp(name, DBUS_ERROR_TIMEOUT) == 0);
}

bool AtspiBusCall::firstValue(DBusMessageIter& top, DBusMessageIter& value)
{
    if (failed() || !VELL_DBUS(dbus_message_iter_init)(m_reply, &top))
        return false;
    if (VELL_DBUS(dbus_message_iter_get_arg_type)(&top) == busType::kVariant)
        VELL_DBUS(dbus_message_iter_recurse)(&top, &value);
    else
        value = top;
    return true;
}

std::optional<std::uint32_t> AtspiBusCall::uint32()
{
    DBusMessageIter top;
    DBusMessageIter value;
    if (!firstValue(top, value) || VELL_DBUS(dbus_message_iter_get_arg_type)(&value) != busType::kUint32)
        return std::nullopt;
    dbus_uint32_t result = 0;
    VELL_DBUS(dbus_message_iter_get_basic)(&value, &result);
    return result;
}

std::optional<std::int64_t> AtspiBusCall::integer()
{
    DBusMessageIter top;
    DBusMessageIter value;
    if (!firstValue(top, value))
        return std::nullopt;
    switch (VELL_DBUS(dbus_message_iter_get_arg_type)(&value)) {
    case busType::kInt32: {
        dbus_int32_t result = 0;
        VELL_DBUS(dbus_message_iter_get_basic)(&value, &result);
        return result;
    }
    case busType::kUint32: {
        dbus_uint32_t result = 0;
        VELL_DBUS(dbus_message_iter_get_basic)(&value, &result);
        return result;
    }
    default:
        return std::nullopt;
    }
}

std::vector<std::int64_t> AtspiBusCall::integers()
{
    std::vector<std::int64_t> result;
    DBusMessageIter top;
    if (failed() || !VELL_DBUS(dbus_message_iter_init)(m_reply, &top))
        return result;
    while (VELL_DBUS(dbus_message_iter_get_arg_type)(&top) == busType::kInt32) {
        dbus_int32_t value = 0;
        VELL_DBUS(dbus_message_iter_get_basic)(&top, &value);
        result.push_back(value);
        VELL_DBUS(dbus_message_iter_next)(&top);
    }
    return result;
}

std::optional<double> AtspiBusCall::number()
{
    DBusMessageIter top;
    DBusMessageIter value;
    if (!firstValue(top, value) || VELL_DBUS(dbus_message_iter_get_arg_type)(&value) != busType::kDouble)
        return std::nullopt;
    double result = 0;
    VELL_DBUS(dbus_message_iter_get_basic)(&value, &result);
    return result;
}

std::optional<bool> AtspiBusCall::boolean()
{
    DBusMessageIter top;
    DBusMessageIter value;
    if (!firstValue(top, value) || VELL_DBUS(dbus_message_iter_get_arg_type)(&value) != busType::kBoolean)
        return std::nullopt;
    dbus_bool_t result = FALSE;
    VELL_DBUS(dbus_message_iter_get_basic)(&value, &result);
    return result != FALSE;
}

std::optional<std::string> AtspiBusCall::string()
{
    DBusMessageIter top;
    DBusMessageIter value;
    if (!firstValue(top, value) || VELL_DBUS(dbus_message_iter_get_arg_type)(&value) != busType::kString)
        return std::nullopt;
    const char* text = nullptr;
    VELL_DBUS(dbus_message_iter_get_basic)(&value, &text);
    return std::string(text ? text : "");
}

template <typename Read> void AtspiBusCall::readArray(int entryType, Read&& read)
{
    DBusMessageIter top;
    DBusMessageIter value;
    if (!firstValue(top, value) || VELL_DBUS(dbus_message_iter_get_arg_type)(&value) != busType::kArray)
        return;
    DBusMessageIter entries;
    VELL_DBUS(dbus_message_iter_recurse)(&value, &entries);
    while (VELL_DBUS(dbus_message_iter_get_arg_type)(&entries) == entryType) {
        read(entries);
        VELL_DBUS(dbus_message_iter_next)(&entries);
    }
}

std::vector<AtspiBusObject> AtspiBusCall::objects()
{
    std::vector<AtspiBusObject> result;
    readArray(busType::kStruct, [&result](DBusMessageIter& entry) {
        DBusMessageIter fields;
        VELL_DBUS(dbus_message_iter_recurse)(&entry, &fields);
        const char* busName = nullptr;
        const char* path = nullptr;
        if (VELL_DBUS(dbus_message_iter_get_arg_type)(&fields) == busType::kString) {
            VELL_DBUS(dbus_message_iter_get_basic)(&fields, &busName);
            VELL_DBUS(dbus_message_iter_next)(&fields);
            if (VELL_DBUS(dbus_message_iter_get_arg_type)(&fields) == busType::kObjectPath)
                VELL_DBUS(dbus_message_iter_get_basic)(&fields, &path);
        }
        if (busName && path)
            result.push_back({ busName, path });
    });
    return result;
}

std::vector<std::string> AtspiBusCall::leadingStrings()
{
    std::vector<std::string> result;
    readArray(busType::kStruct, [&result](DBusMessageIter& entry) {
        DBusMessageIter fields;
        VELL_DBUS(dbus_message_iter_recurse)(&entry, &fields);
        const char* text = nullptr;
        if (VELL_DBUS(dbus_message_iter_get_arg_type)(&fields) == busType::kString)
            VELL_DBUS(dbus_message_iter_get_basic)(&fields, &text);
        result.emplace_back(text ? text : "");
    });
    return result;
}

std::vector<std::uint32_t> AtspiBusCall::uint32s()
{
    std::vector<std::uint32_t> result;
    readArray(busType::kUint32, [&result](DBusMessageIter& entry) {
        dbus_uint32_t word = 0;
        VELL_DBUS(dbus_message_iter_get_basic)(&entry, &word);
        result.push_back(word);
    });
    return result;
}

std::vector<std::string> AtspiBusCall::strings()
{
    std::vector<std::string> result;
    readArray(busType::kString, [&result](DBusMessageIter& entry) {
        const char* text = nullptr;
        VELL_DBUS(dbus_message_iter_get_basic)(&entry, &text);
        result.emplace_back(text ? text : "");
    });
    return result;
}

DBusConnection* AtspiBusCall::retain(DBusConnection* bus)
{
    return bus && busCallLibrary.open() ? VELL_DBUS(dbus_connection_ref)(bus) : nullptr;
}

void AtspiBusCall::release(DBusConnection* bus)
{
    if (bus)
        VELL_DBUS(dbus_connection_unref)(bus);
}

#undef VELL_DBUS

} // namespace vell
