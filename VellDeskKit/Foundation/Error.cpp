/*
 * Turns exceptions into text. what() rebuilds its stored string on each call, so use or copy the
 * pointer before calling it again.
 */
#include "Foundation/Error.h"

namespace vell {

const char* Error::what() const noexcept
{
    try {
        m_what = localizedDescription().toStdString();
    } catch (...) {
        m_what = "error";
    }
    return m_what.c_str();
}

QString describeException(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->localizedDescription();
    return QString::fromUtf8(error.what());
}

} // namespace vell
