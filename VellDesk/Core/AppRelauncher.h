#pragma once

namespace vell {

// Starts a fresh instance of the application and ends this one.
class AppRelauncher {
public:
    virtual ~AppRelauncher() = default;
    // False (logged) when the new instance could not be started: this one stays open.
    virtual bool relaunch() = 0;
};

} // namespace vell
