#pragma once

#include "Core/AppRelauncher.h"

#include <QObject>

namespace vell {

// Starts this executable again and quits: aboutToLaunch lets the host free
// the single-instance socket first, so the new process becomes the running
// one, and launched lets it quit; launchFailed, when the new process did not
// start, lets it take the socket back and stay.
class ProcessRelauncher final : public QObject, public AppRelauncher {
    Q_OBJECT

public:
    using QObject::QObject;
    bool relaunch() override;

Q_SIGNALS:
    void aboutToLaunch();
    // The new process started; this one is to end.
    void launched();
    // It did not start: this one stays the running one.
    void launchFailed();
};

} // namespace vell
