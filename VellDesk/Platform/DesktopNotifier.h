#pragma once

#include <QString>

namespace vell {

// A message to the user that appears without activating any window of ours
// (a desktop notification).
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // False when nothing on the desktop shows notifications: the message
    // then has to reach the user another way.
    virtual bool notify(const QString& title, const QString& body) = 0;
};

} // namespace vell
