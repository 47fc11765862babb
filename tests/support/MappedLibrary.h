#pragma once

#include <QFile>

namespace vell::test {

// Whether a shared object whose path contains `name` is mapped into this
// process ("libsoxr.so").
inline bool isMapped(const char* name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

} // namespace vell::test
