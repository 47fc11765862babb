#pragma once

#include "Core/AppRelauncher.h"
#include "Dictation/Engine/PermissionResetter.h"

#include <string>
#include <vector>

namespace vell::test {

// Answers like the reset tool: every run starts and exits 0, except for the
// service named `failing`, which exits 1. Records "<service> <bundle>".
class FakeResetter final : public PermissionResetter {
public:
    std::vector<std::string> runs;
    std::string failing;
    Run reset(const QString& service, const QString& bundle) override
    {
        runs.push_back((service + QLatin1Char(' ') + bundle).toStdString());
        return { true, service.toStdString() == failing ? 1 : 0, {} };
    }
};

// Counts the relaunches; each succeeds.
class FakeRelauncher final : public AppRelauncher {
public:
    int relaunches = 0;
    bool relaunch() override
    {
        ++relaunches;
        return true;
    }
};

} // namespace vell::test
