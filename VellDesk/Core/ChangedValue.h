#pragma once

#include <utility>

namespace vell {

// Sets `field` to `value`; answers whether that changed it, so that the
// owner announces only a real change.
template <class T> bool assignIfChanged(T& field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace vell
