#pragma once

#include "Platform/AtspiWorker.h"
#include "Platform/WorkerCall.h"

#include <atspi/atspi.h>

namespace vell::atspicalls {

// Frees an error that a call left and tells whether there was one.
inline bool failed(GError*& error)
{
    if (!error)
        return false;
    g_error_free(error);
    error = nullptr;
    return true;
}

inline bool hasState(AtspiAccessible* node, AtspiStateType state)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    if (!states)
        return false;
    const bool result = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return result;
}

// Runs `job` on the accessibility worker and hands its result back here.
template <class T, class F> QCoro::Task<T> onWorker(AtspiWorker& worker, F job)
{
    return callOnWorker<T>([&worker](auto posted) { worker.post(std::move(posted)); }, std::move(job));
}

} // namespace vell::atspicalls
