// The reader's search for the focused element against an application of
// our own on the accessibility bus: a small tree answered over QtDBus, whose
// every call is recorded, so that the order of the walk and what it leaves
// unasked are seen, whatever a real toolkit happens to do.
#include "Platform/AtspiAccessibilityReader.h"
#include "Platform/AtspiWorker.h"
#include "support/AwaitTask.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace {

// Puts a hand-built tree of accessible nodes on the accessibility bus and checks which one the
// reader picks as focused. The fixture connects to that bus under its own name and registers one
// virtual object for the whole tree. A test fills the node map, then embeds the root in the
// registry, and only then asks the reader. Each call that reaches a known node is logged before it
// is answered, so the test can check both the text returned and the calls never made. The small
// reference struct, a bus name with an object path, is how nodes and the root are named on the
// wire.
struct ObjectRef {
    QString service;
    QDBusObjectPath path;
};

// Writes the D-Bus structure (so). The field order is the wire format, so it must match the
// reading operator below.
QDBusArgument& operator<<(QDBusArgument& argument, const ObjectRef& ref)
{
    argument.beginStructure();
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectRef& ref)
{
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

} // namespace

// Has to stand at global scope and ahead of the first QVariant::fromValue on the type, which is
// why the unnamed namespace is closed and reopened around it.
Q_DECLARE_METATYPE(ObjectRef)

namespace vell {
namespace {

const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");

// Packs states into two 32-bit words, the lower-numbered states first. FOCUSED (12) with EDITABLE
// (7) gives 0x1080 in word 0. The shift is unsigned because MANAGES_DESCENDANTS is 31, the top bit
// of that word.
QList<uint> stateWords(std::initializer_list<AtspiStateType> states)
{
    QList<uint> words { 0, 0 };
    for (const AtspiStateType state : states)
        words[int(state) / 32] |= 1u << (int(state) % 32);
    return words;
}

// An application tree on the accessibility bus: each node's path, role,
// states, text and children; the calls it is asked, as "path method".
class FakeApplication final : public QDBusVirtualObject {
public:
    // The test fills this by position, so reordering the fields would change what its initialisers
    // mean.
    struct Node {
        AtspiRole role = ATSPI_ROLE_PANEL;
        QList<uint> states = stateWords({});
        QStringList children;
        // A null string means the node has no text at all, and the text calls get an error; an
        // empty but non-null one would be answered with a count of 0.
        QString text;
        int caret = 0;
    };

    std::map<QString, Node> nodes;
    QStringList asked;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const auto found = nodes.find(message.path());
        // Returning false leaves the error reply to QtDBus, and a call to an unknown path is not
        // logged.
        if (found == nodes.end())
            return false;
        const Node& node = found->second;
        QString member = message.member();
        // A property read arrives as Get(interface, property). Taking the second argument as the
        // member logs it as "path CharacterCount" and lets the chain below treat it like a method.
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get"))
            member = message.arguments().value(1).toString();
        asked << message.path() + QLatin1Char(' ') + member;
        QDBusMessage reply = message.createReply();
        if (member == QLatin1String("GetChildren")) {
            QList<ObjectRef> refs;
            // Children are on this same connection, so each reference carries its unique name.
            for (const QString& child : node.children)
                refs.push_back({ connection.baseService(), QDBusObjectPath(child) });
            reply << QVariant::fromValue(refs);
        } else if (member == QLatin1String("GetState")) {
            reply << QVariant::fromValue(node.states);
        } else if (member == QLatin1String("GetRole")) {
            reply << uint(node.role);
        } else if (member == QLatin1String("CharacterCount") && !node.text.isNull()) {
            // Properties.Get returns a variant, hence the QDBusVariant wrapper, which the plain
            // method replies do without.
            reply << QVariant::fromValue(QDBusVariant(int(node.text.size())));
        } else if (member == QLatin1String("CaretOffset") && !node.text.isNull()) {
            reply << QVariant::fromValue(QDBusVariant(node.caret));
        } else if (member == QLatin1String("GetSelection") && !node.text.isNull()) {
            // An empty selection, so the position the reader reports has to come from the caret.
            reply << 0 << 0;
        } else if (member == QLatin1String("GetText") && !node.text.isNull()) {
            const int start = message.arguments().value(0).toInt();
            const int end = message.arguments().value(1).toInt();
            // The call gives start and end offsets while mid() takes a length: 5 to 11 becomes
            // mid(5, 6), " world" in "hello world".
            reply << node.text.mid(start, end - start);
        } else {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
        }
        connection.send(reply);
        return true;
    }
};

class AtspiFocusSearchTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The variable is tested first, so without it the shared worker is not even asked to
        // connect.
        if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_ATSPI") || !AtspiWorker::shared().isConnected())
            GTEST_SKIP() << "no accessibility bus";
        qDBusRegisterMetaType<ObjectRef>();
        qDBusRegisterMetaType<QList<ObjectRef>>();
        // The accessibility bus is separate from the session bus, which only hands out its
        // address.
        const QDBusMessage address
            = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        ASSERT_EQ(address.type(), QDBusMessage::ReplyMessage);
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("fake-atspi-app")));
        ASSERT_TRUE(m_bus->isConnected());
        // SubPath sends calls for every path below this one to the same object, so nodes need no
        // registration of their own.
        ASSERT_TRUE(m_bus->registerVirtualObject(
            QStringLiteral("/org/a11y/atspi/accessible"), &m_app, QDBusConnection::SubPath));
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when no connection was made.
        if (m_bus) {
            m_bus->unregisterObject(QStringLiteral("/org/a11y/atspi/accessible"), QDBusConnection::UnregisterTree);
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-atspi-app"));
        }
    }

    // Makes the tree an application the registry lists.
    void embed()
    {
        QDBusMessage embed = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"), kRoot,
            QStringLiteral("org.a11y.atspi.Socket"), QStringLiteral("Embed"));
        // The registry gets the connection's unique name and the root path, from which the tree
        // can be walked.
        embed << QVariant::fromValue(ObjectRef { m_bus->baseService(), QDBusObjectPath(kRoot) });
        const QDBusMessage reply = m_bus->call(embed);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Declared before the connection so that it is destroyed after it.
    FakeApplication m_app;
    std::unique_ptr<QDBusConnection> m_bus;
};

