#pragma once

#include <QSet>
#include <QString>

namespace vell {

class AppSettings;

// Which update channels the updater may offer besides the default one:
// the beta channel only while the user has opted in ("receiveBetaUpdates").
class BetaChannelUpdaterDelegate final {
public:
    explicit BetaChannelUpdaterDelegate(const AppSettings& settings)
        : m_settings(settings)
    {
    }

    // {"beta"} while the setting holds true, else empty; read afresh at
    // every question.
    QSet<QString> allowedUpdateChannels() const;

private:
    const AppSettings& m_settings;
};

} // namespace vell
