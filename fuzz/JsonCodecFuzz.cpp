// Arbitrary bytes to the JSON codec: a representative record with every kind
// of field, a walk over every value as free-form decoding does, and the
// date, UUID and URL readers. Whatever decodes must encode, and decode again
// to the same JSON.
// Links: VellDeskKit::Foundation

#include "Foundation/Json/JsonCodec.h"
#include "Foundation/Json/ServerDate.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// The JSON spellings are in the EnumStrings specialization below, whose array length is written
// out, so a new enumerator needs a pair there and a larger length.
enum class FuzzKind { meeting, note, reflection };

struct FuzzSegment {
    std::int64_t startMs = 0;
    std::optional<int> speaker;
    std::string text;
    bool automatic = true;

    static auto jsonFields()
    {
        return std::tuple {
            json::required("start_ms", &FuzzSegment::startMs),
            json::optional("speaker", &FuzzSegment::speaker),
            json::required("text", &FuzzSegment::text),
            json::withDefault("automatic", &FuzzSegment::automatic),
        };
    }
};

// Brings together an enum, a date, a UUID, a URL, a double, nested records, a map of arrays and a
// field marked secret, so that one decode reaches the codec's handling of each.
struct FuzzRecord {
    std::string id;
    FuzzKind kind = FuzzKind::note;
    std::optional<Timestamp> createdAt;
    std::optional<Uuid> uuid;
    std::optional<Url> url;
    std::optional<double> score;
    std::vector<FuzzSegment> segments;
    std::map<std::string, std::vector<std::int64_t>> counts;
    std::optional<std::string> token;

    static auto jsonFields()
    {
        // Keys need not match member names: "type" fills `kind`.
        return std::tuple {
            json::required("id", &FuzzRecord::id),
            json::withDefault("type", &FuzzRecord::kind),
            json::optional("created_at", &FuzzRecord::createdAt),
            json::optional("uuid", &FuzzRecord::uuid),
            json::optional("url", &FuzzRecord::url),
            json::optional("score", &FuzzRecord::score),
            json::withDefault("segments", &FuzzRecord::segments),
            json::withDefault("counts", &FuzzRecord::counts),
            json::optional("token", &FuzzRecord::token).secret(),
        };
    }
};

} // namespace vell

// Stands outside the namespace block above under its qualified name, and has to come before the
// code that makes the codec use it for FuzzKind.
template <> struct vell::json::EnumStrings<vell::FuzzKind> {
    static constexpr std::array<std::pair<vell::FuzzKind, std::string_view>, 3> values { {
        { vell::FuzzKind::meeting, "meeting" },
        { vell::FuzzKind::note, "note" },
        { vell::FuzzKind::reflection, "reflection" },
    } };
};

namespace {

using namespace vell;

// Reads every value the way a free-form value's decoder does.
std::size_t walk(const json::Node& node)
{
    // The walk recurses once per nesting level, so this limit also bounds its stack use.
    if (node.depth() > json::kMaxDepth)
        std::abort();
    // Counts the node itself, then adds what its children return. An array's last element is
    // walked again by index, so [1,2] gives 1 + 2 + 1 = 4.
    std::size_t count = 1;
    switch (node.type()) {
    case json::Node::Type::null:
        break;
    case json::Node::Type::boolean:
        (void)node.boolean();
        break;
    case json::Node::Type::integer:
        (void)node.int64();
        (void)node.number();
        break;
    case json::Node::Type::number:
        (void)node.number();
        break;
    case json::Node::Type::string:
        (void)parseServerDate(node.string());
        (void)Uuid::parse(node.string());
        break;
    case json::Node::Type::object:
        node.forEachMember([&count](std::string_view, const json::Node& value) { count += walk(value); });
        (void)node.member("id");
        break;
    // The last element is also reached by index, which an empty array does not have.
    case json::Node::Type::array:
        node.forEachElement([&count](const json::Node& value) { count += walk(value); });
        if (node.size() > 0)
            count += walk(node[node.size() - 1]);
        break;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)parseServerDate(text);
    (void)Uuid::parse(text);
    (void)Url::parse(text);

    // A DecodeError here ends only the walk; the typed decode below still gets the same text.
    try {
        const json::Document document(text);
        walk(document.root());
    } catch (const json::DecodeError&) {
    }

    // Declared outside the try so that the round trip runs beyond the reach of its handler.
    std::optional<FuzzRecord> record;
    try {
        record = json::decode<FuzzRecord>(text);
    } catch (const json::DecodeError& error) {
        (void)error.message();
    }
    if (record) {
        (void)json::debugString(*record);
        std::string first;
        try {
            first = json::encode(*record);
        } catch (const json::EncodeError&) {
            return 0; // a date past year 9999 reads but does not write
        }
        // No handler surrounds this second pass: an exception from reading or writing the codec's
        // own output escapes and stops the run. The comparison is with `first`, not the input,
        // whose whitespace may differ.
        const auto again = json::encode(json::decode<FuzzRecord>(first));
        if (again != first)
            std::abort();
    }
    return 0;
}
