#pragma once

#include "Foundation/Json/JsonFields.h"

#include <array>
#include <cstddef>

namespace vell {

// Every case of an enumeration with a raw-string table, in table order.
template <json::HasEnumStrings E> constexpr auto allCases()
{
    constexpr auto& table = json::EnumStrings<E>::values;
    std::array<E, table.size()> cases {};
    for (std::size_t i = 0; i < table.size(); ++i)
        cases[i] = table[i].first;
    return cases;
}

} // namespace vell
