#pragma once

#include "Foundation/Json/JsonCodec.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

namespace vell::recordstest {

// The encoded record as a plain JSON value; key order does not count.
template <class T> nlohmann::json encoded(const T& value)
{
    return nlohmann::json::parse(json::encode(value));
}

template <class T> std::set<std::string> encodedKeys(const T& value)
{
    const nlohmann::json object = encoded(value);
    std::set<std::string> keys;
    for (const auto& [key, member] : object.items())
        keys.insert(key);
    return keys;
}

// The JSON object text with one member set (added or replaced) to a JSON value.
inline std::string withMember(std::string_view object, std::string_view key, std::string_view valueJson)
{
    auto value = nlohmann::ordered_json::parse(object);
    value[std::string(key)] = nlohmann::ordered_json::parse(valueJson);
    return value.dump();
}

// The JSON object text without one member.
inline std::string withoutMember(std::string_view object, std::string_view key)
{
    auto value = nlohmann::ordered_json::parse(object);
    value.erase(std::string(key));
    return value.dump();
}

// Decodes and encodes again, for round-trip checks.
template <class T> nlohmann::json roundTrip(std::string_view text)
{
    return encoded(json::decode<T>(text));
}

// The error a decode must fail with; fails the test when it decodes.
template <class T> json::DecodeError decodeFailure(std::string_view text)
{
    try {
        (void)json::decode<T>(text);
    } catch (const json::DecodeError& error) {
        return error;
    }
    ADD_FAILURE() << "decoded without error: " << text;
    return json::DecodeError(json::DecodeError::Kind::invalidJson, "", "no error");
}

} // namespace vell::recordstest
