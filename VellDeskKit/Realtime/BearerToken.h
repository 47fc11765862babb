#pragma once

#include <string>

namespace vell {

// Whether a minted token can go into the "Authorization: Bearer" header: not
// blank after trimming whitespace, and free of control characters (CR or LF
// would end or split the header line). Both realtime clients refuse any
// other token as a missing one.
bool isUsableBearerToken(const std::string& token);

} // namespace vell
