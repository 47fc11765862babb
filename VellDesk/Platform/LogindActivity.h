#pragma once

#include "Platform/ProcessActivity.h"

namespace vell {

// Keeps the machine from idle sleep through logind: each activity holds an
// inhibitor lock ("sleep:idle", mode "block") taken over the system bus, and
// releases it when its token goes. The lock is asked for without waiting;
// without a system bus or logind the token does nothing.
class LogindActivity final : public ProcessActivity {
public:
    std::unique_ptr<Token> begin(const QString& reason) override;
};

} // namespace vell
