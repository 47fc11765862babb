#pragma once

// The codecs of single values: text, booleans, integers, doubles, dates,
// UUIDs, URLs, optionals, lists and maps. Records (JsonFields.h) and
// enumerations (JsonEnumStrings.h) build on these. This header declares the
// encoders against nlohmann's forward declarations only; the template
// encoders' bodies are in JsonCodecBodies.h, which JsonCodec.h includes.

#include "Foundation/Json/JsonDecodeError.h"
#include "Foundation/Json/JsonEncodeError.h"
#include "Foundation/Json/JsonNode.h"
#include "Foundation/Json/WireTypes.h"

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vell::json {

// How a type travels as JSON. Specialise it for a type with rules of its own
// (a sum type, a custom error text):
//
//   template <> struct vell::json::Codec<MyType> {
//       static MyType decode(const Node& node);
//       static nlohmann::ordered_json encode(const MyType& value);
//   };
//
// decode throws DecodeError (through the Node's strict accessors or
// node.fail); encode throws EncodeError.
template <class T, class = void> struct Codec;

namespace detail {

// True while debugString writes a value: secret fields print "<redacted>"
// and non-finite doubles print as text instead of failing.
bool isRedacting();

class RedactionScope final {
public:
    RedactionScope();
    ~RedactionScope();
    RedactionScope(const RedactionScope&) = delete;
    RedactionScope& operator=(const RedactionScope&) = delete;
};

// While a secret field decodes, failure reasons quote "<redacted>" in place
// of the value they would name.
class SecretScope final {
public:
    SecretScope();
    ~SecretScope();
    SecretScope(const SecretScope&) = delete;
    SecretScope& operator=(const SecretScope&) = delete;
};

// A list of records decoded in one pass in document order (JsonCodecBodies.h).
template <class T> bool decodeRecordsInDocumentOrder(const Node& array, Tape tape, std::vector<T>& out);

// The text as a failure reason may quote it: "<redacted>" inside a secret.
std::string quotedValue(std::string_view text);

// The failure of a secret field with every occurrence of the value's own
// text (when it is a string) replaced by "<redacted>", for codecs of its own
// that quote what they refuse.
DecodeError redactedCopy(const DecodeError& error, const Node& value);

} // namespace detail

template <> struct Codec<std::string> {
    static std::string decode(const Node& node) { return std::string(node.string()); }
    static nlohmann::ordered_json encode(const std::string& value);
};

// JSON true and false only; a number is never a boolean.
template <> struct Codec<bool> {
    static bool decode(const Node& node) { return node.boolean(); }
    static nlohmann::ordered_json encode(bool value);
};

// An integer literal within the signed 64-bit range; fractions (1.0 too),
// strings and larger numbers fail.
template <> struct Codec<std::int64_t> {
    static std::int64_t decode(const Node& node) { return node.int64(); }
    static nlohmann::ordered_json encode(std::int64_t value);
};

// As int64, within the 32-bit range.
template <> struct Codec<int> {
    static int decode(const Node& node);
    static nlohmann::ordered_json encode(int value);
};

// Any JSON number; a non-finite value fails to encode.
template <> struct Codec<double> {
    static double decode(const Node& node) { return node.number(); }
    static nlohmann::ordered_json encode(double value);
};

// The service's four date forms (ServerDate.h); failures read
// "Cannot decode date: <text>". Written as "2025-01-31T09:30:00Z".
template <> struct Codec<Timestamp> {
    static Timestamp decode(const Node& node);
    static nlohmann::ordered_json encode(const Timestamp& value);
};

// Either letter case on decode, upper case on encode.
template <> struct Codec<Uuid> {
    static Uuid decode(const Node& node);
    static nlohmann::ordered_json encode(const Uuid& value);
};

// A JSON string holding a valid, non-empty URL; written back as it was read.
template <> struct Codec<Url> {
    static Url decode(const Node& node);
    static nlohmann::ordered_json encode(const Url& value);
};

// null decodes to no value and no value encodes as null. Record fields
// declared with json::optional() leave an absent value out instead.
template <class T> struct Codec<std::optional<T>> {
    static std::optional<T> decode(const Node& node)
    {
        if (node.isNull())
            return std::nullopt;
        return Codec<T>::decode(node);
    }

    static nlohmann::ordered_json encode(const std::optional<T>& value);
};

// A JSON array; one element that fails fails the list.
template <class T> struct Codec<std::vector<T>> {
    static std::vector<T> decode(const Node& node)
    {
        std::vector<T> out;
        if constexpr (requires(T & value, detail::Tape tape) { Codec<T>::decodeInDocumentOrder(node, tape, value); }) {
            // Records: the whole list in one pass in document order first;
            // when it fails, element by element below, which reports the
            // failure with its path.
            if (node.isArray()) {
                detail::PathScope scope;
                if (!scope.inTableOrder()) {
                    try {
                        if (detail::decodeRecordsInDocumentOrder(node, detail::tapeOf(node), out))
                            return out;
                    } catch (...) {
                    }
                    out.clear();
                }
            }
        }
        out.reserve(node.size());
        if constexpr (requires(T & value) { Codec<T>::decodeInto(node, value); }) {
            node.forEachElement([&out](const Node& element) { Codec<T>::decodeInto(element, out.emplace_back()); });
        } else {
            node.forEachElement([&out](const Node& element) { out.push_back(Codec<T>::decode(element)); });
        }
        return out;
    }

    static nlohmann::ordered_json encode(const std::vector<T>& values);
};

// A JSON object with values of one type; a repeated key keeps its last value.
template <class T> struct Codec<std::map<std::string, T>> {
    static std::map<std::string, T> decode(const Node& node)
    {
        std::map<std::string, T> out;
        node.forEachMember([&out](std::string_view key, const Node& value) {
            out.insert_or_assign(std::string(key), Codec<T>::decode(value));
        });
        return out;
    }

    static nlohmann::ordered_json encode(const std::map<std::string, T>& values);
};

} // namespace vell::json
