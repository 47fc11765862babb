#pragma once

// The value types that wire records are made of, besides the standard ones.

#include "Foundation/Json/Url.h"
#include "Foundation/Json/Uuid.h"

#include <chrono>

namespace vell {

// A point in time as the service's records carry it, in microseconds since
// the Unix epoch (UTC).
using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

} // namespace vell
