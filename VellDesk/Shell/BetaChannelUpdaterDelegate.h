#pragma once

#include <QSet>
#include <QString>

namespace vell {

class Defaults;

// Which update channels the user may receive: "beta" only after opting in.
class BetaChannelUpdaterDelegate final {
public:
    static constexpr const char* kReceiveBetaUpdatesKey = "receiveBetaUpdates";
    explicit BetaChannelUpdaterDelegate(Defaults& defaults)
        : m_defaults(defaults)
    {
    }
    // Read from the defaults at every question.
    QSet<QString> allowedUpdateChannels() const;

private:
    Defaults& m_defaults;
};

} // namespace vell