TEST_F(AtspiFocusSearchTest, TheFirstFocusedElementInWalkOrderIsReadAndManagedListsAreNotEntered)
{
    // Must build the same strings for the map keys, the child lists and the log check at the end.
    const auto path = [](const char* name) { return kRoot + QLatin1Char('/') + QLatin1String(name); };
    using Node = FakeApplication::Node;
    m_app.nodes[kRoot] = Node { ATSPI_ROLE_APPLICATION, stateWords({}), { path("old"), path("front") }, {}, 0 };
    // A window that lost activation keeps its focused field: never entered.
    m_app.nodes[path("old")] = Node { ATSPI_ROLE_FRAME, stateWords({}), { path("oldField") }, {}, 0 };
    m_app.nodes[path("oldField")]
        = Node { ATSPI_ROLE_ENTRY, stateWords({ ATSPI_STATE_FOCUSED }), {}, QStringLiteral("stale"), 0 };
    m_app.nodes[path("front")] = Node { ATSPI_ROLE_FRAME, stateWords({ ATSPI_STATE_ACTIVE }),
        { path("toolbar"), path("list"), path("page") }, {}, 0 };
    m_app.nodes[path("toolbar")] = Node { ATSPI_ROLE_TOOL_BAR, stateWords({}), { path("address") }, {}, 0 };
    // The field deeper down comes first in a walk down the window: it wins
    // over the page after it that also says it is focused.
    m_app.nodes[path("address")] = Node { ATSPI_ROLE_ENTRY, stateWords({ ATSPI_STATE_FOCUSED, ATSPI_STATE_EDITABLE }),
        {}, QStringLiteral("hello world"), 5 };
    m_app.nodes[path("list")]
        = Node { ATSPI_ROLE_LIST, stateWords({ ATSPI_STATE_MANAGES_DESCENDANTS }), { path("row") }, {}, 0 };
    m_app.nodes[path("row")] = Node { ATSPI_ROLE_LIST_ITEM, stateWords({ ATSPI_STATE_FOCUSED }), {}, {}, 0 };
    m_app.nodes[path("page")]
        = Node { ATSPI_ROLE_DOCUMENT_WEB, stateWords({ ATSPI_STATE_FOCUSED }), {}, QStringLiteral("\uFFFC"), 0 };
    // An ASSERT inside the helper leaves only the helper; this wrapper stops the test too.
    ASSERT_NO_FATAL_FAILURE(embed());

    AtspiAccessibilityReader reader(AtspiWorker::shared());
    // The fake tree belongs to this process, so its own id selects it. The 100-character limits
    // exceed the 11 characters of text, so nothing is cut off.
    const std::optional<FocusedText> focused
        = test::awaitTask(reader.focusedText(std::int64_t(::getpid()), TextWindow { 100, 100, 100 }));
    ASSERT_TRUE(focused.has_value());
    EXPECT_TRUE(focused->isEditable);
    EXPECT_EQ(focused->characterCount, 11);
    // The caret at 5 splits the text into "hello" (5) and " world" (6), which add up to the count
    // of 11.
    EXPECT_EQ(focused->selectionStart, 5);
    EXPECT_EQ(focused->before, QStringLiteral("hello"));
    EXPECT_EQ(focused->after, QStringLiteral(" world"));
    // For the page only the reading of its text is ruled out; whether its state was asked is left
    // open.
    const std::pair<const char*, const char*> neverAsked[] = { { "list", "GetChildren" }, { "row", "GetState" },
        { "oldField", "GetState" }, { "page", "CharacterCount" } };
    for (const auto& [name, method] : neverAsked)
        EXPECT_FALSE(m_app.asked.contains(path(name) + QLatin1Char(' ') + QLatin1String(method)))
            << name << " " << method << " was asked: " << m_app.asked.join(QStringLiteral(", ")).toStdString();
}

} // namespace
} // namespace vell
