#pragma once

#include <QString>

namespace vell {

// Resets the system's privacy entry of one service for one application.
// This system keeps no such entries, so its resetter never starts; tests use
// a fake that answers like the reset tool.
class PermissionResetter {
public:
    struct Run {
        bool started = false;
        int exitStatus = 0;
        QString error; // why it did not start
    };

    virtual ~PermissionResetter() = default;
    virtual Run reset(const QString& service, const QString& bundleIdentifier) = 0;
};

// The resetter of this system: privacy entries do not exist here.
class UnavailablePermissionResetter final : public PermissionResetter {
public:
    Run reset(const QString&, const QString&) override
    {
        return { false, 0, QStringLiteral("privacy permission entries are not available on this system") };
    }
};

} // namespace vell
