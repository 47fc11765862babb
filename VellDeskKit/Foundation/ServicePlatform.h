#pragma once

namespace vell {

// The client platform this application names itself as to the service: in the
// sign-in link request ("client"), the desktop agent's announcement and its
// heartbeat ("platform"). The service knows its desktop client by "macos" and
// routes sign-in links and desktop actions by that value alone, so the Linux
// client sends the same word until the service learns another.
inline constexpr char kServicePlatformName[] = "macos";

} // namespace vell
