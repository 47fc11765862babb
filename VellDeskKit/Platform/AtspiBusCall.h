#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct DBusConnection;
struct DBusMessage;
struct DBusMessageIter;
struct DBusPendingCall;

namespace vell {

// The accessibility bus's interfaces that more than one reader asks.
inline constexpr const char* kAccessibleInterface = "org.a11y.atspi.Accessible";
inline constexpr const char* kTextInterface = "org.a11y.atspi.Text";

// An accessible object as the accessibility bus names it: the bus name of
// its application and its object path.
struct AtspiBusObject {
    std::string busName;
    std::string path;

    bool operator==(const AtspiBusObject&) const = default;
};

// One method call to an accessible object, made on the accessibility bus
// itself over the connection libatspi reaches its application by, for what
// libatspi reads only one call at a time (an element's actions, its
// children). The call is sent when made, so that the calls of many elements
// are on their way together and the application answers them one after the
// other without waiting for us between them; the reply is waited for, up to
// the timeout, when it is first read. Only on the thread that runs libatspi.
class AtspiBusCall final {
public:
    using Argument = std::variant<std::int32_t, std::string>;

    AtspiBusCall(DBusConnection* bus, const AtspiBusObject& object, const char* interface, const char* method,
        std::chrono::milliseconds timeout, std::initializer_list<Argument> arguments = {});
    AtspiBusCall(AtspiBusCall&& other) noexcept;
    AtspiBusCall& operator=(AtspiBusCall&&) = delete;
    AtspiBusCall(const AtspiBusCall&) = delete;
    AtspiBusCall& operator=(const AtspiBusCall&) = delete;
    ~AtspiBusCall();

    // A property of the object's interface `interface`
    // (org.freedesktop.DBus.Properties.Get).
    static AtspiBusCall property(DBusConnection* bus, const AtspiBusObject& object, const char* interface,
        const char* name, std::chrono::milliseconds timeout);
    // The process id of the connection that owns `busName`, asked of the bus.
    static AtspiBusCall processOf(DBusConnection* bus, const std::string& busName, std::chrono::milliseconds timeout);

    // Sends what was made and not yet sent (the connection queues calls).
    static void flush(DBusConnection* bus);

    // Whether the call failed: an error reply, no reply in time, no bus.
    bool failed();
    // Whether it failed because no reply came in time.
    bool unanswered();

    // The reply's first value, by type: a variant's content counts as the
    // value itself. None when it failed or holds another type.
    std::optional<std::uint32_t> uint32();
    std::optional<std::int64_t> integer();
    // The reply's leading 32-bit integers (a range's two ends), none when it failed.
    std::vector<std::int64_t> integers();
    std::optional<double> number();
    std::optional<bool> boolean();
    std::optional<std::string> string();
    // An array of (bus name, path) pairs: children.
    std::vector<AtspiBusObject> objects();
    // The first string of each structure of an array (the names of a(sss)).
    std::vector<std::string> leadingStrings();
    // An array of 32-bit values (a state set).
    std::vector<std::uint32_t> uint32s();
    // An array of strings (interface names).
    std::vector<std::string> strings();

    // A connection kept beyond the call, and let go again.
    static DBusConnection* retain(DBusConnection* bus);
    static void release(DBusConnection* bus);

private:
    DBusMessage* reply();
    // The iterator on the reply's first value, a variant opened; false when none.
    bool firstValue(DBusMessageIter& top, DBusMessageIter& value);
    // Hands `read` each leading entry of the array the reply holds that is of
    // `entryType`; nothing when the reply holds no array.
    template <typename Read> void readArray(int entryType, Read&& read);

    DBusPendingCall* m_pending = nullptr;
    DBusMessage* m_reply = nullptr;
    bool m_waited = false;
};

} // namespace vell
