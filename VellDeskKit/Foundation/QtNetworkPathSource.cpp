/*
 * Builds network paths from QNetworkInformation and fills what it does not know from an interface
 * scan. create loads the backend and yields a source only if it can report reachability. start
 * then delivers the path once from the event loop and again at each reachability or medium change,
 * computing it afresh each time. A context object ties these deliveries to the current start, and
 * cancel ends them by destroying it.
 */
#include "Foundation/QtNetworkPathSource.h"

#include "Foundation/InterfaceScanPathSource.h"

#include <QNetworkInformation>
#include <QObject>
#include <QTimer>

namespace vell {

std::unique_ptr<QtNetworkPathSource> QtNetworkPathSource::create()
{
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return nullptr;
    // Asked again because the instance exists only once a backend is loaded. Reachability is
    // required, but a backend without the transport medium is accepted.
    const auto* information = QNetworkInformation::instance();
    if (!information || !information->supports(QNetworkInformation::Feature::Reachability))
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<QtNetworkPathSource>(new QtNetworkPathSource());
}

QtNetworkPathSource::~QtNetworkPathSource()
{
    cancel();
}

NetworkPath QtNetworkPathSource::currentPath() const
{
    const auto* information = QNetworkInformation::instance();
    const auto reachability = information ? information->reachability() : QNetworkInformation::Reachability::Unknown;
    const auto medium = information ? information->transportMedium() : QNetworkInformation::TransportMedium::Unknown;

    NetworkPath scanned;
    // One scan serves both switches below, and it is skipped when the backend knows both values.
    if (reachability == QNetworkInformation::Reachability::Unknown
        || medium == QNetworkInformation::TransportMedium::Unknown)
        scanned = InterfaceScanPathSource::pathFrom(InterfaceScanPathSource::systemInterfaces());

    NetworkPath path;
    switch (reachability) {
    // Site means the local network beyond this machine is reachable, and it counts as connected
    // even without the internet; Local does not.
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Site:
        path.satisfied = true;
        break;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Disconnected:
        path.satisfied = false;
        break;
    case QNetworkInformation::Reachability::Unknown:
        path.satisfied = scanned.satisfied;
        break;
    }
    // The medium is set independently of reachability, so a disconnected path can still name wifi.
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        path.interfaces = { NetworkInterfaceType::wiredEthernet };
        break;
    case QNetworkInformation::TransportMedium::WiFi:
        path.interfaces = { NetworkInterfaceType::wifi };
        break;
    case QNetworkInformation::TransportMedium::Cellular:
        path.interfaces = { NetworkInterfaceType::cellular };
        break;
    case QNetworkInformation::TransportMedium::Bluetooth:
        path.interfaces = { NetworkInterfaceType::other };
        break;
    case QNetworkInformation::TransportMedium::Unknown:
        path.interfaces = scanned.interfaces;
        break;
    }
    return path;
}

void QtNetworkPathSource::start(Handler handler)
{
    // A restart first drops the earlier connections, so no change is delivered twice.
    cancel();
    m_handler = std::move(handler);
    m_context = std::make_unique<QObject>();
    auto* information = QNetworkInformation::instance();
    // Both signals use this, so one network change that alters both values may deliver the same
    // path twice.
    const auto deliver = [this] {
        if (m_handler)
            m_handler(currentPath());
    };
    QObject::connect(information, &QNetworkInformation::reachabilityChanged, m_context.get(), deliver);
    QObject::connect(information, &QNetworkInformation::transportMediumChanged, m_context.get(), deliver);
    // The first update: the path as it is now.
    QTimer::singleShot(0, m_context.get(), deliver);
}

void QtNetworkPathSource::cancel()
{
    // Destroying the context disconnects both signals and drops a first delivery that is still
    // waiting in the event loop.
    m_context.reset();
    m_handler = nullptr;
}

} // namespace vell
