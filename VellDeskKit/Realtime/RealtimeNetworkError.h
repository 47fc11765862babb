#pragma once

#include "Foundation/APIError.h"

namespace vell {

// The back end's network error for audio that has no socket to go to: the
// transport code of "not connected to the internet".
APIError notConnectedToInternetError();

// The name of an exception's type for log lines ("APIError"), never its text.
QString errorTypeName(const std::exception_ptr& error);

} // namespace vell
