#pragma once

// The JSON codec of wire records: strict value codecs, field tables of
// records, enumerations from raw strings, and the entry points below.
// Decoding goes through simdjson (Document), encoding to a tree through
// nlohmann::ordered_json, which keeps the table's key order, and encoding to
// text straight from the values (JsonTextWriter.h), as the tree would dump.

#include "Foundation/Json/JsonCodecBodies.h"
#include "Foundation/Json/JsonDecodeError.h"
#include "Foundation/Json/JsonDocument.h"
#include "Foundation/Json/JsonEncodeError.h"
#include "Foundation/Json/JsonEnumStrings.h"
#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/JsonNode.h"
#include "Foundation/Json/JsonTextWriter.h"
#include "Foundation/Json/JsonValueCodecs.h"
#include "Foundation/Json/WireTypes.h"

#include <QByteArray>
#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace vell::json {

// Decodes one value of type T from a node (inside a custom codec).
template <class T> T decode(const Node& node)
{
    return Codec<T>::decode(node);
}

// Decodes a whole document into T; throws DecodeError.
template <class T> T decode(std::string_view json)
{
    const Document document(json);
    return Codec<T>::decode(document.root());
}

// As above for text that may be parsed in place (PaddedText).
template <class T> T decode(PaddedText json)
{
    const Document document(json);
    return Codec<T>::decode(document.root());
}

// As above with the parser of a lease (a stream's frames, one after another).
template <class T> T decode(PaddedText json, ParserLease& lease)
{
    const Document document(json, lease);
    return Codec<T>::decode(document.root());
}

template <class T> T decode(const char* json)
{
    return decode<T>(std::string_view(json));
}

template <class T, class Bytes>
requires std::same_as<Bytes, QByteArray> T decode(const Bytes& json)
{
    const Document document(json);
    return Codec<T>::decode(document.root());
}

template <class T> nlohmann::ordered_json toJson(const T& value)
{
    return Codec<T>::encode(value);
}

// Compact JSON text of a JSON value; throws EncodeError for text that is not
// valid UTF-8.
std::string dump(const nlohmann::ordered_json& value);

// Compact JSON text, keys in table order, absent optionals left out; throws
// EncodeError.
template <class T> std::string encode(const T& value)
{
    // Secrets are redacted only in the tree; what the writer cannot write
    // alike goes through the tree too, which fails as it always has.
    if (!detail::isRedacting()) {
        std::string out;
        try {
            detail::writeText<Codec<T>>(out, value);
            return out;
        } catch (...) {
        }
    }
    return dump(Codec<T>::encode(value));
}

template <class T> QByteArray encodeToBytes(const T& value)
{
    return QByteArray::fromStdString(encode(value));
}

// The value as JSON text for logs of structure and for test output: secret
// fields read "<redacted>"; never fails (an unencodable value prints its
// error instead).
std::string debugStringOf(const nlohmann::ordered_json& value);

template <class T> std::string debugString(const T& value)
{
    try {
        const detail::RedactionScope redacting;
        return debugStringOf(Codec<T>::encode(value));
    } catch (const std::exception& error) {
        return std::string("<unencodable: ") + error.what() + ">";
    }
}

} // namespace vell::json

namespace vell {

// GoogleTest prints records through this (found by argument-dependent lookup
// for records in namespace vell), with their secrets redacted.
template <class T>
requires json::HasJsonFields<T>
void PrintTo(const T& value, std::ostream* out)
{
    *out << json::debugString(value);
}

} // namespace vell
