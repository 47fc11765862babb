/*
 * Builds a transport error, cleaning its description once on the way in, so later readers get the
 * stripped text.
 */
#include "Foundation/TransportError.h"

#include "Foundation/Reporting/Scrubber.h"

namespace vell {

TransportError::TransportError(int networkErrorCode, const QString& description, Reason reason)
    : m_networkErrorCode(networkErrorCode)
    , m_description(Scrubber::stripUrlQueries(description))
    , m_reason(reason)
{
}

} // namespace vell
