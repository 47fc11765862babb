/*
 * Turns an interface type into a fixed text; a value without a return of its own, such as the type
 * other, leaves the switch and reads as "other".
 */
#include "Foundation/NetworkPathSource.h"

namespace vell {

QString networkInterfaceTypeName(NetworkInterfaceType type)
{
    switch (type) {
    case NetworkInterfaceType::wifi:
        return QStringLiteral("wifi");
    case NetworkInterfaceType::cellular:
        return QStringLiteral("cellular");
    case NetworkInterfaceType::wiredEthernet:
        return QStringLiteral("wiredEthernet");
    case NetworkInterfaceType::loopback:
        return QStringLiteral("loopback");
    case NetworkInterfaceType::other:
        break;
    }
    return QStringLiteral("other");
}

} // namespace vell
