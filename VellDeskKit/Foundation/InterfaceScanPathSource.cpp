/*
 * Polls the machine's network interfaces on a Clock timer and hands the handler a path when it
 * differs from the last one. start clears the old state and schedules a scan with zero delay; each
 * scan reduces the interface list to a path through pathFrom, then schedules the next. The pending
 * timer's id is kept in m_timer, and cancel or destruction ends the chain.
 */
#include "Foundation/InterfaceScanPathSource.h"

#include <QNetworkInterface>
#include <algorithm>

namespace vell {

namespace {

NetworkInterfaceType typeOf(QNetworkInterface::InterfaceType type)
{
    switch (type) {
    case QNetworkInterface::Loopback:
        return NetworkInterfaceType::loopback;
    case QNetworkInterface::Ethernet:
        return NetworkInterfaceType::wiredEthernet;
    case QNetworkInterface::Wifi:
        return NetworkInterfaceType::wifi;
    case QNetworkInterface::Ieee80216:
        return NetworkInterfaceType::cellular;
    default:
        return NetworkInterfaceType::other;
    }
}

bool reachesBeyondLink(const QHostAddress& address)
{
    return !address.isNull() && !address.isLoopback() && !address.isLinkLocal();
}

} // namespace

InterfaceScanPathSource::InterfaceScanPathSource(Clock& clock, Scanner scanner)
    : m_clock(clock)
    , m_scanner(scanner ? std::move(scanner) : Scanner(&InterfaceScanPathSource::systemInterfaces))
{
}

InterfaceScanPathSource::~InterfaceScanPathSource()
{
    // The pending callback captures this, so the timer must go before the object does.
    cancel();
}

void InterfaceScanPathSource::start(Handler handler)
{
    cancel();
    m_handler = std::move(handler);
    // With no last path the first scan counts as a change, so a restart reports even an unchanged
    // path.
    m_last.reset();
    scheduleNext(Clock::Duration::zero());
}

void InterfaceScanPathSource::cancel()
{
    if (m_timer != 0)
        m_clock.cancel(m_timer);
    m_timer = 0;
    m_handler = nullptr;
}

void InterfaceScanPathSource::scheduleNext(Clock::Duration delay)
{
    m_timer = m_clock.scheduleAfter(delay, [this] {
        // This timer has fired, so its id is spent and cancel must not use it.
        m_timer = 0;
        scan();
    });
}

void InterfaceScanPathSource::scan()
{
    const NetworkPath path = pathFrom(m_scanner());
    const bool changed = !m_last || *m_last != path;
    m_last = path;
    // Reschedule first: the handler may cancel.
    scheduleNext(kScanInterval);
    if (changed && m_handler)
        m_handler(path);
}

NetworkPath InterfaceScanPathSource::pathFrom(const std::vector<InterfaceInfo>& interfaces)
{
    NetworkPath path;
    for (const auto& interface : interfaces) {
        if (!interface.up || !interface.running || interface.type == NetworkInterfaceType::loopback)
            continue;
        // none_of is true of an empty list, so an interface without addresses is skipped too; a
        // single address beyond the link is enough to count.
        if (std::none_of(interface.addresses.cbegin(), interface.addresses.cend(), reachesBeyondLink))
            continue;
        path.satisfied = true;
        path.interfaces.push_back(interface.type);
    }
    return path;
}

std::vector<InterfaceScanPathSource::InterfaceInfo> InterfaceScanPathSource::systemInterfaces()
{
    std::vector<InterfaceInfo> result;
    const auto all = QNetworkInterface::allInterfaces();
    for (const auto& interface : all) {
        InterfaceInfo info;
        const auto flags = interface.flags();
        // The loopback flag outranks the reported type, which typeOf maps only when the flag is
        // clear.
        info.type
            = flags.testFlag(QNetworkInterface::IsLoopBack) ? NetworkInterfaceType::loopback : typeOf(interface.type());
        info.up = flags.testFlag(QNetworkInterface::IsUp);
        info.running = flags.testFlag(QNetworkInterface::IsRunning);
        for (const auto& entry : interface.addressEntries())
            info.addresses.append(entry.ip());
        result.push_back(std::move(info));
    }
    return result;
}

} // namespace vell
